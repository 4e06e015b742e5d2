// The search session without its window: a hunt over four states against
// marvek-scan, undo, redo and going back, cancel, the value type and the
// steps run again, removing and moving states, the count, reading on the
// worker, sizes, the bytes around a candidate, copy, sort and filter, zip
// members, the file dialogs' folder, and every fault.

#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "search_job.h"
#include "search_session.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "search_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

using Test = marvek::MatchRule::Test;
using Answer = UserDialogs::Answer;

namespace {

SearchSession::Settings widthOf(int width)
{
    SearchSession::Settings settings;
    settings.type.Width = width;
    return settings;
}

// A session on fake dialogs, with a folder for its files.
struct Hunt {
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchSession> session = std::make_unique<SearchSession>(dialogs);
    QStringList states;

    QString path(const QString& name) const { return folder.filePath(name); }

    // Adds states as the Add button does: through the file dialog.
    void add(const QStringList& paths)
    {
        dialogs.fileLists.enqueue(paths);
        session->chooseStates();
        QVERIFY(waitIdle(*session));
    }

    // A step on the pair the session takes next, or on (base, state).
    void step(Test test, const QString& operand = QString(), std::optional<std::pair<int, int>> pair = {})
    {
        if (pair) {
            QVERIFY(session->choosePair(static_cast<std::size_t>(pair->first), static_cast<std::size_t>(pair->second)));
        }
        QVERIFY(session->applyStep(test, operand));
        QVERIFY(waitIdle(*session));
    }

    // Writes the hunt's states and narrows them as the walkthrough does: 2
    // decreased against 1, 3 decreased by 5 against 2, 4 increased against
    // 3. `steps` says how many of the three to make.
    void hunt(int steps = 3)
    {
        const QList<QByteArray> bytes = huntStates();
        for (int k = 0; k < 4; ++k) {
            states << path(QStringLiteral("hp%1.sav").arg(k + 1));
            writeFile(states.back(), bytes[k]);
        }
        session->changeSettings(widthOf(2));
        add({states[0], states[1]});
        step(Test::Decreased);
        if (steps < 2) {
            return;
        }
        add({states[2]});
        step(Test::DecreasedBy, QStringLiteral("5"));
        if (steps < 3) {
            return;
        }
        add({states[3]});
        step(Test::Increased);
    }

    std::vector<std::int64_t> candidates() const { return candidatesOf(*session); }
};


QByteArray digest(const QStringList& paths)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& path : paths) {
        hash.addData(readFile(path));
    }
    return hash.result();
}

} // namespace

class SearchSessionTest : public QObject {
    Q_OBJECT
private slots:
    void huntMatchesTheCommandLine();
    void undoRedoAndGoingBackReadNothing();
    void cancelLeavesTheCandidates();
    void settingsRunTheStepsAgain();
    void removingOrMovingAStateRunsItsStepsAgain();
    void theCountIsAlwaysThere();
    void statesAreReadOnTheWorker();
    void sizesAreSaidInTheStatusLine();
    void oneRegionIsALimitToo();
    void bytesAroundACandidate();
    void copySortAndFilter();
    void zipMembersAreChosen();
    void faultsAreMessages();
    void dialogsOpenWhereTheLastStateWas();
};

void SearchSessionTest::huntMatchesTheCommandLine()
{
    Hunt s;
    s.hunt(1);
    const QString r1 = s.path(QStringLiteral("r1.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--decreased"), s.states[0], s.states[1], r1}), 0);
    QCOMPARE(s.candidates(), reportOffsets(r1));

    s.add({s.states[2]});
    s.step(Test::DecreasedBy, QStringLiteral("5"));
    const QString r2 = s.path(QStringLiteral("r2.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r1, QStringLiteral("--decreased-by"),
                   QStringLiteral("5"), s.states[1], s.states[2], r2}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r2));

    s.add({s.states[3]});
    s.step(Test::Increased);
    const QString r3 = s.path(QStringLiteral("r3.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r2, QStringLiteral("--increased"),
                   s.states[2], s.states[3], r3}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r3));

    // Against the first state, and the exact values of --exact.
    s.step(Test::Differ, QString(), std::pair{0, 3});
    const QString r4 = s.path(QStringLiteral("r4.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r3, QStringLiteral("--difference"),
                   s.states[0], s.states[3], r4}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r4));
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x1230) != s.candidates().end());
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x4000) != s.candidates().end());
    QVERIFY(s.session->choosePair(1, 2));
    QVERIFY(s.session->applyStep(Test::Values, QStringLiteral("40"), QStringLiteral("45"), true));
    QVERIFY(waitIdle(*s.session));
    const QString r5 = s.path(QStringLiteral("r5.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r4, QStringLiteral("--exact"),
                   QStringLiteral("45"), QStringLiteral("40"), s.states[1], s.states[2], r5}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r5));
    const QStringList history = s.session->history();
    QCOMPARE(history.size(), 6);
    QCOMPARE(history[4], QStringLiteral("4. state 1 → state 4: changed — %1 candidates").arg(reportOffsets(r4).size()));
    QCOMPARE(history[5].section(QStringLiteral(" — "), 0, 0), QStringLiteral("5. state 2 → state 3: was 45, now 40"));
    QCOMPARE(s.session->candidateModel()->rowCount(), static_cast<int>(s.candidates().size()));
    // The difference column compares the current step's states.
    QCOMPARE(s.session->candidateModel()->differencePair(), std::make_pair(std::size_t{1}, std::size_t{2}));

    // The export is the report of the same offsets over all four states.
    const QString all = s.path(QStringLiteral("all.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r5, QStringLiteral("--values"),
                   QStringLiteral("*,*,*,*"), s.states[0], s.states[1], s.states[2], s.states[3], all}),
             0);
    const QString exported = s.path(QStringLiteral("exported.txt"));
    s.dialogs.names.enqueue(exported);
    s.session->chooseExport();
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(s.dialogs.requests.back().mode, FileRequest::Mode::SaveFile);
    QCOMPARE(readFile(exported), readFile(all));
}

void SearchSessionTest::undoRedoAndGoingBackReadNothing()
{
    Hunt s;
    s.hunt();
    QCOMPARE(s.session->search().Steps().size(), std::size_t{3});
    QVERIFY(s.session->undoneHistory().isEmpty());
    const auto third = s.candidates();
    QSignalSpy modified(s.session.get(), &SearchSession::modifiedChanged);
    QVERIFY(s.session->saveSearch(s.path(QStringLiteral("saved.marvek-search"))));
    QCOMPARE(modified.takeLast(), QVariantList{false});

    // Emptied files: an undo or a redo that read them would find nothing.
    for (const QString& path : s.states) {
        QFile::resize(path, 0);
    }
    s.session->undo();
    const auto second = s.candidates();
    QVERIFY(second.size() > third.size());
    QCOMPARE(s.session->candidateModel()->rowCount(), static_cast<int>(second.size()));
    QCOMPARE(s.session->history().size(), 3);
    QCOMPARE(s.session->undoneHistory(), QStringList{QStringLiteral("3. state 3 → state 4: increased (undone)")});
    QCOMPARE(modified.takeLast(), QVariantList{true});
    // Going back to step 1 keeps the later ones for redo.
    s.session->undoTo(1);
    const auto first = s.candidates();
    QCOMPARE(s.session->undoneHistory().size(), 2);
    s.session->redoTo(3);
    QCOMPARE(s.candidates(), third);
    s.session->undoTo(1);

    // Undo to a step offers the earlier ones, the latest chosen; back to
    // the start.
    s.dialogs.choices.enqueue(0);
    s.session->chooseUndoStep();
    QCOMPARE(s.dialogs.offered, QStringList{QStringLiteral("Start: every offset")});
    QCOMPARE(s.session->search().Candidates(), nullptr);
    QCOMPARE(s.session->candidateModel()->rowCount(), 0);
    QVERIFY(s.session->search().Steps().empty());

    // Redo brings the steps back in their order, with their candidates.
    const std::vector<std::int64_t> expected[] = {first, second, third};
    for (const auto& candidates : expected) {
        QVERIFY(s.session->canRedo());
        s.session->redo();
        QCOMPARE(s.candidates(), candidates);
    }
    QVERIFY(!s.session->canRedo());
    QVERIFY(s.dialogs.messages.isEmpty());

    // Only a new step after going back drops the undone ones, and says so.
    s.session->undoTo(1);
    QSignalSpy status(s.session.get(), &SearchSession::statusChanged);
    s.step(Test::Differ, QString(), std::pair{0, 1});
    QVERIFY(!s.session->canRedo());
    QVERIFY2(status.last().at(0).toString().endsWith(QStringLiteral("(the 2 undone step(s) after it were dropped)")),
             qPrintable(status.last().at(0).toString()));
}

void SearchSessionTest::cancelLeavesTheCandidates()
{
    Hunt s;
    // Four chunks of a scan, so that a cancel at the first tick stops it.
    QByteArray one(4 << 20, '\1');
    QByteArray two = one;
    for (qsizetype i = 0; i < two.size(); i += 3) {
        two[i] = '\2';
    }
    QByteArray three = two;
    for (qsizetype i = 0; i < three.size(); i += 7) {
        three[i] = '\3';
    }
    for (const auto& [name, bytes] : {std::pair{"one", one}, std::pair{"two", two}, std::pair{"three", three}}) {
        s.states << s.path(QString::fromLatin1(name));
        writeFile(s.states.back(), bytes);
    }
    s.add({s.states[0], s.states[1]});
    s.step(Test::Differ);
    const auto before = s.session->search().Candidates();
    QCOMPARE(before->Count(), static_cast<std::size_t>((two.size() + 2) / 3));
    s.add({s.states[2]});

    // At the first tick the session, on its own thread, is told to cancel.
    QSignalSpy status(s.session.get(), &SearchSession::statusChanged);
    QSignalSpy busy(s.session.get(), &SearchSession::busyChanged);
    SearchSession* session = s.session.get();
    session->job()->setTickHook([session](std::int64_t k) {
        if (k == 1) {
            QMetaObject::invokeMethod(session, [session] { session->cancel(); }, Qt::BlockingQueuedConnection);
        }
    });
    QVERIFY(session->applyStep(Test::Differ));
    QVERIFY(session->busy());
    QVERIFY(waitIdle(*session));
    session->job()->setTickHook(nullptr);
    QCOMPARE(session->search().Candidates(), before);
    QCOMPARE(session->search().Steps().size(), std::size_t{1});
    QCOMPARE(status.last(), QVariantList{QStringLiteral("The step was cancelled; the candidates are as they were.")});
    QVERIFY(status.contains(QVariantList{QStringLiteral("Cancelling...")}));
    QCOMPARE(busy.first(), QVariantList{true});
    QCOMPARE(busy.last(), QVariantList{false});
    QCOMPARE(s.dialogs.messages, QStringList());

    // Closing in the middle of a step asks once, Save, Discard or Cancel;
    // Cancel keeps it running, Discard stops it and shows nothing.
    SearchJob* job = session->job();
    job->setTickHook([job](std::int64_t) {
        while (!job->cancelRequested()) {
            QThread::msleep(1);
        }
    });
    QVERIFY(session->applyStep(Test::Differ));
    QVERIFY(session->busy());
    QVERIFY(!session->closeSearch());
    QCOMPARE(s.dialogs.questions.back(), QStringLiteral("Unsaved Search: The states and steps of this search are not saved. "
                                                        "Save them before the window closes?"));
    QVERIFY(session->busy());
    s.dialogs.answers.enqueue(Answer::Discard);
    QVERIFY(session->closeSearch());
    QVERIFY(!session->busy());
    QCOMPARE(busy.last(), QVariantList{false});
    QCOMPARE(session->search().Candidates(), before);
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchSessionTest::settingsRunTheStepsAgain()
{
    Hunt s;
    s.hunt();
    // The same steps at width 1, made from the start, for comparison.
    Hunt fresh;
    fresh.states = s.states;
    fresh.add(s.states);
    for (int k = 0; k < 3; ++k) {
        const Test tests[] = {Test::Decreased, Test::DecreasedBy, Test::Increased};
        fresh.step(tests[k], QStringLiteral("5"), std::pair{k, k + 1});
    }
    // No question: the steps run again on the worker, with their progress.
    QSignalSpy progress(s.session.get(), &SearchSession::progressed);
    s.session->changeSettings(widthOf(1));
    QVERIFY(s.session->busy());
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.questions, QStringList());
    QCOMPARE(s.session->search().Type().Width, 1);
    QCOMPARE(s.session->search().Steps().size(), std::size_t{3});
    QCOMPARE(s.candidates(), fresh.candidates());
    QVERIFY(progress.size() > 1);
    QCOMPARE(progress.last(), QVariantList{255});

    // Cancelled: the settings and the steps are as they were.
    const auto kept = s.candidates();
    SearchSession* session = s.session.get();
    session->job()->setTickHook([session](std::int64_t) {
        QMetaObject::invokeMethod(session, [session] { session->cancel(); }, Qt::BlockingQueuedConnection);
    });
    QSignalSpy settingsShown(session, &SearchSession::settingsChanged);
    session->changeSettings(widthOf(2));
    QVERIFY(waitIdle(*session));
    session->job()->setTickHook(nullptr);
    QCOMPARE(session->search().Type().Width, 1);
    QCOMPARE(s.candidates(), kept);
    QVERIFY(settingsShown.size() >= 1);

    // The offset range, typed in hex and decimal; a bad one is refused. Half
    // typed, it waits for the other end.
    SearchSession::Settings ranged = widthOf(1);
    ranged.ranged = true;
    ranged.rangeStart = QStringLiteral("0x100");
    s.session->changeSettings(ranged);
    QVERIFY(!s.session->busy());
    QVERIFY(!s.session->search().HasRange());
    ranged.rangeEnd = QStringLiteral("0x5000");
    s.session->changeSettings(ranged);
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.session->search().RangeFirst(), 256);
    QCOMPARE(s.session->search().RangeLast(), 0x5000);
    for (const std::int64_t offset : s.candidates()) {
        QVERIFY(offset >= 256 && offset < 0x5000);
    }
    ranged.rangeEnd = QStringLiteral("10");
    s.session->changeSettings(ranged);
    QCOMPARE(s.session->search().RangeLast(), 0x5000);
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: The offset range must be")));
}

void SearchSessionTest::removingOrMovingAStateRunsItsStepsAgain()
{
    Hunt s;
    s.hunt();
    const auto three = s.session->search().Steps().size();
    QCOMPARE(three, std::size_t{3});
    // No: nothing changes.
    s.session->removeState(1);
    QVERIFY(s.dialogs.questions.back().startsWith(
        QStringLiteral("Remove a State: 2 step(s) compare state 2. Removing it drops them and runs the 1 other steps again.")));
    QCOMPARE(s.session->search().StateCount(), std::size_t{4});
    // Moving a state that steps compare asks too.
    QVERIFY(!s.session->moveState(3, 2));
    QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Move a State: Steps compare the states by their places")));
    QCOMPARE(s.session->search().StateCount(), std::size_t{4});
    QCOMPARE(s.session->search().State(3).Name(), std::string("hp4.sav"));

    // Yes: the state goes, the step that does not compare it runs again.
    s.dialogs.answers.enqueue(Answer::Yes);
    s.session->removeState(1);
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.session->search().StateCount(), std::size_t{3});
    QCOMPARE(s.session->search().Steps().size(), std::size_t{1});
    QCOMPARE(s.session->history()[1].section(QStringLiteral(" — "), 0, 0), QStringLiteral("1. state 2 → state 3: increased"));
    Hunt fresh;
    fresh.add({s.states[2], s.states[3]});
    fresh.session->changeSettings(widthOf(2));
    fresh.step(Test::Increased);
    QCOMPARE(s.candidates(), fresh.candidates());

    // Moved: the step compares the states now in its places.
    s.dialogs.answers.enqueue(Answer::Yes);
    QVERIFY(s.session->moveState(2, 1));
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.session->search().State(1).Name(), std::string("hp4.sav"));
    QCOMPARE(s.session->history()[1].section(QStringLiteral(" — "), 0, 0), QStringLiteral("1. state 2 → state 3: increased"));
    Hunt moved;
    moved.add({s.states[3], s.states[2]});
    moved.session->changeSettings(widthOf(2));
    moved.step(Test::Increased);
    QCOMPARE(s.candidates(), moved.candidates());
}

void SearchSessionTest::theCountIsAlwaysThere()
{
    Hunt s;
    QCOMPARE(s.session->countText(), QStringLiteral("every offset is a candidate"));
    // 1,204 offsets go down, one of them again.
    QByteArray one(4096, '\x10');
    QByteArray two = one;
    QByteArray three = one;
    for (int k = 0; k < 1204; ++k) {
        two[k * 3] = '\x08';
        three[k * 3] = k == 600 ? '\x01' : '\x08';
    }
    for (const auto& bytes : {one, two, three}) {
        s.states << s.path(QStringLiteral("c%1").arg(s.states.size()));
        writeFile(s.states.back(), bytes);
    }
    s.add(s.states);
    s.step(Test::Decreased);
    QCOMPARE(s.session->countText(), QStringLiteral("1,204 candidates"));
    s.step(Test::Decreased);
    QCOMPARE(s.session->countText(), QStringLiteral("1 candidate"));
    QCOMPARE(s.candidates(), std::vector<std::int64_t>{1800});
    s.step(Test::Increased);
    QVERIFY(s.session->noCandidateLeft());
    QCOMPARE(s.session->countText(), QStringLiteral("no candidate left — step undone? [Undo]"));
    QCOMPARE(s.session->candidateModel()->rowCount(), 0);
    // A step over no candidate needs no job.
    QVERIFY(s.session->applyStep(Test::Differ));
    QVERIFY(!s.session->busy());
    QCOMPARE(s.session->search().Steps().size(), std::size_t{4});
    s.session->undo();
    s.session->undo();
    QCOMPARE(s.session->countText(), QStringLiteral("1 candidate"));
}

void SearchSessionTest::statesAreReadOnTheWorker()
{
    // Two zstd bombs: the session returns at once, busy, and a cancel ends
    // the reading with nothing added.
    Hunt s;
    for (int k = 0; k < 2; ++k) {
        s.states << s.path(QStringLiteral("bomb%1.zst").arg(k));
        QVERIFY(std::system(("head -c 1500M /dev/zero | zstd -q -1 -o '" + s.states.back() + "'").toLocal8Bit().constData()) == 0);
    }
    QSignalSpy busy(s.session.get(), &SearchSession::busyChanged);
    s.session->addStates(s.states);
    QVERIFY(s.session->busy());
    QCOMPARE(busy.last(), QVariantList{true});
    s.session->cancel();
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.session->search().StateCount(), std::size_t{0});
    QCOMPARE(s.dialogs.messages, QStringList());

    // The same when a saved search is opened; and a state kept past the
    // memory budget lives in an unlinked cache file.
    FakeUserDialogs dialogs;
    auto store = std::make_shared<marvek::SnapshotStore>(0, s.path(QStringLiteral("cache")).toStdString());
    SearchSession small(dialogs, store);
    const QString state = s.path(QStringLiteral("small.sav"));
    writeFile(state, huntStates()[0]);
    small.addStates({state});
    QVERIFY(waitIdle(small));
    QCOMPARE(small.search().StateCount(), std::size_t{1});
    QVERIFY(!small.search().State(0).Content().InMemory());
    QCOMPARE(QDir(s.path(QStringLiteral("cache"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void SearchSessionTest::sizesAreSaidInTheStatusLine()
{
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    SearchSession session(dialogs);
    QSignalSpy status(&session, &SearchSession::statusChanged);
    const QString a = folder.filePath(QStringLiteral("a.sav"));
    const QString b = folder.filePath(QStringLiteral("b.sav"));
    writeFile(a, QByteArray(100, '\x05'));
    writeFile(b, QByteArray(80, '\x04'));
    session.addStates({a, b, a});
    QVERIFY(waitIdle(session));
    // Said once, in the status line, by the files' names; no box to close.
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(status.back().at(0).toString(),
             QStringLiteral("3 state(s) added. State 2 (b.sav) holds 80 bytes, state 1 (a.sav) 100: steps between "
                            "them compare the first 80. 1 more state(s) differ in size from the one before: see the "
                            "warnings of their rows. State 3 (a.sav) holds the same bytes as state 1."));
    // The rows that warn say what of.
    QCOMPARE(session.stateRow(0).warning, QString());
    QCOMPARE(session.stateRow(1).warning,
             QStringLiteral("Its size differs from state 1 (100 bytes): the steps between them compare the bytes both hold."));
    QVERIFY(session.stateRow(2).warning.startsWith(QStringLiteral("It holds the same bytes as state 1")));
    // Each step between them says it in its line, not in a box.
    QVERIFY(session.applyStep(Test::Decreased));
    QVERIFY(waitIdle(session));
    QCOMPARE(session.search().Steps().size(), std::size_t{1});
    QCOMPARE(dialogs.messages, QStringList());
    QVERIFY2(status.back().at(0).toString().endsWith(
                 QStringLiteral("; states 1 and 2 differ in size: the first 80 bytes were compared")),
             qPrintable(status.back().at(0).toString()));
}

void SearchSessionTest::oneRegionIsALimitToo()
{
    // Two FCEUX states whose one region is the CPU's RAM: a byte changed in
    // it and one outside every region.
    Hunt s;
    const QString a = QStringLiteral(MARVEK_EMULATOR_DATA "/probe-nes-raw.fcs");
    const QString b = s.path(QStringLiteral("b.fcs"));
    s.add({a});
    QVERIFY(s.session->layout().has_value());
    const auto ram = s.session->layout()->Select("RAM");
    QVERIFY(ram.Valid());
    const auto inRam = static_cast<qsizetype>(ram.Ranges().front().Start + 0x10);
    const auto header = static_cast<qsizetype>(QFileInfo(a).size() - s.session->search().State(0).Size());
    const auto outside = static_cast<qsizetype>(s.session->search().State(0).Size() - 40);
    QVERIFY(std::uint64_t(outside) >= ram.Ranges().front().End);
    QByteArray bytes = readFile(a);
    bytes[header + inRam] = static_cast<char>(bytes[header + inRam] ^ 0x5A);
    bytes[header + outside] = static_cast<char>(bytes[header + outside] ^ 0x5A);
    writeFile(b, bytes);
    s.add({b});
    // Choosing the layout's only region limits the search to it.
    s.session->chooseRegions({QStringLiteral("RAM")});
    QCOMPARE(s.session->regions(), QStringList{QStringLiteral("RAM")});
    QCOMPARE(s.session->countText(), QStringLiteral("2,048 candidates in RAM"));
    s.step(Test::Differ);
    QCOMPARE(s.candidates(), std::vector<std::int64_t>{inRam});
    const QString report = s.path(QStringLiteral("ram.txt"));
    QCOMPARE(scan({QStringLiteral("--region"), QStringLiteral("RAM"), QStringLiteral("--difference"), a, b, report}), 0);
    QCOMPARE(s.candidates(), reportOffsets(report));
    // Only "all regions" keeps the offsets in none.
    s.session->chooseRegions({});
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.session->regions(), QStringList());
    QCOMPARE(s.candidates(), (std::vector<std::int64_t>{inRam, outside}));
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchSessionTest::bytesAroundACandidate()
{
    Hunt s;
    QByteArray base(256, '\x11');
    QList<QByteArray> bytes = {base, base, base};
    put16(bytes[0], 0x40, 50);
    put16(bytes[1], 0x40, 45);
    put16(bytes[2], 0x40, 40);
    bytes[1][0x48] = '\x22';  // differs outside the candidate's window
    for (int k = 0; k < 3; ++k) {
        s.states << s.path(QStringLiteral("s%1").arg(k));
        writeFile(s.states.back(), bytes[k]);
    }
    s.session->changeSettings(widthOf(2));
    s.add(s.states);
    s.step(Test::Decreased, QString(), std::pair{0, 2});
    QCOMPARE(s.candidates(), (std::vector<std::int64_t>{0x3F, 0x40}));

    const marvek::ByteNeighbourhood shown = s.session->bytesAround(1);
    QCOMPARE(shown.Offset(), 0x40);
    QCOMPARE(shown.First(), 0x30);
    QCOMPARE(shown.Rows().size(), std::size_t{3});
    const int at = 0x40 - 0x30;
    QVERIFY(shown.Rows()[0][at].InWindow && shown.Rows()[0][at + 1].InWindow && !shown.Rows()[0][at + 2].InWindow);
    QVERIFY(shown.Rows()[1][at].ChangedFromPrevious && shown.Rows()[2][at].ChangedFromPrevious);
    QVERIFY(shown.Rows()[1][at + 8].ChangedFromPrevious && shown.Rows()[2][at + 8].ChangedFromPrevious);
    QVERIFY(!shown.Rows()[1][at + 1].Differs);
    QCOMPARE(s.session->stateTitles(),
             (QStringList{QStringLiteral("State 1: s0"), QStringLiteral("State 2: s1"), QStringLiteral("State 3: s2")}));
}

void SearchSessionTest::copySortAndFilter()
{
    Hunt s;
    s.hunt();
    CandidateTableModel* model = s.session->candidateModel();
    const int rows = model->rowCount();
    QVERIFY(rows >= 2);

    // Overlapping ranges copy each row once, under the column titles.
    const auto text = s.session->copyRows({{1, rows - 1}, {0, 1}});
    QVERIFY(text);
    const QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows + 1);
    QCOMPARE(lines[0], QStringLiteral("Offset (hex)\tOffset\t1: hp1.sav\t2: hp2.sav\t3: hp3.sav\t4: hp4.sav\tDifference 3 → 4"));
    QVERIFY(lines.contains(QStringLiteral("0x00001230\t4656\t50\t45\t40\t80\t+40")));
    QVERIFY(lines.contains(QStringLiteral("0x00004000\t16384\t60\t45\t40\t90\t+50")));
    QSignalSpy status(s.session.get(), &SearchSession::statusChanged);
    QVERIFY(!s.session->copyRows({}));
    QCOMPARE(status.last(), QVariantList{QStringLiteral("Select the rows to copy first.")});

    // By the value in state 4, as a click on its header asks.
    QSignalSpy order(s.session.get(), &SearchSession::orderChanged);
    const int column = model->firstStateColumn() + 3;
    s.session->sortBy(column, Qt::DescendingOrder);
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(order.last(), QVariantList{true});
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);
    for (int row = 1; row < rows; ++row) {
        QVERIFY(model->valueAt(row - 1, 3) >= model->valueAt(row, 3));
    }

    // The filter finds a value in any state, or an offset; the order stays.
    QVERIFY(s.session->filter(QStringLiteral("90")));
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x4000);
    QVERIFY(s.session->filter(QStringLiteral(" 0x1230 ")));
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x1230);
    // A text that is no number says why and shows every candidate, never
    // the old filter.
    QVERIFY(!s.session->filter(QStringLiteral("x12")));
    QVERIFY(waitIdle(*s.session));
    QVERIFY(status.contains(QVariantList{QStringLiteral("\"x12\" is not a number: type an offset or a value, in decimal or "
                                                        "with 0x in hex; all the candidates are shown")}));
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);

    // A column that cannot be sorted leaves the order, and says so.
    order.clear();
    s.session->sortBy(model->columnCount(), Qt::AscendingOrder);
    QCOMPARE(order.size(), 1);
    QCOMPARE(order.last(), QVariantList{false});
    QVERIFY(!s.session->busy());
}

void SearchSessionTest::zipMembersAreChosen()
{
    // Two archives that each hold two states: the list is shown for the
    // first, the member chosen serves the second, and a saved search keeps
    // it. Declining the list adds nothing and is no fault.
    Hunt s;
    writeFile(s.path(QStringLiteral("ram.bin")), QByteArray("\x32\x00\x07\x09", 4));
    writeFile(s.path(QStringLiteral("other.bin")), QByteArray("\x2d\x00\x07\x08", 4));
    const QString folder = s.path(QString());
    QVERIFY(std::system(("cd '" + folder + "' && zip -q first.zip ram.bin other.bin && cp other.bin ram.bin && "
                         "zip -q second.zip ram.bin other.bin").toLocal8Bit().constData()) == 0);

    const QString first = s.path(QStringLiteral("first.zip"));
    s.dialogs.choices.enqueue(0);
    s.session->addStates({first, s.path(QStringLiteral("second.zip"))});
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(s.dialogs.lists,
             QStringList{QStringLiteral("Choose a member: \"%1\" is a zip archive with several members. Search which one?: "
                                        "ram.bin (4 bytes)|other.bin (4 bytes)")
                             .arg(first)});
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    QCOMPARE(s.session->search().State(1).ReadAs(), std::string("zip member ram.bin (stored)"));

    const QString saved = s.path(QStringLiteral("zip.marvek-search"));
    QVERIFY(s.session->saveSearch(saved));
    Hunt again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->search().State(0).Member(), std::string("ram.bin"));

    s.session->addStates({first});
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.lists.size(), 2);
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    QCOMPARE(s.dialogs.messages.size(), 1);
    QCOMPARE(s.dialogs.messages[0], QStringLiteral("Error: The state \"%1\" was not added: no member was chosen +error").arg(first));
}

void SearchSessionTest::faultsAreMessages()
{
    Hunt s;
    s.hunt(1);
    const QByteArray inputs = digest(s.states);
    const std::vector<std::int64_t> kept = s.candidates();
    auto unchanged = [&] {
        QCOMPARE(s.candidates(), kept);
        QCOMPARE(s.session->history().size(), 2);
    };

    // States that cannot be read are not added.
    const QString missing = s.path(QStringLiteral("missing.sav"));
    s.add({missing, s.folder.path()});
    QCOMPARE(s.dialogs.messages.size(), 1);
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: The state \"%1\" cannot be read: No such file or directory\nThe state \"%2\" cannot be read: Is a "
                            "directory +error")
                 .arg(missing, s.folder.path()));
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    unchanged();
    // Nor is a PNG state cut inside its state chunk.
    const QString cut = s.path(QStringLiteral("cut.png"));
    writeFile(cut, readFile(realHuntFolder() + QStringLiteral("/hunt-1.png")).left(1000));
    s.add({cut});
    QCOMPARE(s.dialogs.messages.size(), 2);
    QVERIFY2(s.dialogs.messages.back().contains(
                 QStringLiteral("\"%1\" cannot be decoded: the PNG is cut short: the file ends inside its gbAs chunk "
                                "at offset 496").arg(cut)),
             qPrintable(s.dialogs.messages.back()));
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    unchanged();

    // A step without its number.
    QVERIFY(!s.session->applyStep(Test::Values, QStringLiteral("0x")));
    QCOMPARE(s.dialogs.messages.back(), QStringLiteral("Error: Type the value V of the step, in decimal or with 0x in hex +error"));
    QVERIFY(!s.session->applyStep(Test::IncreasedBy, QStringLiteral("+5")));
    QCOMPARE(s.dialogs.messages.back(), QStringLiteral("Error: Type the amount N of the step, in decimal or with 0x in hex +error"));
    QVERIFY(!s.session->applyStep(Test::Values, QStringLiteral("4"), QStringLiteral("?"), true));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: Type the value the earlier state holds, in decimal or with 0x in hex +error"));
    unchanged();

    // A report that does not parse.
    const QString bad = s.path(QStringLiteral("bad.txt"));
    writeFile(bad, "\"# Offset File1 File2\"\r\n1,16,0,0\r\n2,oops\r\n");
    s.dialogs.names.enqueue(bad);
    s.dialogs.answers.enqueue(Answer::Yes);  // drop the step: the report is read only after the question
    s.session->chooseStartReport();
    QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Start Again: Starting from a report drops the 1 step(s)")));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: The earlier report \"%1\" line 3 does not parse: the offset is not a whole number +error").arg(bad));
    unchanged();
    QCOMPARE(s.session->search().StartOffsets(), nullptr);

    // Export into a folder that is not there.
    const QString nowhere = s.path(QStringLiteral("none/r.txt"));
    s.dialogs.names.enqueue(nowhere);
    s.session->chooseExport();
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: Cannot create the output file \"%1\": No such file or directory +error").arg(nowhere));
    unchanged();

    // A state that another program rewrote after it was added: the state
    // keeps what it read, the step runs on it.
    QTest::qWait(20);
    writeFile(s.states[1], huntStates()[3]);
    s.step(Test::Differ, QString(), std::pair{0, 1});
    QCOMPARE(s.session->search().Steps().size(), std::size_t{2});
    QVERIFY(s.session->stateRow(1).status.contains(QStringLiteral("kept")));
    writeFile(s.states[1], huntStates()[1]);
    QCOMPARE(digest(s.states), inputs);
}

void SearchSessionTest::dialogsOpenWhereTheLastStateWas()
{
    Hunt s;
    QTemporaryDir other;
    const QString state = other.filePath(QStringLiteral("one.sav"));
    writeFile(state, huntStates()[0]);
    s.add({state});
    QCOMPARE(s.session->lastFolder(), other.path());
    s.session->chooseStates();
    s.dialogs.answers.enqueue(Answer::Yes);  // open another search over the unsaved one
    s.session->chooseOpenSearch();
    s.session->chooseSaveSearch();
    s.session->chooseWatchFile();
    s.session->chooseStartReport();
    const QList<FileRequest>& requests = s.dialogs.requests;
    QCOMPARE(requests.size(), 6);
    QCOMPARE(requests[1].suggested, other.path() + QLatin1Char('/'));
    QCOMPARE(requests[2].suggested, other.path() + QLatin1Char('/'));
    QCOMPARE(requests[2].filter, QStringLiteral("Searches (*.marvek-search);;All Files (*)"));
    QCOMPARE(requests[3].suggested, other.filePath(QStringLiteral("search.marvek-search")));
    QCOMPARE(requests[4].suggested, other.path() + QLatin1Char('/'));
    QCOMPARE(requests[5].suggested, other.path() + QLatin1Char('/'));
}

QTEST_GUILESS_MAIN(SearchSessionTest)
#include "search_session_test.moc"
