// The candidates' table over ten million candidates: its rows, its cells,
// sorting by a value and by the difference, and the filter.

#include "search/candidate_order.h"
#include "candidate_table_model.h"
#include "search/state_search.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <vector>

using marvek::CandidateOrder;

namespace {

constexpr std::int64_t Count = 10'000'000;
constexpr int States = 3;

// The byte at `offset` of state k: a pattern whose 2-byte values repeat
// every 256 offsets and differ from state to state.
unsigned char byteAt(int k, std::int64_t offset)
{
    // The multiplier is odd (1, 3 or 5), so within 256 consecutive offsets each byte value occurs
    // exactly once. For k = 1 and offset 6 it gives 6 * 3 + 17 = 35.
    return static_cast<unsigned char>((offset * (2 * k + 1) + 17 * k) & 0xFF);
}

std::int64_t valueAt(int k, std::int64_t offset)
{
    // Low byte first, and the shift binds tighter than the or. For k = 1 and offset 6 the bytes 35
    // and 38 give 35 + 38 * 256 = 9763. Results stay within 0 to 65535.
    return byteAt(k, offset) | byteAt(k, offset + 1) << 8;
}

// Satisfies the progress parameter of CandidateOrder::Build and discards what it is told.
class Silent : public marvek::ProgressSink {
public:
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, all on the same
// members. A slot that leaves an order applied to the model therefore changes what the next one
// starts from.
class CandidateTableModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsAndCells();
    void sortByValueAndDifference();
    void filterByValueOrOffset();

private:
    QTemporaryDir folder;
    // Must stay below folder: members are initialized in declaration order, and the cache path
    // comes from it. Destruction runs the other way, so the store goes before the folder is
    // removed.
    marvek::SnapshotStore store{std::uint64_t{1} << 30, folder.filePath(QStringLiteral("cache")).toStdString()};
    marvek::StateSearch search;
    CandidateTableModel model;
};

void CandidateTableModelTest::initTestCase()
{
    // Candidates at every even offset of three 20 MB states.
    const std::int64_t size = 2 * Count + 2;
    for (int k = 0; k < States; ++k) {
        // The last candidate, at 19,999,998, needs the byte at 19,999,999 too. The size of
        // 20,000,002 leaves two bytes beyond it.
        QByteArray bytes(static_cast<qsizetype>(size), '\0');
        char* data = bytes.data();
        for (std::int64_t i = 0; i < size; ++i) {
            data[i] = static_cast<char>(byteAt(k, i));
        }
        const QString path = folder.filePath(QStringLiteral("state%1").arg(k + 1));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        // Closing flushes what QFile still buffers, so that AddFile, which is given only the path,
        // finds the whole file.
        file.close();
        QCOMPARE(search.AddFile(path.toStdString(), store), std::nullopt);
    }
    marvek::SearchSettings settings;
    // Matches the two bytes that valueAt combines; another width would make every expected cell
    // wrong.
    settings.Type.Width = 2;
    search.SetSettings(settings);
    std::vector<std::int64_t> offsets(Count);
    for (std::int64_t i = 0; i < Count; ++i) {
        offsets[static_cast<std::size_t>(i)] = 2 * i;
    }
    search.StartFromOffsets(std::move(offsets), "synthetic");
    model.reset(search);
}

void CandidateTableModelTest::rowsAndCells()
{
    QCOMPARE(model.rowCount(), static_cast<int>(Count));
    // Six columns: the offset in hexadecimal and in decimal, the three states at 2 to 4, and the
    // difference at 5.
    QCOMPARE(model.columnCount(), 2 + States + 1);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("1: state1"));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Difference 2 → 3"));
    for (const int row : {0, 1, 4'999'999, static_cast<int>(Count) - 1}) {
        const std::int64_t offset = 2 * static_cast<std::int64_t>(row);
        // Only the digits are put in upper case, so the prefix keeps its small x. Row 4,999,999
        // has offset 9,999,998 and reads 0x0098967E.
        QCOMPARE(model.data(model.index(row, 0)).toString(),
                 QStringLiteral("0x") + QString::number(offset, 16).toUpper().rightJustified(8, QLatin1Char('0')));
        QCOMPARE(model.data(model.index(row, 1)).toString(), QString::number(offset));
        for (int k = 0; k < States; ++k) {
            QCOMPARE(model.data(model.index(row, 2 + k)).toLongLong(), valueAt(k, offset));
        }
        const std::int64_t change = valueAt(2, offset) - valueAt(1, offset);
        // Only a rise carries a sign of its own making; zero is a plain 0 and a fall has the minus
        // from the number.
        QCOMPARE(model.data(model.index(row, 5)).toString(),
                 change > 0 ? QStringLiteral("+%1").arg(change) : QString::number(change));
    }
    // One past the last row yields an invalid QVariant.
    QCOMPARE(model.data(model.index(static_cast<int>(Count), 0)), QVariant());
    // Row 3 is offset 6, with the values 1798, 9763 and 17728 and the difference +7965, separated
    // by tabs.
    QCOMPARE(model.rowText(3), QStringLiteral("0x00000006\t6\t%1\t%2\t%3\t%4")
                                   .arg(valueAt(0, 6))
                                   .arg(valueAt(1, 6))
                                   .arg(valueAt(2, 6))
                                   .arg(valueAt(2, 6) - valueAt(1, 6) > 0 ? QStringLiteral("+%1").arg(valueAt(2, 6) - valueAt(1, 6))
                                                                         : QString::number(valueAt(2, 6) - valueAt(1, 6))));
}

void CandidateTableModelTest::sortByValueAndDifference()
{
    for (const bool descending : {false, true}) {
        for (const int column : {3, 5}) {
            const auto request = model.requestFor(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder, std::nullopt);
            QVERIFY(request.has_value());
            Silent silent;
            const auto outcome = CandidateOrder::Build(search.Snap(), *request, silent);
            QVERIFY(!outcome.Failure && !outcome.Cancelled);
            model.applyOrder(*request, outcome.Rows);
            QCOMPARE(model.rowCount(), static_cast<int>(Count));
            QCOMPARE(model.columnOf(model.order()).first, column);
            // Takes only the offset from the model and computes the key from the pattern, so the
            // check does not depend on the values the model reports. Column 3 is state 2, which is
            // k = 1.
            auto key = [&](int row) {
                const std::int64_t offset = model.offsetAt(row);
                return column == 3 ? valueAt(1, offset) : valueAt(2, offset) - valueAt(1, offset);
            };
            // In order everywhere along the table, ties by offset.
            for (int row = 1; row < static_cast<int>(Count); row += 9973) {
                const auto a = key(row - 1);
                const auto b = key(row);
                QVERIFY(descending ? a >= b : a <= b);
                // Ties are plentiful: column 3 has just 128 distinct values at even offsets, each
                // shared by 78,125 rows. Equal keys go by rising offset in descending order too.
                if (a == b) {
                    QVERIFY(model.offsetAt(row - 1) < model.offsetAt(row));
                }
            }
        }
    }
    // An empty request with no rows brings back the plain offset order, where row 7 is offset 14.
    // The filter test then starts from the unsorted table.
    model.applyOrder({}, nullptr);
    QCOMPARE(model.offsetAt(7), 14);
}

void CandidateTableModelTest::filterByValueOrOffset()
{
    const std::int64_t wanted = valueAt(0, 0x1000);
    std::int64_t expected = 0;
    for (std::int64_t i = 0; i < Count; ++i) {
        const std::int64_t offset = 2 * i;
        // Adds one per row however many conditions hold. The wanted value is 256, and offset 256
        // matches both as an offset and as state 1's value, yet counts once. The total is 78,125.
        expected += offset == wanted || valueAt(0, offset) == wanted || valueAt(1, offset) == wanted ||
                    valueAt(2, offset) == wanted;
    }
    QVERIFY(expected > 0);
    // Filter and sort travel in one request; column 4 is state 3, read below as index 2.
    auto request = model.requestFor(4, Qt::AscendingOrder, wanted);
    Silent silent;
    const auto outcome = CandidateOrder::Build(search.Snap(), *request, silent);
    model.applyOrder(*request, outcome.Rows);
    QCOMPARE(model.rowCount(), static_cast<int>(expected));
    for (int row = 0; row < model.rowCount(); ++row) {
        bool found = model.offsetAt(row) == wanted;
        for (int k = 0; k < States; ++k) {
            found = found || static_cast<std::int64_t>(model.valueAt(row, static_cast<std::size_t>(k))) == wanted;
        }
        QVERIFY(found);
        if (row > 0) {
            QVERIFY(model.valueAt(row - 1, 2) <= model.valueAt(row, 2));
        }
    }
    // An offset that no value equals (values stay below 65536): its row alone.
    const auto byOffsetRequest = *model.requestFor(0, Qt::AscendingOrder, 19'999'998);
    const auto byOffset = CandidateOrder::Build(search.Snap(), byOffsetRequest, silent);
    model.applyOrder(byOffsetRequest, byOffset.Rows);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.offsetAt(0), 19'999'998);
}

// Runs under QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CandidateTableModelTest)
#include "candidate_table_model_test.moc"
