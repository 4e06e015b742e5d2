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
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using Test = marvek::MatchRule::Test;
using Answer = UserDialogs::Answer;

namespace {

// What the player saw between state k and k + 1.
const Test Seen[] = {Test::Decreased, Test::Decreased, Test::Unchanged, Test::Decreased, Test::Decreased, Test::Unchanged};

// EWRAM of an mGBA GBA state: its decoded offsets.
constexpr std::int64_t EwramStart = 0x21000;
// The end is exclusive. The region is 0x40000 bytes long and starts at address 0x02000000, so
// offset 0x21A4C is 0xA4C bytes into it, at address 0x02000A4C.
constexpr std::int64_t EwramEnd = 0x61000;

// One player's search with its own dialogs and scratch folder. The session keeps using the
// dialogs, so they are declared before it: members are built in this order and destroyed in
// reverse, and the session goes first.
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
        // A failed check in here leaves only this helper, not the test that called it, so the
        // tests go on to check the rows they need themselves.
        SearchSession::Settings settings;
        settings.type.Width = 2;
        settings.align = 2;
        session->changeSettings(settings);
        const QStringList states = realHuntStates();
        session->addStates(states);
        QVERIFY(waitIdle(*session));
        // Step s compares state s with state s + 1, so seven states allow at most six steps, the
        // length of Seen. Each step must have finished before the next one starts from its
        // candidates.
        for (int s = 0; s < steps; ++s) {
            QVERIFY(session->applyStep(Seen[s]));
            QVERIFY(waitIdle(*session));
        }
        QCOMPARE(dialogs.messages, QStringList());
    }
    // Searches the rows one by one and gives -1 when the offset is no candidate. Callers check for
    // that before they use the row.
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
    // A failure comes back as a short text in angle brackets instead of bytes, so that a
    // comparison with real content fails.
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
    void nesPictureProcessorAddresses();
    void statesWithoutLayoutHaveNoAddresses();
    void theLayoutIsFoundInsideAnyWrapperAndKeptBySavedSearches();
    void regionsLimitTheCandidatesAndAreSaved();
    void valueWrittenIntoACopyOfTheNewestState();
    void valueOutsideTheMemoryOnlyAfterAYes();
    void cheatForTheAddress();
    void gameBoyCheatsAndWhyARowHasNone();
    void coreStatesTakeRetroArchMemoryCheats();
    void nothingIsReplacedWithoutAYes();
    void windowShowsTheLayout();
};

void CandidateActionsTest::addressColumnAndCopy()
{
    Player p;
    p.hunt(6);
    const CandidateTableModel& table = p.table();
    // The address column sits between the two offset columns and the states, which moves the first
    // state from column 2 to column 3.
    QCOMPARE(table.addressColumn(), 2);
    QCOMPARE(table.firstStateColumn(), 3);
    QCOMPARE(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Address"));
    const int row = p.rowOf(HealthOffset);
    QVERIFY(row >= 0);
    QCOMPARE(table.data(table.index(row, 2)).toString(), QStringLiteral("EWRAM 0x02000A4C"));
    // Six columns after the first state is the seventh and newest state, where the health has
    // fallen from 100 to 96.
    QCOMPARE(table.data(table.index(row, table.firstStateColumn() + 6)).toString(), QStringLiteral("96"));
    // The copied row is separated by tabs and gives the offset in hex with eight digits and in
    // decimal (0x21A4C is 137804), then the address and the values from the oldest state on.
    QVERIFY(table.rowText(row).startsWith(QStringLiteral("0x00021A4C\t137804\tEWRAM 0x02000A4C\t100\t")));
    QCOMPARE(p.actions().copyAddress(row), QStringLiteral("0x02000A4C"));
    QVERIFY(p.actions().canWriteCopy(row));
    QVERIFY(p.actions().canExportCheat(row));
    // No row: nothing to do.
    QVERIFY(!p.actions().canCopyAddress(-1));
    QVERIFY(!p.actions().canWriteCopy(-1));
    // The row count is one past the last row, so this tests the upper bound as -1 tests the lower
    // one.
    QVERIFY(!p.actions().canExportCheat(table.rowCount()));
    QCOMPARE(p.actions().copyAddress(-1), std::nullopt);
}

void CandidateActionsTest::nesPictureProcessorAddresses()
{
    // Two FCEUX states of the NES probe with work RAM: every byte of the
    // palette and OAM unchanged, its frame count in WRAM gone up.
    Player p;
    SearchSession::Settings settings;
    settings.type.Width = 1;
    p.session->changeSettings(settings);
    const QString data = QStringLiteral(MARVEK_EMULATOR_STATES);
    p.session->addStates({data + QStringLiteral("/probe-wram.fcs"), data + QStringLiteral("/probe-wram-60.fcs")});
    QVERIFY(waitIdle(*p.session));
    p.session->chooseRegions({QStringLiteral("palette"), QStringLiteral("OAM"), QStringLiteral("WRAM")});
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.messages, QStringList());
    QVERIFY(p.session->applyStep(Test::Unchanged));
    QVERIFY(waitIdle(*p.session));
    const CandidateTableModel& table = p.table();
    const struct {
        std::int64_t offset;
        const char* column;
        const char* copied;
    } rows[] = {
        {0x10AD, "palette PPU $3F00", "PPU $3F00"},
        {0x11D4, "OAM $FF", "OAM $FF"},
        {0x115B0, "WRAM $6000", "$6000"},
    };
    for (const auto& r : rows) {
        const int row = p.rowOf(r.offset);
        QVERIFY2(row >= 0, r.column);
        QCOMPARE(table.data(table.index(row, table.addressColumn())).toString(), QString::fromUtf8(r.column));
        QCOMPARE(p.actions().copyAddress(row), QString::fromUtf8(r.copied));
    }
    // No cheat writes the palette: the reason is shown, no file is made.
    const QString out = p.path(QStringLiteral("palette.cht"));
    QVERIFY(!p.actions().exportCheat(0x10AD, marvek::CheatFormat::Fceux, QStringLiteral("1"), {}, out));
    QCOMPARE(p.dialogs.messages.size(), 1);
    QVERIFY2(p.dialogs.messages[0].contains(QStringLiteral("which the CPU cannot reach")),
             qPrintable(p.dialogs.messages[0]));
    QVERIFY(!QFile::exists(out));
}

void CandidateActionsTest::statesWithoutLayoutHaveNoAddresses()
{
    Player p;
    const QList<QByteArray> bytes = huntStates();
    QStringList states;
    // Two made-up states in which no memory layout is recognised; two are enough for one step.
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
    // Two offset columns, two states and one difference, with no address column between them.
    QCOMPARE(table.columnCount(), 2 + 2 + 1);
    QCOMPARE(table.headerText(), QStringLiteral("Offset (hex)\tOffset\t1: hp1.sav\t2: hp2.sav\tDifference 1 → 2"));
    const int row = p.rowOf(0x1230);
    QVERIFY(row >= 0);
    // The offset is copied; a copy can be written; a cheat needs a layout.
    QCOMPARE(p.actions().copyAddress(row), QStringLiteral("0x1230"));
    QVERIFY(p.actions().canWriteCopy(row));
    QVERIFY(!p.actions().canExportCheat(row));
    p.session->chooseRegions({QStringLiteral("EWRAM")});
    // The refused choice leaves the search unlimited and is reported once.
    QCOMPARE(p.session->regions(), QStringList());
    QCOMPARE(p.dialogs.messages.size(), 1);
    QVERIFY2(p.dialogs.messages[0].startsWith(QStringLiteral("Error: The search cannot be limited to regions: no memory "
                                                             "layout is known")),
             qPrintable(p.dialogs.messages[0]));
}

void CandidateActionsTest::theLayoutIsFoundInsideAnyWrapperAndKeptBySavedSearches()
{
    // Raw mGBA states in gzip have the layout they have raw.
    {
        Player p;
        QStringList states;
        for (int k = 1; k <= 2; ++k) {
            states << p.path(QStringLiteral("hunt-%1.gz").arg(k));
            const QString command = QStringLiteral("gzip -c -n '%1/hunt-%2.raw' > '%3'").arg(realHuntFolder()).arg(k).arg(states.back());
            QCOMPARE(std::system(command.toLocal8Bit().constData()), 0);
        }
        p.session->addStates(states);
        QVERIFY(waitIdle(*p.session));
        QVERIFY(p.session->layout());
        QCOMPARE(p.session->layout()->Name(), std::string("mGBA GBA state"));
    }
    // An FCEUX state's layout is that of what held its bytes: a search that
    // kept them (its slot holds another state now) still finds it.
    Player p;
    const QString slot = p.path(QStringLiteral("probe.fc0"));
    writeFile(slot, readFile(realHuntFolder() + QStringLiteral("/../../emulator/probe-nes.fcs")));
    p.session->addStates({slot});
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->layout());
    QCOMPARE(p.session->layout()->Name(), std::string("FCEUX state"));
    writeFile(slot, QByteArray("another state"));
    p.dialogs.names.enqueue(p.path(QStringLiteral("probe")));
    QVERIFY(p.session->chooseSaveSearch());
    Player again;
    again.session->openSearch(p.path(QStringLiteral("probe.marvek-search")));
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->search().StateCount(), std::size_t{1});
    QVERIFY(again.session->layout());
    QCOMPARE(again.session->layout()->Name(), std::string("FCEUX state"));
    // A search saved before the layer's kind was written finds it too.
    QJsonObject root = QJsonDocument::fromJson(readFile(p.path(QStringLiteral("probe.marvek-search")))).object();
    QJsonArray states = root.value(QStringLiteral("states")).toArray();
    QJsonObject first = states.at(0).toObject();
    QVERIFY(first.contains(QStringLiteral("innermost")));
    first.remove(QStringLiteral("innermost"));
    states.replace(0, first);
    root[QStringLiteral("states")] = states;
    writeFile(p.path(QStringLiteral("earlier.marvek-search")), QJsonDocument(root).toJson());
    Player earlier;
    earlier.session->openSearch(p.path(QStringLiteral("earlier.marvek-search")));
    QVERIFY(waitIdle(*earlier.session));
    QCOMPARE(earlier.dialogs.messages, QStringList());
    QVERIFY(earlier.session->layout());
    QCOMPARE(earlier.session->layout()->Name(), std::string("FCEUX state"));
}

void CandidateActionsTest::regionsLimitTheCandidatesAndAreSaved()
{
    Player p;
    // Only one step is taken, so that candidates outside EWRAM are still left for the limit to
    // remove.
    p.hunt(1);
    const auto everywhere = candidatesOf(*p.session);
    // The whole 2-byte value must lie inside the region: offset 0x60FFE is the last that fits,
    // since it ends exactly at 0x61000, while 0x60FFF would reach one byte past it.
    const auto inEwram = [](std::int64_t offset) { return offset >= EwramStart && offset + 2 <= EwramEnd; };
    // If all candidates were in EWRAM already, the limit would change nothing and the comparison
    // below would prove nothing.
    QVERIFY(!std::all_of(everywhere.begin(), everywhere.end(), inEwram));
    std::vector<std::int64_t> expected;
    // Copying keeps the order of the candidates, which the comparison with the limited search
    // relies on.
    std::copy_if(everywhere.begin(), everywhere.end(), std::back_inserter(expected), inEwram);
    QVERIFY(!expected.empty());

    // Named as the player types it; the step runs again within EWRAM.
    p.session->chooseRegions({QStringLiteral("ewram")});
    QVERIFY(waitIdle(*p.session));
    // The name is matched without regard to case, but kept in the layout's own spelling.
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
    // A second session with its own dialogs, so the regions and candidates it shows can only have
    // come from the saved file.
    Player again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->regions(), QStringList{QStringLiteral("EWRAM")});
    QCOMPARE(candidatesOf(*again.session), expected);
    // Every region again: the candidates of the whole state.
    again.session->chooseRegions({});
    QVERIFY(waitIdle(*again.session));
    // The limit had not thrown candidates away for good: the recorded step runs again over the
    // whole state and finds the first set once more.
    QCOMPARE(candidatesOf(*again.session), everywhere);
    QVERIFY(again.session->saveSearch(saved));
    // An unlimited search is saved without the key, not with an empty list.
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
    // The answers are queued before the call, as the dialogs open inside it: state index 6, which
    // is hunt-7.png, then the value as text, then the file to write.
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
    // The target does not exist yet, so there is nothing to ask about.
    QCOMPARE(p.dialogs.questions, QStringList());

    QCOMPARE(readFile(newest), before);
    // The expected bytes are the source state's own with just the two value bytes changed.
    // Comparing the full content therefore also shows that nothing else in the copy was touched.
    QByteArray wanted = decoded(newest);
    // Must come before put16: if the state failed to decode, the short error text would have no
    // bytes at this offset.
    QVERIFY(wanted.size() > HealthOffset + 2);
    put16(wanted, HealthOffset, 999);
    const QByteArray copy = decoded(out);
    QCOMPARE(copy.size(), wanted.size());
    QVERIFY(copy == wanted);
    // The copy is again a PNG file like its source, not the bare decoded bytes.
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
    // This call takes the state index, offset, text and target directly and opens no dialogs for
    // them, so nothing is queued.
    QVERIFY(p.actions().writeCopy(6, HealthOffset, QStringLiteral("1.5"), floatOut));
    // Decoded afresh, because the earlier expected bytes still hold the 999.
    wanted = decoded(newest);
    const float oneAndAHalf = 1.5f;
    // Copies the float as it lies in memory. 1.5 is 0x3FC00000, so a little-endian machine puts 00
    // 00 C0 3F at the offset.
    std::memcpy(wanted.data() + HealthOffset, &oneAndAHalf, 4);
    QVERIFY(decoded(floatOut) == wanted);
    QVERIFY(!p.actions().writeCopy(6, HealthOffset, QStringLiteral("fast"), p.path(QStringLiteral("none.png"))));
    QVERIFY2(p.dialogs.messages.last().contains(QStringLiteral("\"fast\" is not a number")),
             qPrintable(p.dialogs.messages.last()));
    QVERIFY(!QFile::exists(p.path(QStringLiteral("none.png"))));
}

void CandidateActionsTest::valueOutsideTheMemoryOnlyAfterAYes()
{
    // 0x28 is in the state's header.
    Player p;
    p.hunt(6);
    const QString newest = realHuntFolder() + QStringLiteral("/hunt-7.png");
    const QByteArray before = readFile(newest);
    const QString out = p.path(QStringLiteral("header.png"));
    const QString where = QStringLiteral("0x28 is in no memory region of this mGBA GBA state but part of the state's "
                                         "own structure (its header, and the registers of the CPU and the other "
                                         "hardware)");
    QSignalSpy status(&p.actions(), &CandidateActions::statusChanged);
    // No, the question's default, writes nothing.
    QVERIFY(!p.actions().writeCopy(6, 0x28, QStringLiteral("1"), out));
    QCOMPARE(p.dialogs.questions,
             QStringList{QStringLiteral("Write Outside the Memory: ") + where +
                         QStringLiteral(". The emulator may refuse a copy patched there. Write it all the same?")});
    QVERIFY(!QFile::exists(out));
    QCOMPARE(status.takeLast().at(0).toString(), QStringLiteral("Nothing was written."));
    // Yes writes it, checked as every copy is, and says what was risked.
    p.dialogs.answers.enqueue(Answer::Yes);
    QVERIFY(p.actions().writeCopy(6, 0x28, QStringLiteral("1"), out));
    QByteArray wanted = decoded(newest);
    put16(wanted, 0x28, 1);
    QVERIFY(decoded(out) == wanted);
    const QString wrote = status.takeLast().at(0).toString();
    QVERIFY2(wrote.endsWith(QStringLiteral("; ") + where + QStringLiteral(", so the emulator may refuse the copy")),
             qPrintable(wrote));
    // Within the regions nothing is asked.
    p.dialogs.questions.clear();
    QVERIFY(p.actions().writeCopy(6, EwramEnd - 2, QStringLiteral("7"), p.path(QStringLiteral("end.png"))));
    QCOMPARE(p.dialogs.questions, QStringList());
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(readFile(newest), before);
}

void CandidateActionsTest::cheatForTheAddress()
{
    Player p;
    p.hunt(6);
    const int row = p.rowOf(HealthOffset);
    QVERIFY(row >= 0);
    const QString out = p.path(QStringLiteral("hunt.cheats"));
    // Index 0 picks the first of the offered formats, mGBA. The texts are taken in the order in
    // which the export asks for them.
    p.dialogs.choices.enqueue(0);
    p.dialogs.texts.enqueue(QStringLiteral("999"));
    p.dialogs.texts.enqueue(QString());
    p.dialogs.names.enqueue(out);
    p.actions().chooseCheatExport(row);
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(p.dialogs.offered, (QStringList{QStringLiteral("mGBA (.cheats)"), QStringLiteral("RetroArch (.cht)")}));
    // 999 is 03E7 in hex. The code line joins an 8 to the last seven digits of the address,
    // 2000A4C, and the comment line above it repeats both in readable form.
    QCOMPARE(readFile(out), QByteArray("# 0x02000A4C = 999\n82000A4C 03E7\n"));
    // A value the width cannot hold is refused; the file stays.
    QVERIFY(!p.actions().exportCheat(HealthOffset, marvek::CheatFormat::Mgba, QStringLiteral("70000"), {}, out));
    QCOMPARE(p.dialogs.messages.size(), 1);
    QCOMPARE(readFile(out), QByteArray("# 0x02000A4C = 999\n82000A4C 03E7\n"));
}

void CandidateActionsTest::coreStatesTakeRetroArchMemoryCheats()
{
    // A state of RetroArch's Nestopia core, twice: every value unchanged.
    Player p;
    SearchSession::Settings settings;
    settings.type.Width = 2;
    settings.align = 1;
    p.session->changeSettings(settings);
    const QByteArray state = readFile(QStringLiteral(MARVEK_EMULATOR_STATES "/cores/nestopia-wram.rzip.state"));
    QStringList states;
    for (const char* name : {"nes-1.state", "nes-2.state"}) {
        QFile file(p.path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(state) == state.size());
        states << file.fileName();
    }
    p.session->addStates(states);
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->applyStep(Test::Unchanged));
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.messages, QStringList());

    // CPU RAM's $0302, offset 0x302 of the core's system RAM: the one format
    // that fits, so no format is asked for.
    const int ram = p.rowOf(0x33A);
    QVERIFY(ram >= 0);
    QCOMPARE(p.actions().cheatFormats(ram), std::vector<marvek::CheatFormat>{marvek::CheatFormat::RetroArchMemory});
    const QString out = p.path(QStringLiteral("nes.cht"));
    p.dialogs.texts.enqueue(QStringLiteral("999"));
    p.dialogs.texts.enqueue(QStringLiteral("Gold"));
    p.dialogs.names.enqueue(out);
    p.actions().chooseCheatExport(ram);
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(p.dialogs.offered, QStringList());
    const QByteArray text = readFile(out);
    QVERIFY2(text.startsWith("cheats = \"1\"\n\ncheat0_desc = \"Gold\"\n"), text.constData());
    QVERIFY2(text.contains("\ncheat0_handler = \"1\"\n") && text.contains("\ncheat0_value = \"999\"\n") &&
                 text.contains("\ncheat0_address = \"0x302\"\n"),
             text.constData());

    // The cartridge's work RAM is not in the core's system RAM: no format
    // reaches it, and the row says why.
    const int wram = p.rowOf(0x1317);
    QVERIFY(wram >= 0);
    QVERIFY(!p.actions().canExportCheat(wram));
    QCOMPARE(p.actions().cheatFormats(wram), std::vector<marvek::CheatFormat>());
    QCOMPARE(p.actions().whyNoCheat(wram),
             QStringLiteral("0x1317 is in the WRAM ($6000), which the core does not expose as system RAM: "
                            "RetroArch's memory cheats write only RAM"));
}

void CandidateActionsTest::gameBoyCheatsAndWhyARowHasNone()
{
    // The Game Boy probe, raw and in mGBA's PNG: every value unchanged.
    Player p;
    SearchSession::Settings settings;
    settings.type.Width = 2;
    settings.align = 2;
    p.session->changeSettings(settings);
    const QString probe = QStringLiteral(MARVEK_EMULATOR_STATES "/probe-gb");
    p.session->addStates({probe + QStringLiteral(".raw"), probe + QStringLiteral(".png")});
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->applyStep(Test::Unchanged));
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.messages, QStringList());

    // Work RAM at 0xC122: GameShark codes, in either format.
    const int wram = p.rowOf(0x4522);
    QVERIFY(wram >= 0);
    QVERIFY(p.actions().canExportCheat(wram));
    QCOMPARE(p.actions().whyNoCheat(wram), QString());
    const QString out = p.path(QStringLiteral("probe.cheats"));
    p.dialogs.choices.enqueue(0);
    p.dialogs.texts.enqueue(QStringLiteral("999"));
    p.dialogs.texts.enqueue(QString());
    p.dialogs.names.enqueue(out);
    p.actions().chooseCheatExport(wram);
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(p.dialogs.offered, (QStringList{QStringLiteral("mGBA (.cheats)"), QStringLiteral("RetroArch (.cht)")}));
    QCOMPARE(readFile(out), QByteArray("# 0xC122 = 999\n01E722C1\n010323C1\n"));

    // VRAM is out of a code's reach: the action says why and writes nothing.
    const int vram = p.rowOf(0x400);
    QVERIFY(vram >= 0);
    QVERIFY(p.actions().canWriteCopy(vram));
    QVERIFY(!p.actions().canExportCheat(vram));
    const QString reason = QStringLiteral("the address 0x8000 is in no RAM a GameShark code reaches: a Game Boy cheat "
                                          "writes work RAM (0xC000 to 0xDFFF) and high RAM (0xFF80 to 0xFFFE)");
    QCOMPARE(p.actions().whyNoCheat(vram), reason);
    QSignalSpy status(&p.actions(), &CandidateActions::statusChanged);
    const int asked = p.dialogs.requests.size();
    p.actions().chooseCheatExport(vram);
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("No cheat for 0x400: ") + reason);
    QCOMPARE(p.dialogs.requests.size(), asked);

    // A float's cheat is named by its value, its codes hold the bits.
    SearchSession::Settings floats = settings;
    floats.type.Number = marvek::ValueType::Kind::Float;
    floats.type.Width = 4;
    p.session->changeSettings(floats);
    QVERIFY(waitIdle(*p.session));
    const QString speed = p.path(QStringLiteral("speed.cheats"));
    QVERIFY(p.actions().exportCheat(0x4520, marvek::CheatFormat::Mgba, QStringLiteral("1.5"), {}, speed));
    QCOMPARE(readFile(speed), QByteArray("# 0xC120 = 1.5\n010020C1\n010021C1\n01C022C1\n013F23C1\n"));
    // Big-endian values are no cheat, and the row says so.
    floats.type.BigEndian = true;
    p.session->changeSettings(floats);
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->applyStep(Test::Unchanged));
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.table().rowCount() > 0);
    QVERIFY(!p.actions().canExportCheat(0));
    QVERIFY(p.actions().whyNoCheat(0).contains(QStringLiteral("clear Big-endian")));
}

void CandidateActionsTest::nothingIsReplacedWithoutAYes()
{
    Player p;
    p.hunt(6);
    const QString notes = p.path(QStringLiteral("notes.txt"));
    const QByteArray mine("the player's own notes\n");
    const QString state = realHuntFolder() + QStringLiteral("/hunt-7.png");
    const QByteArray stateBytes = readFile(state);
    // Both ways of writing a file go through the same checks below. Each entry returns whether it
    // wrote, and its name is shown when a check fails.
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
        // Still the one question from the attempt before: the state is refused with a message and
        // no second question.
        QCOMPARE(p.dialogs.questions.size(), 1);
        QCOMPARE(p.dialogs.messages.size(), 1);
        // The message counts states from 1, so index 6 is named state 7.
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
    // The first row lies among mGBA's own fields, before the regions: no
    // cheat there.
    window.table->selectRow(0);
    QVERIFY(window.session().candidateModel()->offsetAt(0) < 0x400);
    QVERIFY(window.copyAddressAction->isEnabled());
    QVERIFY(window.writeCopyAction->isEnabled());
    QVERIFY(!window.exportCheatAction->isEnabled());
    int health = -1;
    for (int row = 0; row < window.session().candidateModel()->rowCount() && health < 0; ++row) {
        health = window.session().candidateModel()->offsetAt(row) == HealthOffset ? row : -1;
    }
    QVERIFY(health >= 0);
    window.table->selectRow(health);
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
