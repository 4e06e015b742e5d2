// The real hunt over every type at once, as the window runs it: natural
// alignment, the steps down, down, same, down, down, same. The table shows a
// row an offset, ranked as marvek-scan ranks the survivors, with the pairs
// marvek-scan reports; a row's type, or its offset, is kept alone; a
// patched copy writes the type chosen; a saved search over several types
// opens again with its types and pairs.

#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "search_file.h"
#include "search_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>
#include <utility>

using Test = marvek::MatchRule::Test;

namespace {

const Test Seen[] = {Test::Decreased, Test::Decreased, Test::Unchanged, Test::Decreased, Test::Decreased, Test::Unchanged};

using PairSet = std::set<std::pair<std::int64_t, QString>>;

// What marvek-scan found over every type: its report's pairs and its ranked
// rows ("137804 u32le u32be ..."), best first.
struct CommandLine {
    PairSet pairs;
    QStringList ranked;
};

CommandLine scanEveryType(const QString& report)
{
    CommandLine found;
    QProcess process;
    process.start(QStringLiteral(MARVEK_SCAN_PATH),
                  QStringList{QStringLiteral("--any-type"), QStringLiteral("--align"), QStringLiteral("natural"),
                              QStringLiteral("--steps"), QStringLiteral("down,down,same,down,down,same")}
                      << realHuntStates() << report);
    if (!process.waitForFinished(60000)) {
        return found;
    }
    const QList<QByteArray> lines = readFile(report).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        if (fields.size() >= 3) {
            found.pairs.insert({fields[1].toLongLong(), QString::fromLatin1(fields[2])});
        }
    }
    // "marvek-scan: 1. 137804  0x21A4C EWRAM 0x02000A4C  u32le u32be ..."
    for (const QByteArray& line : process.readAllStandardError().split('\n')) {
        const QString text = QString::fromLatin1(line);
        const qsizetype dot = text.indexOf(QStringLiteral(". "));
        if (!text.startsWith(QStringLiteral("marvek-scan: ")) || dot < 0 || !text[dot - 1].isDigit()) {
            continue;
        }
        const QStringList words = text.mid(dot + 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList row{words.front()};
        for (const QString& word : words) {
            if (marvek::ValueType::FromShortName(word.toStdString())) {
                row << word;
            }
        }
        found.ranked << row.join(QLatin1Char(' '));
    }
    return found;
}

struct Hunter {
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchSession> session = std::make_unique<SearchSession>(dialogs);

    CandidateTableModel& table() const { return *session->candidateModel(); }
    void hunt()
    {
        SearchSession::Settings settings;
        settings.type.Width = 2;
        settings.lanes = marvek::ValueType::Every();
        settings.naturalAlign = true;
        session->changeSettings(settings);
        session->addStates(realHuntStates());
        QVERIFY(waitIdle(*session));
        for (const Test test : Seen) {
            QVERIFY(session->applyStep(test));
            QVERIFY(waitIdle(*session));
        }
        QCOMPARE(dialogs.messages, QStringList());
    }
    PairSet pairs() const
    {
        PairSet out;
        const marvek::SearchSettings& settings = session->search().Settings();
        for (const std::int64_t pair : candidatesOf(*session)) {
            out.insert({settings.OffsetOf(pair),
                        QString::fromStdString(settings.LaneType(settings.LaneOf(pair)).ShortName())});
        }
        return out;
    }
    // "137804 u32le u32be ...": a row's offset and the types of its Type column.
    QString rowText(int row) const
    {
        const QString types = table().data(table().index(row, table().typeColumn())).toString();
        return QStringLiteral("%1 %2").arg(table().offsetAt(row)).arg(types);
    }
};

PairSet ofType(const PairSet& pairs, const QString& type)
{
    PairSet out;
    for (const auto& pair : pairs) {
        if (pair.second == type) {
            out.insert(pair);
        }
    }
    return out;
}

} // namespace

class TypedHuntTest : public QObject {
    Q_OBJECT
private slots:
    void rankedAsTheCommandLineRanksThem();
    void keepOnlyATypeOrAnOffset();
    void aPatchedCopyWritesTheTypeChosen();
    void aSavedSearchOverEveryTypeOpensAgain();
    void tooManyToRankAreShownByOffset();
};

void TypedHuntTest::rankedAsTheCommandLineRanksThem()
{
    Hunter h;
    const CommandLine expected = scanEveryType(h.folder.filePath(QStringLiteral("every.txt")));
    QVERIFY(!expected.pairs.empty());
    QVERIFY(expected.ranked.size() >= 2);
    h.hunt();
    QCOMPARE(h.pairs(), expected.pairs);
    QCOMPARE(h.session->countText(), QStringLiteral("%1 candidates").arg(expected.pairs.size()));
    // A row an offset, in the command line's order, each with its types.
    QVERIFY(h.table().typed());
    QCOMPARE(h.table().rowCount(), static_cast<int>(expected.ranked.size()));
    QStringList rows;
    for (int row = 0; row < h.table().rowCount(); ++row) {
        rows << h.rowText(row);
    }
    QCOMPARE(rows, expected.ranked);
    QCOMPARE(h.table().offsetAt(0), HealthOffset);
    QCOMPARE(h.table().addressText(0), QStringLiteral("EWRAM 0x02000A4C"));
    QVERIFY(h.rowText(0).split(QLatin1Char(' ')).contains(QStringLiteral("u16le")));
    // The values are the first type's: the health.
    const int newest = h.table().firstStateColumn() + 6;
    QCOMPARE(h.table().data(h.table().index(0, h.table().firstStateColumn())).toString(), QStringLiteral("100"));
    QCOMPARE(h.table().data(h.table().index(0, newest)).toString(), QStringLiteral("96"));

    // By offset, and back to the ranking from the Type column's header.
    h.session->sortBy(0, Qt::AscendingOrder);
    QVERIFY(waitIdle(*h.session));
    QVERIFY(h.table().offsetAt(0) < h.table().offsetAt(1));
    h.session->sortBy(h.table().typeColumn(), Qt::AscendingOrder);
    QVERIFY(waitIdle(*h.session));
    QCOMPARE(h.rowText(0), expected.ranked.front());
    // Filtered by a value, ranked still: the rows where a type reads 98.
    QVERIFY(h.session->filter(QStringLiteral("98")));
    QVERIFY(waitIdle(*h.session));
    QVERIFY(h.table().rowCount() >= 1 && h.table().rowCount() < static_cast<int>(expected.ranked.size()));
    QCOMPARE(h.rowText(0), expected.ranked.front());
}

void TypedHuntTest::keepOnlyATypeOrAnOffset()
{
    Hunter h;
    const CommandLine expected = scanEveryType(h.folder.filePath(QStringLiteral("every.txt")));
    h.hunt();
    QCOMPARE(h.table().offsetAt(0), HealthOffset);
    const std::vector<marvek::ValueType> healthTypes = h.table().rowTypes(0);
    // Only this candidate: the health's offset with all its types.
    h.session->keepOnlyCandidate(0);
    QVERIFY(waitIdle(*h.session));
    QCOMPARE(h.session->search().Steps().size(), std::size_t{6});
    PairSet atHealth;
    for (const auto& pair : expected.pairs) {
        if (pair.first == HealthOffset) {
            atHealth.insert(pair);
        }
    }
    QCOMPARE(h.pairs(), atHealth);
    QCOMPARE(h.table().rowCount(), 1);
    QCOMPARE(h.table().rowTypes(0), healthTypes);

    // Every offset again: the range cleared, as the box clears it.
    SearchSession::Settings every;
    every.type = h.session->search().Type();
    every.lanes = marvek::ValueType::Every();
    every.naturalAlign = true;
    h.session->changeSettings(every);
    QVERIFY(waitIdle(*h.session));
    QVERIFY(!h.session->search().HasRange());
    QCOMPARE(h.pairs(), expected.pairs);

    // Keep only this type: asked among the row's types, the narrowest
    // first; u16le then at every offset, the steps kept.
    QCOMPARE(h.table().offsetAt(0), HealthOffset);
    h.dialogs.choices.enqueue(3);
    h.session->keepOnlyType(0);
    QVERIFY(waitIdle(*h.session));
    QCOMPARE(h.dialogs.offered.size(), static_cast<qsizetype>(healthTypes.size()));
    QVERIFY2(h.dialogs.offered[0].startsWith(QStringLiteral("u8 ")), qPrintable(h.dialogs.offered.join(QLatin1Char('|'))));
    QVERIFY2(h.dialogs.offered[3].startsWith(QStringLiteral("u16le ")), qPrintable(h.dialogs.offered.join(QLatin1Char('|'))));
    QCOMPARE(h.session->search().Settings().Lanes, std::vector{*marvek::ValueType::FromShortName("u16le")});
    QCOMPARE(h.session->search().Steps().size(), std::size_t{6});
    QCOMPARE(h.pairs(), ofType(expected.pairs, QStringLiteral("u16le")));
    QCOMPARE(h.table().offsetAt(0), HealthOffset);
    QCOMPARE(h.rowText(0), QStringLiteral("%1 u16le").arg(HealthOffset));
    QCOMPARE(h.dialogs.messages, QStringList());
}

void TypedHuntTest::aPatchedCopyWritesTheTypeChosen()
{
    Hunter h;
    h.hunt();
    QCOMPARE(h.table().offsetAt(0), HealthOffset);
    // s16be, the seventh of the health's types by width: its bytes high first.
    const QString copy = h.folder.filePath(QStringLiteral("patched.png"));
    h.dialogs.choices.enqueue(6);  // the type
    h.dialogs.choices.enqueue(6);  // the state: the newest
    h.dialogs.texts.enqueue(QStringLiteral("1000"));
    h.dialogs.queueName(copy);
    h.session->candidateActions()->chooseWriteCopy(0);
    QCOMPARE(h.dialogs.messages, QStringList());
    QVERIFY2(h.dialogs.lists.front().contains(QStringLiteral("|s16be — ")), qPrintable(h.dialogs.lists.front()));
    QVERIFY2(h.dialogs.lists.front().section(QLatin1Char('|'), 6, 6).startsWith(QStringLiteral("s16be ")),
             qPrintable(h.dialogs.lists.front()));
    QCOMPARE(h.dialogs.prompts.size(), 1);
    QVERIFY2(h.dialogs.prompts.front().contains(QString::fromStdString(marvek::ValueType::FromShortName("s16be")->Name())),
             qPrintable(h.dialogs.prompts.front()));
    // The default is the newest state's value as that type reads it: 96
    // high byte first is 0x6000.
    QVERIFY2(h.dialogs.prompts.front().endsWith(QStringLiteral(": 24576")), qPrintable(h.dialogs.prompts.front()));

    FakeUserDialogs quiet;
    SearchSession check(quiet);
    check.addStates({copy, realHuntStates().back()});
    QVERIFY(waitIdle(check));
    QCOMPARE(quiet.messages, QStringList());
    unsigned char patched[4] = {};
    unsigned char original[4] = {};
    QCOMPARE(check.search().State(0).Content().ReadAt(HealthOffset, patched, 4), std::int64_t{4});
    QCOMPARE(check.search().State(1).Content().ReadAt(HealthOffset, original, 4), std::int64_t{4});
    QCOMPARE(patched[0], 0x03);
    QCOMPARE(patched[1], 0xE8);
    QCOMPARE(patched[2], original[2]);
    QCOMPARE(patched[3], original[3]);

    // A row of one type asks for none.
    h.dialogs.choices.enqueue(3);
    h.session->keepOnlyType(0);
    QVERIFY(waitIdle(*h.session));
    h.dialogs.lists.clear();
    h.dialogs.choices.enqueue(6);
    h.session->candidateActions()->chooseWriteCopy(0);
    QCOMPARE(h.dialogs.lists.size(), 1);
    QVERIFY2(h.dialogs.lists.front().startsWith(QStringLiteral("Write Value Into a Copy: Write into a copy of which state?")),
             qPrintable(h.dialogs.lists.front()));
}

void TypedHuntTest::aSavedSearchOverEveryTypeOpensAgain()
{
    Hunter h;
    h.hunt();
    const PairSet found = h.pairs();
    const QString saved = h.folder.filePath(QStringLiteral("every.marvek-search"));
    QVERIFY(h.session->saveSearch(saved));
    const QJsonObject root = QJsonDocument::fromJson(readFile(saved)).object();
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 4);
    QCOMPARE(root.value(QStringLiteral("types")).toArray().size(), qsizetype{29});
    QCOMPARE(root.value(QStringLiteral("naturalAlign")).toBool(), true);

    FakeUserDialogs dialogs;
    SearchSession reopened(dialogs);
    reopened.openSearch(saved);
    QVERIFY(waitIdle(reopened));
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(reopened.search().Settings().Lanes, marvek::ValueType::Every());
    QVERIFY(reopened.search().Settings().NaturalAlign);
    QCOMPARE(reopened.search().Steps().size(), std::size_t{6});
    QCOMPARE(candidatesOf(reopened), candidatesOf(*h.session));
    QCOMPARE(reopened.candidateModel()->offsetAt(0), HealthOffset);

    // Exported, the pairs as marvek-scan reports them.
    const QString report = h.folder.filePath(QStringLiteral("exported.txt"));
    h.session->exportCandidates(report);
    QVERIFY(waitIdle(*h.session));
    const QList<QByteArray> lines = readFile(report).split('\n');
    QVERIFY2(lines.front().startsWith("\"# Offset Type File1"), lines.front().constData());
    PairSet exported;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        if (fields.size() >= 3) {
            exported.insert({fields[1].toLongLong(), QString::fromLatin1(fields[2])});
        }
    }
    QCOMPARE(exported, found);

    // Some types: the list as saved, in the order of every type.
    QJsonObject some = root;
    some[QStringLiteral("types")] = QJsonArray{QStringLiteral("u16be"), QStringLiteral("u8")};
    const QString two = h.folder.filePath(QStringLiteral("two.marvek-search"));
    writeFile(two, QJsonDocument(some).toJson());
    SearchFile file;
    QCOMPARE(SearchFile::load(two, file), std::nullopt);
    QCOMPARE(file.settings.Lanes, (std::vector{*marvek::ValueType::FromShortName("u8"),
                                               *marvek::ValueType::FromShortName("u16be")}));
    // A name no type has, and a layout 3 file naming types, are refused.
    some[QStringLiteral("types")] = QJsonArray{QStringLiteral("u17le")};
    writeFile(two, QJsonDocument(some).toJson());
    QVERIFY(SearchFile::load(two, file).value_or(QString()).contains(QStringLiteral("\"u17le\" is no type")));
    some[QStringLiteral("version")] = 3;
    some[QStringLiteral("types")] = QJsonArray{QStringLiteral("u8")};
    writeFile(two, QJsonDocument(some).toJson());
    QCOMPARE(SearchFile::load(two, file), std::nullopt);
    QVERIFY(!file.settings.Typed());
}

void TypedHuntTest::tooManyToRankAreShownByOffset()
{
    Hunter h;
    const QList<QByteArray> bytes = huntStates();
    QStringList paths;
    for (int k = 0; k < 4; ++k) {
        paths << h.folder.filePath(QStringLiteral("hp%1.sav").arg(k + 1));
        writeFile(paths.back(), bytes[k]);
    }
    SearchSession::Settings settings;
    settings.type.Width = 2;
    settings.lanes = marvek::ValueType::Every();
    h.session->changeSettings(settings);
    h.session->addStates(paths);
    QVERIFY(waitIdle(*h.session));
    QSignalSpy status(h.session.get(), &SearchSession::statusChanged);
    QVERIFY(h.session->applyStep(Test::Differ));
    QVERIFY(waitIdle(*h.session));
    const std::size_t pairs = h.table().candidateCount();
    QVERIFY2(pairs > TypedOrder::RankLimit, qPrintable(h.session->countText()));
    QVERIFY2(status.last().first().toString().contains(QStringLiteral("too many to rank")),
             qPrintable(status.last().first().toString()));
    QCOMPARE(h.table().typedOrder().SortKey, TypedOrder::Key::Offset);
    for (int row = 1; row < 50; ++row) {
        QVERIFY(h.table().offsetAt(row - 1) < h.table().offsetAt(row));
    }
    // Once a step leaves few, they are ranked.
    QVERIFY(h.session->applyStep(Test::Decreased));
    QVERIFY(waitIdle(*h.session));
    QVERIFY(h.session->applyStep(Test::Increased));
    QVERIFY(waitIdle(*h.session));
    QVERIFY(h.table().candidateCount() > 0);
    QVERIFY(h.table().candidateCount() <= TypedOrder::RankLimit);
    QCOMPARE(h.table().typedOrder().SortKey, TypedOrder::Key::Ranking);
    // The HP, whose low byte moves with it, first among some 1,400 rows.
    QCOMPARE(h.table().offsetAt(0), std::int64_t{0x1230});
    QCOMPARE(h.dialogs.messages, QStringList());
}

QTEST_GUILESS_MAIN(TypedHuntTest)
#include "typed_hunt_test.moc"
