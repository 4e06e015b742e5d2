// The search window's Alignment counts from the console's addresses when its
// states have a memory layout: a 16-bit value at the NES address $0300,
// which an FCEUX state holds at the odd offset 0x34D, is a candidate at
// alignment 2. The same bytes in a file without a layout count from its
// start, as they always did.

#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "search_session.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Test = marvek::MatchRule::Test;

namespace {

// $0300 of the NES RAM in the decoded FCEUX state; its file holds the
// decoded bytes after a 16-byte header.
constexpr std::int64_t Ram0300 = 0x34D;
constexpr int Header = 16;

// The candidates left by "now 1001" over two states that hold 1000, then
// 1001, at the decoded offset 0x34D, read at width and alignment 2.
std::vector<std::int64_t> foundAtAlignment2(const QList<QByteArray>& states)
{
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    SearchSession session(dialogs);
    SearchSession::Settings settings;
    settings.type.Width = 2;
    settings.align = 2;
    session.changeSettings(settings);
    QStringList paths;
    for (qsizetype k = 0; k < states.size(); ++k) {
        paths << folder.filePath(QStringLiteral("state%1").arg(k + 1));
        writeFile(paths.back(), states[k]);
    }
    session.addStates(paths);
    if (!waitIdle(session) || !session.applyStep(Test::Values, QStringLiteral("1001")) || !waitIdle(session)) {
        return {-1};
    }
    if (!dialogs.messages.isEmpty()) {
        qWarning("%s", qPrintable(dialogs.messages.join(QLatin1Char('\n'))));
        return {-2};
    }
    return candidatesOf(session);
}

// Two states of `first` with 1000, then 1001, at `at`.
QList<QByteArray> withValues(const QByteArray& first, qsizetype at)
{
    QList<QByteArray> states{first, first};
    put16(states[0], static_cast<int>(at), 1000);
    put16(states[1], static_cast<int>(at), 1001);
    return states;
}

} // namespace

class SearchAlignmentTest : public QObject {
    Q_OBJECT
private slots:
    void alignmentCountsFromTheRegionsAddresses();
};

void SearchAlignmentTest::alignmentCountsFromTheRegionsAddresses()
{
    const QByteArray fcsx = readFile(QStringLiteral(MARVEK_EMULATOR_STATES "/probe-nes-raw.fcs"));
    QCOMPARE(fcsx.size(), 79296);
    const auto laidOut = foundAtAlignment2(withValues(fcsx, Header + Ram0300));
    QVERIFY(std::find(laidOut.begin(), laidOut.end(), Ram0300) != laidOut.end());

    // The decoded bytes alone are no FCEUX state: no layout, so the odd
    // offset is not aligned.
    const QByteArray content = fcsx.mid(Header);
    const auto plain = foundAtAlignment2(withValues(content, Ram0300));
    QVERIFY(std::find(plain.begin(), plain.end(), Ram0300) == plain.end());
    QVERIFY(std::all_of(plain.begin(), plain.end(), [](std::int64_t offset) { return offset >= 0 && offset % 2 == 0; }));
}

QTEST_GUILESS_MAIN(SearchAlignmentTest)
#include "search_alignment_test.moc"
