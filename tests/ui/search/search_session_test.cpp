// The search session without its window: a hunt over four states against
// marvek-scan, undo and redo, cancel, the value type, the bytes around a
// candidate, copy, sort and filter, saving and opening again, zip members,
// and every fault.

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

#include <algorithm>
#include <cstdlib>
#include <memory>

using Test = marvek::MatchRule::Test;
using Answer = UserDialogs::Answer;

namespace {

std::vector<std::int64_t> reportOffsets(const QString& path)
{
    std::vector<std::int64_t> offsets;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        if (fields.size() >= 2) {
            offsets.push_back(fields[1].toLongLong());
        }
    }
    return offsets;
}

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
    }

    void step(Test test, const QString& operand = QString(), bool againstFirst = false)
    {
        QVERIFY(session->applyStep(test, operand, againstFirst));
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

int scan(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(MARVEK_SCAN_PATH), args);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    return process.exitCode();
}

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
    void undoAndRedoReadNothing();
    void cancelLeavesTheCandidates();
    void valueTypeChangeAsksFirst();
    void bytesAroundACandidate();
    void copySortAndFilter();
    void saveAndOpenAgain();
    void zipMembersAreChosen();
    void faultsAreMessages();
    void damagedSearchFilesAreRefused();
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

    // Against the first state.
    s.step(Test::Differ, QString(), true);
    const QString r4 = s.path(QStringLiteral("r4.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r3, QStringLiteral("--difference"),
                   s.states[0], s.states[3], r4}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r4));
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x1230) != s.candidates().end());
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x4000) != s.candidates().end());
    const QStringList history = s.session->history();
    QCOMPARE(history.size(), 5);
    QCOMPARE(history[4], QStringLiteral("4. State 4 against state 1: changed: %1 left").arg(s.candidates().size()));
    QCOMPARE(s.session->candidateModel()->rowCount(), static_cast<int>(s.candidates().size()));

    // The export is the report of the same offsets over all four states,
    // named in a save dialog, which asks before it replaces a file.
    const QString all = s.path(QStringLiteral("all.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r4, QStringLiteral("--values"),
                   QStringLiteral("*,*,*,*"), s.states[0], s.states[1], s.states[2], s.states[3], all}),
             0);
    const QString exported = s.path(QStringLiteral("exported.txt"));
    s.dialogs.names.enqueue(exported);
    s.session->chooseExport();
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(s.dialogs.requests.back().mode, FileRequest::Mode::SaveFile);
    QCOMPARE(s.dialogs.requests.back().suggested, QStringLiteral("candidates.txt"));
    QCOMPARE(readFile(exported), readFile(all));
}

void SearchSessionTest::undoAndRedoReadNothing()
{
    Hunt s;
    s.hunt();
    QCOMPARE(s.session->search().Steps().size(), std::size_t{3});
    const auto first = *s.session->search().Steps()[0].Candidates;
    const auto second = *s.session->search().Steps()[1].Candidates;
    const auto third = s.candidates();
    QSignalSpy modified(s.session.get(), &SearchSession::modifiedChanged);
    QVERIFY(s.session->saveSearch(s.path(QStringLiteral("saved.marvek-search"))));
    QCOMPARE(modified.takeLast(), QVariantList{false});

    // Emptied states: an undo or a redo that read them would find nothing.
    for (const QString& path : s.states) {
        QFile::resize(path, 0);
    }
    s.session->undo();
    QCOMPARE(s.candidates(), second);
    QCOMPARE(s.session->candidateModel()->rowCount(), static_cast<int>(second.size()));
    QCOMPARE(s.session->history().size(), 3);
    QCOMPARE(modified.takeLast(), QVariantList{true});
    s.session->undoTo(1);
    QCOMPARE(s.candidates(), first);
    QVERIFY(s.session->isModified());

    // Undo to a step offers the earlier ones, the latest chosen; back to
    // the start.
    s.dialogs.choices.enqueue(0);
    s.session->chooseUndoStep();
    QCOMPARE(s.dialogs.offered, QStringList{QStringLiteral("Start: every offset")});
    QCOMPARE(s.dialogs.selected.back(), 0);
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
    QCOMPARE(s.session->history()[3], QStringLiteral("3. State 4 against state 3: increased: %1 left").arg(third.size()));
    QCOMPARE(s.session->candidateModel()->rowCount(), static_cast<int>(third.size()));
    QVERIFY(s.dialogs.messages.isEmpty());

    // A change of what the steps read ends redo.
    s.session->undo();
    QVERIFY(s.session->canRedo());
    s.dialogs.answers.enqueue(Answer::Yes);
    s.session->changeSettings(widthOf(1));
    QVERIFY(!s.session->canRedo());
    s.session->redo();
    QVERIFY(s.session->search().Steps().empty());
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
    QCOMPARE(before->size(), static_cast<std::size_t>((two.size() + 2) / 3));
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
    QVERIFY(session->applyStep(Test::Differ, QString(), false));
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

    // Closing in the middle of a step stops it and shows nothing. The step
    // is held at its first tick until the close has raised the cancel.
    SearchJob* job = session->job();
    job->setTickHook([job](std::int64_t) {
        while (!job->cancelRequested()) {
            QThread::msleep(1);
        }
    });
    QVERIFY(session->applyStep(Test::Differ, QString(), false));
    QVERIFY(session->busy());
    s.dialogs.answers.enqueue(Answer::Yes);
    QVERIFY(session->closeSearch());
    QCOMPARE(s.dialogs.questions.back(),
             QStringLiteral("Unsaved Search: The steps of this search are not saved. Close the window anyway?"));
    QVERIFY(!session->busy());
    QCOMPARE(busy.last(), QVariantList{false});
    QCOMPARE(session->search().Candidates(), before);
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchSessionTest::valueTypeChangeAsksFirst()
{
    Hunt s;
    s.hunt(1);
    const std::vector<std::int64_t> kept = s.candidates();
    QSignalSpy settingsShown(s.session.get(), &SearchSession::settingsChanged);
    // No: the steps stay and the controls are told to show the type again.
    SearchSession::Settings signedType = widthOf(2);
    signedType.type.Signed = true;
    s.session->changeSettings(signedType);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(s.dialogs.questions[0].startsWith(QStringLiteral("Start Again: Changing the value type")));
    QCOMPARE(settingsShown.size(), 1);
    QVERIFY(!s.session->search().Type().Signed);
    QCOMPARE(s.candidates(), kept);
    // Yes: the search starts again with the new type.
    s.dialogs.answers.enqueue(Answer::Yes);
    s.session->changeSettings(widthOf(4));
    QCOMPARE(s.session->search().Type().Width, 4);
    QVERIFY(s.session->search().Steps().empty());
    QCOMPARE(s.session->history().size(), 1);
    // The offset range, typed in hex and decimal; a bad one is refused. Half
    // typed, it waits for the other end.
    SearchSession::Settings ranged = widthOf(4);
    ranged.ranged = true;
    ranged.rangeStart = QStringLiteral("0x100");
    s.session->changeSettings(ranged);
    QVERIFY(!s.session->search().HasRange());
    ranged.rangeEnd = QStringLiteral("4096");
    s.session->changeSettings(ranged);
    QCOMPARE(s.session->search().RangeFirst(), 256);
    QCOMPARE(s.session->search().RangeLast(), 4096);
    const qsizetype shown = settingsShown.size();
    ranged.rangeEnd = QStringLiteral("10");
    s.session->changeSettings(ranged);
    QCOMPARE(s.session->search().RangeLast(), 4096);
    QCOMPARE(settingsShown.size(), shown + 1);
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: The offset range must be")));
    QVERIFY(s.dialogs.messages.back().endsWith(QStringLiteral(" +error")));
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
    s.step(Test::Decreased);
    // The window at 0x3F ends in the value's low byte, 0x47 and 0x48 hold
    // the byte at 0x48 that fell from 0x22 to 0x11.
    QCOMPARE(s.candidates(), (std::vector<std::int64_t>{0x3F, 0x40, 0x47, 0x48}));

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
    QCOMPARE(lines[0], QStringLiteral("Offset (hex)\tOffset\t1: hp1.sav\t2: hp2.sav\t3: hp3.sav\t4: hp4.sav\tDifference"));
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
    QVERIFY(model->order().Descending);
    for (int row = 1; row < rows; ++row) {
        QVERIFY(model->valueAt(row - 1, 3) >= model->valueAt(row, 3));
    }

    // The filter finds a value in any state, or an offset; the order stays.
    s.session->filter(QStringLiteral("90"));
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x4000);
    s.session->filter(QStringLiteral(" 0x1230 "));
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x1230);
    s.session->filter(QStringLiteral("x12"));
    QCOMPARE(status.last(),
             QVariantList{QStringLiteral("\"x12\" is not a number: type an offset or a value, in decimal or with 0x in hex")});
    QCOMPARE(model->rowCount(), 1);
    s.session->filter(QString());
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);

    // A column that cannot be sorted leaves the order, and says so.
    order.clear();
    s.session->sortBy(model->columnCount(), Qt::AscendingOrder);
    QCOMPARE(order.size(), 1);
    QCOMPARE(order.last(), QVariantList{false});
    QVERIFY(!s.session->busy());
}

void SearchSessionTest::saveAndOpenAgain()
{
    Hunt s;
    s.hunt();
    const std::vector<std::int64_t> candidates = s.candidates();
    const QStringList history = s.session->history();
    const QString saved = s.path(QStringLiteral("hunt.marvek-search"));
    QSignalSpy path(s.session.get(), &SearchSession::pathChanged);
    s.dialogs.names.enqueue(saved);
    QVERIFY(s.session->chooseSaveSearch());
    QCOMPARE(s.dialogs.requests.back().mode, FileRequest::Mode::SaveFile);
    QCOMPARE(s.dialogs.requests.back().suggested, QStringLiteral("search.marvek-search"));
    QVERIFY(!s.session->isModified());
    QCOMPARE(s.session->searchPath(), saved);
    QCOMPARE(path.last(), QVariantList{saved});
    const QJsonObject root = QJsonDocument::fromJson(readFile(saved)).object();
    QCOMPARE(root.value(QStringLiteral("format")).toString(), QStringLiteral("marvek-win-search"));
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);

    // A state cannot be saved over.
    QVERIFY(!s.session->saveSearch(s.states[1]));
    QVERIFY(s.dialogs.messages.back().contains(QStringLiteral("is state 2 of the search")));
    QCOMPARE(readFile(s.states[1]), huntStates()[1]);

    Hunt again;
    again.dialogs.names.enqueue(saved);
    again.session->chooseOpenSearch();
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.candidates(), candidates);
    QCOMPARE(again.session->history(), history);
    QCOMPARE(again.session->search().Type().Width, 2);
    QCOMPARE(again.session->searchPath(), saved);
    QVERIFY(!again.session->isModified());

    // A state gone since: it is marked, and the steps from the first that
    // reads it are not run again.
    QFile::remove(s.states[2]);
    Hunt third;
    third.session->openSearch(saved);
    QVERIFY(waitIdle(*third.session));
    QCOMPARE(third.session->search().StateCount(), std::size_t{4});
    QCOMPARE(third.session->search().Steps().size(), std::size_t{1});
    const SearchSession::StateRow gone = third.session->stateRow(2);
    QCOMPARE(gone.status, QStringLiteral("cannot be read: No such file or directory"));
    QVERIFY(!gone.readable);
    QCOMPARE(third.session->stateRow(1).status, QStringLiteral("ready"));
    QCOMPARE(third.dialogs.messages.size(), 1);
    const QString text = third.dialogs.messages[0];
    QVERIFY2(text.contains(QStringLiteral("The state \"%1\" cannot be read: No such file or directory").arg(s.states[2])), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Step 2 and the steps after it were not run again.")), qPrintable(text));
    QVERIFY(third.session->isModified());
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
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(s.dialogs.lists,
             QStringList{QStringLiteral("Choose a member: \"%1\" is a zip archive with several members. Search which one?: "
                                        "ram.bin (4 bytes)|other.bin (4 bytes)")
                             .arg(first)});
    QVERIFY(s.dialogs.choices.isEmpty());
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    QCOMPARE(s.session->search().State(1).ReadAs(), std::string("zip member ram.bin (stored)"));

    const QString saved = s.path(QStringLiteral("zip.marvek-search"));
    QVERIFY(s.session->saveSearch(saved));
    Hunt again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->search().State(0).Member(), std::string("ram.bin"));
    QVERIFY(again.session->search().State(0).Readable());

    s.session->addStates({first});
    QCOMPARE(s.dialogs.lists.size(), 2);
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    QCOMPARE(s.dialogs.messages, QStringList());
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

    // A step without its operand.
    QVERIFY(!s.session->applyStep(Test::Values, QStringLiteral("0x"), false));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: Type the value V that the last state holds, in decimal or with 0x in hex +error"));
    QVERIFY(!s.session->applyStep(Test::IncreasedBy, QStringLiteral("+5"), false));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: Type the amount N of the step, in decimal or with 0x in hex +error"));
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

    // Export to a full disk.
    s.dialogs.names.enqueue(QStringLiteral("/dev/full"));
    s.session->chooseExport();
    QVERIFY(waitIdle(*s.session));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: Cannot write the output file \"/dev/full\": No space left on device +error"));
    unchanged();

    // A state that another program rewrote: the step fails and names it,
    // the state is marked, the candidates stay.
    s.add({s.path(QStringLiteral("hp3.sav"))});
    const QString rewritten = s.states[2];
    QTest::qWait(20);  // a later modification time
    writeFile(rewritten, huntStates()[3]);
    s.step(Test::Differ);
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: State 3 \"%1\" was changed by another program after it was added; add it again as a new "
                            "state +error")
                 .arg(rewritten));
    QCOMPARE(s.session->stateRow(2).status,
             QStringLiteral("was changed by another program after it was added; add it again as a new state"));
    unchanged();
    writeFile(rewritten, huntStates()[2]);
    QCOMPARE(digest(s.states), inputs);

    // Removing a state that steps read asks first.
    s.session->removeState(0);
    QCOMPARE(s.session->search().StateCount(), std::size_t{3});
    QVERIFY(s.dialogs.questions.back().contains(QStringLiteral("Removing it undoes 1 step(s), from step 1 on")));
    s.dialogs.answers.enqueue(Answer::Yes);
    s.session->removeState(0);
    QCOMPARE(s.session->search().StateCount(), std::size_t{2});
    QVERIFY(s.session->search().Steps().empty());
}

void SearchSessionTest::damagedSearchFilesAreRefused()
{
    Hunt s;
    s.hunt(1);
    const std::vector<std::int64_t> kept = s.candidates();
    const QString good = s.path(QStringLiteral("good.marvek-search"));
    QVERIFY(s.session->saveSearch(good));
    const QByteArray text = readFile(good);
    struct Case {
        QByteArray bytes;
        QString message;  // after the file's name
    };
    QByteArray newer = text;
    newer.replace("\"version\": 1", "\"version\": 7");
    QByteArray noWidth = text;
    noWidth.replace("\"width\": 2", "\"width\": 9");
    const QList<Case> cases = {
        {text.left(text.size() / 2), QStringLiteral("\" is not a search saved by this program, or it is damaged: ")},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("\" is not a search saved by this program, or it is damaged: ")},
        {QByteArray("{\"format\": \"something-else\", \"version\": 1}"), QStringLiteral("\" is not a search saved by this program")},
        {QByteArray("[1, 2, 3]"), QStringLiteral("\" is not a search saved by this program")},
        {newer, QStringLiteral("\" was saved by a newer version of this program (layout 7); this one reads layout 1")},
        {noWidth, QStringLiteral("\" is damaged: the value width must be 1 to 4 bytes")},
    };
    for (const Case& c : cases) {
        const QString path = s.path(QStringLiteral("case.marvek-search"));
        writeFile(path, c.bytes);
        s.dialogs.names.enqueue(path);
        s.session->chooseOpenSearch();
        QVERIFY(s.dialogs.messages.size() >= 1);
        QVERIFY2(s.dialogs.messages.back().contains(QLatin1String("\"") + path + c.message), qPrintable(s.dialogs.messages.back()));
        QCOMPARE(s.candidates(), kept);
        QCOMPARE(s.session->search().StateCount(), std::size_t{2});
        QCOMPARE(s.session->searchPath(), good);
    }
}

QTEST_MAIN(SearchSessionTest)
#include "search_session_test.moc"
