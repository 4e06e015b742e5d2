// The real hunt's states carry mGBA's GBA layout: the table shows where a
// candidate lies, the search can be limited to regions (and a saved search
// keeps them), and a candidate's address is copied, its value written into a
// copy of a state, and a cheat written for it. States without a layout get
// none of that. No action ever writes a state, nor an existing file without
// the user's yes.

#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "layout/laid_out_state.h"
#include "search_session.h"
#include "search_window.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <memory>

using Test = marvek::MatchRule::Test;
using Answer = UserDialogs::Answer;

namespace {

// What the player saw between state k and k + 1.
const Test Seen[] = {Test::Decreased, Test::Decreased, Test::Unchanged, Test::Decreased, Test::Decreased, Test::Unchanged};

// EWRAM of an mGBA GBA state: its decoded offsets.
constexpr std::int64_t EwramStart = 0x21000;
constexpr std::int64_t EwramEnd = 0x61000;

struct Player {
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchSession> session = std::make_unique<SearchSession>(dialogs);

    QString path(const QString& name) const { return folder.filePath(name); }
    CandidateActions& actions() const { return *session->candidateActions(); }
    const CandidateTableModel& table() const { return *session->candidateModel(); }

    // The seven states at width 2 and alignment 2, and the first `steps`
    // steps the player took.
    void hunt(int steps)
    {
        SearchSession::Settings settings;
        settings.type.Width = 2;
        settings.align = 2;
        session->changeSettings(settings);
        const QStringList states = realHuntStates();
        session->addStates(states);
        QVERIFY(waitIdle(*session));
        for (int s = 0; s < steps; ++s) {
            QVERIFY(session->applyStep(Seen[s]));
            QVERIFY(waitIdle(*session));
        }
        QCOMPARE(dialogs.messages, QStringList());
    }
    int rowOf(std::int64_t offset) const
    {
        for (int row = 0; row < table().rowCount(); ++row) {
            if (table().offsetAt(row) == offset) {
                return row;
            }
        }
        return -1;
    }
};

// The decoded bytes of a state, as the engine reads them.
QByteArray decoded(const QString& path)
{
    marvek::LaidOutState state;
    if (!state.Open(path.toStdString())) {
        return QByteArray("<") + QByteArray::fromStdString(state.Error()) + '>';
    }
    QByteArray bytes(static_cast<qsizetype>(state.Size()), '\0');
    const auto got = state.Content().ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return got == bytes.size() ? bytes : QByteArray("<short read>");
}

} // namespace

class CandidateActionsTest : public QObject {
    Q_OBJECT
private slots:
    void addressColumnAndCopy();
    void statesWithoutLayoutHaveNoAddresses();
    void regionsLimitTheCandidatesAndAreSaved();
    void valueWrittenIntoACopyOfTheNewestState();
    void cheatForTheAddress();
    void nothingIsReplacedWithoutAYes();
    void windowShowsTheLayout();
};

void CandidateActionsTest::addressColumnAndCopy()
{
    Player p;
    p.hunt(6);
    const CandidateTableModel& table = p.table();
    QCOMPARE(table.addressColumn(), 2);
    QCOMPARE(table.firstStateColumn(), 3);
    QCOMPARE(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Address"));
    const int row = p.rowOf(HealthOffset);
    QVERIFY(row >= 0);
    QCOMPARE(table.data(table.index(row, 2)).toString(), QStringLiteral("EWRAM 0x02000A4C"));
    QCOMPARE(table.data(table.index(row, table.firstStateColumn() + 6)).toString(), QStringLiteral("96"));
    QVERIFY(table.rowText(row).startsWith(QStringLiteral("0x00021A4C\t137804\tEWRAM 0x02000A4C\t100\t")));
    QCOMPARE(p.actions().copyAddress(row), QStringLiteral("0x02000A4C"));
    QVERIFY(p.actions().canWriteCopy(row));
    QVERIFY(p.actions().canExportCheat(row));
    // No row: nothing to do.
    QVERIFY(!p.actions().canCopyAddress(-1));
    QVERIFY(!p.actions().canWriteCopy(-1));
    QVERIFY(!p.actions().canExportCheat(table.rowCount()));
    QCOMPARE(p.actions().copyAddress(-1), std::nullopt);
}

void CandidateActionsTest::statesWithoutLayoutHaveNoAddresses()
{
    Player p;
    const QList<QByteArray> bytes = huntStates();
    QStringList states;
    for (int k = 0; k < 2; ++k) {
        states << p.path(QStringLiteral("hp%1.sav").arg(k + 1));
        writeFile(states.back(), bytes[k]);
    }
    SearchSession::Settings settings;
    settings.type.Width = 2;
    p.session->changeSettings(settings);
    p.session->addStates(states);
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->applyStep(Test::Decreased));
    QVERIFY(waitIdle(*p.session));
    QVERIFY(!p.session->layout());
    const CandidateTableModel& table = p.table();
    QCOMPARE(table.addressColumn(), -1);
    QCOMPARE(table.columnCount(), 2 + 2 + 1);
    QCOMPARE(table.headerText(), QStringLiteral("Offset (hex)\tOffset\t1: hp1.sav\t2: hp2.sav\tDifference 1 → 2"));
    const int row = p.rowOf(0x1230);
    QVERIFY(row >= 0);
    // The offset is copied; a copy can be written; a cheat needs a layout.
    QCOMPARE(p.actions().copyAddress(row), QStringLiteral("0x1230"));
    QVERIFY(p.actions().canWriteCopy(row));
    QVERIFY(!p.actions().canExportCheat(row));
    p.session->chooseRegions({QStringLiteral("EWRAM")});
    QCOMPARE(p.session->regions(), QStringList());
    QCOMPARE(p.dialogs.messages.size(), 1);
    QVERIFY2(p.dialogs.messages[0].startsWith(QStringLiteral("Error: The search cannot be limited to regions: no memory "
                                                             "layout is known")),
             qPrintable(p.dialogs.messages[0]));
}

void CandidateActionsTest::regionsLimitTheCandidatesAndAreSaved()
{
    Player p;
    p.hunt(1);
    const auto everywhere = candidatesOf(*p.session);
    const auto inEwram = [](std::int64_t offset) { return offset >= EwramStart && offset + 2 <= EwramEnd; };
    QVERIFY(!std::all_of(everywhere.begin(), everywhere.end(), inEwram));
    std::vector<std::int64_t> expected;
    std::copy_if(everywhere.begin(), everywhere.end(), std::back_inserter(expected), inEwram);
    QVERIFY(!expected.empty());

    // Named as the player types it; the step runs again within EWRAM.
    p.session->chooseRegions({QStringLiteral("ewram")});
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.session->regions(), QStringList{QStringLiteral("EWRAM")});
    QCOMPARE(candidatesOf(*p.session), expected);
    QVERIFY(p.session->isModified());
    // A name the layout lacks changes nothing and says which it has.
    p.session->chooseRegions({QStringLiteral("SRAM")});
    QCOMPARE(p.dialogs.messages.size(), 1);
    QVERIFY2(p.dialogs.messages[0].contains(QStringLiteral("I/O, palette, OAM, VRAM, IWRAM, EWRAM")),
             qPrintable(p.dialogs.messages[0]));
    QCOMPARE(p.session->regions(), QStringList{QStringLiteral("EWRAM")});
    QCOMPARE(candidatesOf(*p.session), expected);

    // Saved and opened again with the regions.
    const QString saved = p.path(QStringLiteral("hunt.marvek-search"));
    QVERIFY(p.session->saveSearch(saved));
    const QJsonObject root = QJsonDocument::fromJson(readFile(saved)).object();
    QCOMPARE(root.value(QStringLiteral("regions")).toArray(), QJsonArray{QStringLiteral("EWRAM")});
    Player again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->regions(), QStringList{QStringLiteral("EWRAM")});
    QCOMPARE(candidatesOf(*again.session), expected);
    // Every region again: the candidates of the whole state.
    again.session->chooseRegions({});
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(candidatesOf(*again.session), everywhere);
    QVERIFY(again.session->saveSearch(saved));
    QVERIFY(!QJsonDocument::fromJson(readFile(saved)).object().contains(QStringLiteral("regions")));
}

void CandidateActionsTest::valueWrittenIntoACopyOfTheNewestState()
{
    Player p;
    p.hunt(6);
    const int row = p.rowOf(HealthOffset);
    QVERIFY(row >= 0);
    const QString newest = realHuntFolder() + QStringLiteral("/hunt-7.png");
    const QByteArray before = readFile(newest);
    const QString out = p.path(QStringLiteral("healed.png"));
    p.dialogs.choices.enqueue(6);
    p.dialogs.texts.enqueue(QStringLiteral("999"));
    p.dialogs.names.enqueue(out);
    p.actions().chooseWriteCopy(row);
    QCOMPARE(p.dialogs.messages, QStringList());
    // The newest state offered first, its value in the box, the copy
    // suggested beside it.
    QCOMPARE(p.dialogs.selected.back(), 6);
    QCOMPARE(p.dialogs.prompts.back(), QStringLiteral("Write Value Into a Copy: The value to write at 0x21A4C (EWRAM "
                                                      "0x02000A4C), an unsigned 2-byte value:: 96"));
    QCOMPARE(p.dialogs.requests.back().suggested, realHuntFolder() + QStringLiteral("/hunt-7-patched.png"));
    QCOMPARE(p.dialogs.questions, QStringList());

    QCOMPARE(readFile(newest), before);
    QByteArray wanted = decoded(newest);
    QVERIFY(wanted.size() > HealthOffset + 2);
    put16(wanted, HealthOffset, 999);
    const QByteArray copy = decoded(out);
    QCOMPARE(copy.size(), wanted.size());
    QVERIFY(copy == wanted);
    QVERIFY(readFile(out).startsWith("\x89PNG"));

    // Over floats the value is written as the float's bits; a text that is
    // no float is refused and writes nothing.
    SearchSession::Settings floats;
    floats.type.Number = marvek::ValueType::Kind::Float;
    floats.type.Width = 4;
    floats.align = 2;
    p.session->changeSettings(floats);
    QVERIFY(waitIdle(*p.session));
    const QString floatOut = p.path(QStringLiteral("float.png"));
    QVERIFY(p.actions().writeCopy(6, HealthOffset, QStringLiteral("1.5"), floatOut));
    wanted = decoded(newest);
    const float oneAndAHalf = 1.5f;
    std::memcpy(wanted.data() + HealthOffset, &oneAndAHalf, 4);
    QVERIFY(decoded(floatOut) == wanted);
    QVERIFY(!p.actions().writeCopy(6, HealthOffset, QStringLiteral("fast"), p.path(QStringLiteral("none.png"))));
    QVERIFY2(p.dialogs.messages.last().contains(QStringLiteral("\"fast\" is not a number")),
             qPrintable(p.dialogs.messages.last()));
    QVERIFY(!QFile::exists(p.path(QStringLiteral("none.png"))));
}

void CandidateActionsTest::cheatForTheAddress()
{
    Player p;
    p.hunt(6);
    const int row = p.rowOf(HealthOffset);
    QVERIFY(row >= 0);
    const QString out = p.path(QStringLiteral("hunt.cheats"));
    p.dialogs.choices.enqueue(0);
    p.dialogs.texts.enqueue(QStringLiteral("999"));
    p.dialogs.texts.enqueue(QString());
    p.dialogs.names.enqueue(out);
    p.actions().chooseCheatExport(row);
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(p.dialogs.offered, (QStringList{QStringLiteral("mGBA (.cheats)"), QStringLiteral("RetroArch (.cht)")}));
    QCOMPARE(readFile(out), QByteArray("# 0x02000A4C = 999\n82000A4C 03E7\n"));
    // A value the width cannot hold is refused; the file stays.
    QVERIFY(!p.actions().exportCheat(HealthOffset, marvek::CheatFormat::Mgba, QStringLiteral("70000"), {}, out));
    QCOMPARE(p.dialogs.messages.size(), 1);
    QCOMPARE(readFile(out), QByteArray("# 0x02000A4C = 999\n82000A4C 03E7\n"));
}

void CandidateActionsTest::nothingIsReplacedWithoutAYes()
{
    Player p;
    p.hunt(6);
    const QString notes = p.path(QStringLiteral("notes.txt"));
    const QByteArray mine("the player's own notes\n");
    const QString state = realHuntFolder() + QStringLiteral("/hunt-7.png");
    const QByteArray stateBytes = readFile(state);
    const struct {
        const char* what;
        std::function<bool(const QString&)> write;
    } actions[] = {
        {"patched copy", [&p](const QString& to) { return p.actions().writeCopy(6, HealthOffset, QStringLiteral("999"), to); }},
        {"cheat", [&p](const QString& to) {
             return p.actions().exportCheat(HealthOffset, marvek::CheatFormat::RetroArch, QStringLiteral("999"), {}, to);
         }},
    };
    for (const auto& action : actions) {
        writeFile(notes, mine);
        // The question's No (also a bare Enter, and closing it) keeps the file.
        p.dialogs.questions.clear();
        QVERIFY2(!action.write(notes), action.what);
        QCOMPARE(p.dialogs.questions.size(), 1);
        QVERIFY(p.dialogs.questions[0].startsWith(QStringLiteral("Replace a File: \"%1\" exists").arg(notes)));
        QCOMPARE(readFile(notes), mine);
        // A state of the search is never written, not even asked about.
        p.dialogs.messages.clear();
        QVERIFY2(!action.write(state), action.what);
        QCOMPARE(p.dialogs.questions.size(), 1);
        QCOMPARE(p.dialogs.messages.size(), 1);
        QVERIFY(p.dialogs.messages[0].contains(QStringLiteral("is the file of state 7 of the search")));
        QCOMPARE(readFile(state), stateBytes);
        // Yes replaces it.
        p.dialogs.answers.enqueue(Answer::Yes);
        QVERIFY2(action.write(notes), action.what);
        QVERIFY(readFile(notes) != mine);
    }
}

void CandidateActionsTest::windowShowsTheLayout()
{
    FakeUserDialogs dialogs;
    SearchWindow window(dialogs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.regionButton->isVisible());
    QStringList states;
    for (int k = 1; k <= 2; ++k) {
        states << realHuntFolder() + QStringLiteral("/hunt-%1.png").arg(k);
    }
    window.session().addStates(states);
    QVERIFY(waitIdle(window.session()));
    QVERIFY(window.session().applyStep(Test::Decreased));
    QVERIFY(waitIdle(window.session()));
    QVERIFY(window.regionButton->isVisible());
    QCOMPARE(window.regionButton->text(), QStringLiteral("all"));
    // The actions wait for a row.
    for (QAction* action : {window.copyAddressAction, window.writeCopyAction, window.exportCheatAction}) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
    window.table->selectRow(0);
    for (QAction* action : {window.copyAddressAction, window.writeCopyAction, window.exportCheatAction}) {
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    // EWRAM chosen from the menu.
    const QList<QAction*> entries = window.regionButton->menu()->actions();
    const auto ewram = std::find_if(entries.begin(), entries.end(),
                                    [](QAction* entry) { return entry->text() == QLatin1String("EWRAM"); });
    QVERIFY(ewram != entries.end());
    // A click ticks the box and closes the menu, which takes the choice.
    window.regionButton->menu()->popup(window.regionButton->mapToGlobal(QPoint()));
    QVERIFY(QTest::qWaitForWindowExposed(window.regionButton->menu()));
    (*ewram)->trigger();
    window.regionButton->menu()->hide();
    QVERIFY(waitIdle(window.session()));
    QCOMPARE(window.session().regions(), QStringList{QStringLiteral("EWRAM")});
    QCOMPARE(window.regionButton->text(), QStringLiteral("EWRAM"));
}

QTEST_MAIN(CandidateActionsTest)
#include "candidate_actions_test.moc"
