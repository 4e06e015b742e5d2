// How the session takes states in, said as the user sees it: every signal,
// status line and message in the order they come, for states added (sizes
// that differ, bytes held twice, a file that cannot be read, a cancel), the
// watched slot's writes (cut short, whole, written again the same) and a
// saved search opened (whole, with faults, cancelled while its states are
// read or while its steps run again).

#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "layout/layout_table.h"
#include "search_job.h"
#include "search_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using Test = marvek::MatchRule::Test;

namespace {

// Dialogs whose messages join the transcript where they are shown.
class RecordingDialogs : public FakeUserDialogs {
public:
    explicit RecordingDialogs(std::function<void(const QString&)> record) : record(std::move(record)) {}

    void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override
    {
        FakeUserDialogs::message(parent, title, text, icon);
        record(QStringLiteral("message: ") + messages.back());
    }

private:
    std::function<void(const QString&)> record;
};

// A session whose signals are written down one a line, with the folder of
// its files shown as <dir>; a run of ticks one after the other is one line,
// "ticks 0-255". Ticks are left out unless asked for: how a big state's
// scan spreads them is the scan's business.
struct Recorded {
    QTemporaryDir folder;
    QStringList lines;
    bool ticks = false;
    RecordingDialogs dialogs{[this](const QString& line) { note(line); }};
    std::unique_ptr<SearchSession> session = std::make_unique<SearchSession>(dialogs);

    Recorded() { listen(); }

    QString path(const QString& name) const { return folder.filePath(name); }

    void note(QString line)
    {
        lines << line.replace(QDir(folder.path()).absolutePath(), QStringLiteral("<dir>"));
    }

    void noteTick(int tick)
    {
        static const QRegularExpression run(QStringLiteral("^ticks (\\d+)-(\\d+)$"));
        const QRegularExpressionMatch last = lines.isEmpty() ? QRegularExpressionMatch() : run.match(lines.back());
        if (last.hasMatch() && last.captured(2).toInt() + 1 == tick) {
            lines.back() = QStringLiteral("ticks %1-%2").arg(last.captured(1)).arg(tick);
        } else {
            lines << QStringLiteral("ticks %1-%1").arg(tick);
        }
    }

    void listen()
    {
        SearchSession* s = session.get();
        auto named = [this](const char* name) { return [this, name] { note(QString::fromLatin1(name)); }; };
        QObject::connect(s, &SearchSession::statusChanged, s, [this](const QString& text) { note("status: " + text); });
        QObject::connect(s, &SearchSession::busyChanged, s,
                         [this](bool busy) { note(busy ? QStringLiteral("busy") : QStringLiteral("idle")); });
        QObject::connect(s, &SearchSession::progressed, s, [this](int tick) {
            if (ticks) {
                noteTick(tick);
            }
        });
        QObject::connect(s, &SearchSession::modifiedChanged, s, [this](bool modified) {
            note(modified ? QStringLiteral("modified") : QStringLiteral("unmodified"));
        });
        QObject::connect(s, &SearchSession::pathChanged, s, [this](const QString& path) { note("path: " + path); });
        QObject::connect(s, &SearchSession::statesChanged, s, named("states"));
        QObject::connect(s, &SearchSession::settingsChanged, s, named("settings"));
        QObject::connect(s, &SearchSession::historyChanged, s, named("history"));
        QObject::connect(s, &SearchSession::candidatesChanged, s, named("candidates"));
        QObject::connect(s, &SearchSession::pairChanged, s, named("pair"));
        QObject::connect(s, &SearchSession::watchChanged, s, named("watch"));
        QObject::connect(s, &SearchSession::cancelling, s, named("cancelling"));
        QObject::connect(s, &SearchSession::orderChanged, s, named("order"));
    }

    // The lines written since the last call.
    QStringList take() { return std::exchange(lines, {}); }

    // Raises the cancel at the first tick of the job that begins with a
    // status line starting with `job`.
    void cancelAtFirstTickOf(const QString& job)
    {
        auto armed = std::make_shared<std::atomic<bool>>(false);
        QObject::connect(session.get(), &SearchSession::statusChanged, session.get(), [armed, job](const QString& text) {
            if (text.startsWith(job)) {
                armed->store(true);
            }
        });
        // A job's worker starts before its status line is said, so each
        // tick asks the session's thread, which has said it by the time it
        // answers: the job is cancelled at its first tick, however the
        // threads run.
        SearchSession* s = session.get();
        s->job()->setTickHook([s, armed](std::int64_t) {
            QMetaObject::invokeMethod(
                s,
                [s, armed] {
                    if (armed->exchange(false)) {
                        s->cancel();
                    }
                },
                Qt::BlockingQueuedConnection);
        });
    }
};

// `count` bytes that count up from `first`.
QByteArray counting(int count, char first)
{
    QByteArray bytes(count, '\0');
    for (int k = 0; k < count; ++k) {
        bytes[k] = static_cast<char>(first + k);
    }
    return bytes;
}

// Three states of 4 MiB, each step between them a scan of four chunks: a
// cancel at its first tick stops it.
QList<QByteArray> bigStates()
{
    QByteArray one(4 << 20, '\1');
    QByteArray two = one;
    for (qsizetype i = 0; i < two.size(); i += 3) {
        two[i] = '\2';
    }
    QByteArray three = two;
    for (qsizetype i = 0; i < three.size(); i += 7) {
        three[i] = '\3';
    }
    return {one, two, three};
}

// A saved search of `states`, written to their files in `session`'s
// folder, with a step between each state and the one before.
QString savedSearch(Recorded& r, const QList<QByteArray>& states)
{
    QStringList paths;
    for (int k = 0; k < states.size(); ++k) {
        paths << r.path(QStringLiteral("s%1.sav").arg(k + 1));
        writeFile(paths.back(), states[k]);
    }
    r.session->addStates(paths);
    if (!waitIdle(*r.session)) {
        return {};
    }
    for (int k = 1; k < states.size(); ++k) {
        r.session->applyStep(Test::Differ);
        if (!waitIdle(*r.session)) {
            return {};
        }
    }
    const QString saved = r.path(QStringLiteral("saved.marvek-search"));
    return r.session->saveSearch(saved) ? saved : QString();
}

// Rewrites the saved search's JSON through `change`.
void editSaved(const QString& path, const std::function<void(QJsonObject&)>& change)
{
    QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
    change(root);
    writeFile(path, QJsonDocument(root).toJson());
}

} // namespace

class StateAdderTest : public QObject {
    Q_OBJECT
private slots:
    void addedStatesAreSaidInOrder();
    void cancelledAddLeavesTheSearch();
    void watchedSlotWaitsForAWholeWrite();
    void savedSearchOpens();
    void savedSearchOpensWithFaults();
    void openingCancelled();
};

void StateAdderTest::addedStatesAreSaidInOrder()
{
    // Sizes that differ from the state before (the first said in full, the
    // others counted), bytes held twice, and a file that cannot be read.
    Recorded r;
    r.ticks = true;
    const QStringList names = {"a.sav", "b.sav", "c.sav", "missing.sav", "d.sav"};
    writeFile(r.path("a.sav"), counting(64, 'a'));
    writeFile(r.path("b.sav"), counting(80, 'b'));
    writeFile(r.path("c.sav"), counting(64, 'a'));
    writeFile(r.path("d.sav"), counting(96, 'd'));
    QStringList paths;
    for (const QString& name : names) {
        paths << r.path(name);
    }
    r.session->addStates(paths);
    QVERIFY(waitIdle(*r.session));
    QCOMPARE(r.take(), (QStringList{
                           "status: Reading 5 state(s)...",
                           "busy",
                           "ticks 0-255",
                           "idle",
                           "modified",
                           "states",
                           "settings",
                           "history",
                           "pair",
                           "candidates",
                           "status: 4 state(s) added. State 2 (b.sav) holds 80 bytes, state 1 (a.sav) 64: steps "
                           "between them compare the first 64. 2 more state(s) differ in size from the one before: "
                           "see the warnings of their rows. State 3 (c.sav) holds the same bytes as state 1.",
                           "status: The state \"<dir>/missing.sav\" cannot be read: No such file or directory",
                           "message: Error: The state \"<dir>/missing.sav\" cannot be read: No such file or "
                           "directory +error",
                       }));
    QCOMPARE(r.session->search().StateCount(), std::size_t{4});

    // One state: its name in the job's line.
    writeFile(r.path("e.sav"), counting(96, 'e'));
    r.session->addStates({r.path("e.sav")});
    QVERIFY(waitIdle(*r.session));
    QCOMPARE(r.take(), (QStringList{"status: Reading e.sav...", "busy", "ticks 0-255", "idle", "states",
                                    "settings", "history", "pair", "candidates", "status: 1 state(s) added"}));
}

void StateAdderTest::cancelledAddLeavesTheSearch()
{
    Recorded r;
    const QList<QByteArray> big = bigStates();
    writeFile(r.path("one"), big[0]);
    writeFile(r.path("two"), big[1]);
    r.cancelAtFirstTickOf(QStringLiteral("Reading"));
    r.session->addStates({r.path("one"), r.path("two")});
    QVERIFY(waitIdle(*r.session));
    QCOMPARE(r.take(), (QStringList{"status: Reading 2 state(s)...", "busy", "cancelling", "status: Cancelling...",
                                    "idle", "status: Adding the states was cancelled; the search is as it was."}));
    QCOMPARE(r.session->search().StateCount(), std::size_t{0});
    QVERIFY(!r.session->isModified());
}

void StateAdderTest::watchedSlotWaitsForAWholeWrite()
{
    Recorded r;
    const QString slot = r.path(QStringLiteral("slot.png"));
    writeFile(slot, realHuntState(1));
    r.session->setWatchStep(Test::Differ);
    r.session->watchFile(slot);
    QVERIFY(waitIdle(*r.session));
    QCOMPARE(r.take(), (QStringList{"watch", "watch", "status: Reading slot.png...", "busy", "idle", "modified",
                                    "states", "settings", "history", "pair", "candidates",
                                    "status: State 1 added from slot.png"}));

    // Polls until `done` holds; the lines, each said once.
    auto pollUntil = [&r](const std::function<bool()>& done) {
        for (int look = 0; look < 200 && !done(); ++look) {
            r.session->pollWatch();
            if (!waitIdle(*r.session)) {
                break;
            }
            QTest::qWait(10);
        }
        QStringList said;
        for (const QString& line : r.take()) {
            if (said.isEmpty() || said.back() != line) {
                said << line;
            }
        }
        return said;
    };
    // A write cut short is waited for, and no fault.
    QTest::qWait(20);
    writeFile(slot, realHuntState(2).left(1000));
    const QString waiting = QStringLiteral("status: Waiting for slot.png to be written in full: it cannot be decoded: the "
                                           "PNG is cut short: the file ends inside its gbAs chunk at offset 496");
    const QStringList cut = pollUntil([&r, &waiting] { return r.lines.contains(waiting); });
    QVERIFY2(cut.contains(waiting), qPrintable(cut.join('\n')));
    QCOMPARE(r.session->search().StateCount(), std::size_t{1});

    // The whole write is the second state, and the step chosen runs on it.
    writeFile(slot, realHuntState(2));
    const QStringList whole = pollUntil([&r] { return r.session->search().StateCount() == 2; });
    const qsizetype added = whole.indexOf(QStringLiteral("status: State 2 added from slot.png"));
    QVERIFY2(added > 0, qPrintable(whole.join('\n')));
    QCOMPARE(whole.mid(added - 6, 7), (QStringList{"idle", "states", "settings", "history", "pair", "candidates",
                                                   "status: State 2 added from slot.png"}));
    QVERIFY(waitIdle(*r.session));
    QCOMPARE(r.session->search().Steps().size(), std::size_t{1});
    const QStringList step = whole.mid(added + 1) + r.take();
    QCOMPARE(step.mid(0, 3), (QStringList{"status: Narrowing: state 1 → state 2: changed...", "busy", "idle"}));
    QVERIFY2(step.back().startsWith(QStringLiteral("status: state 1 → state 2: changed — ")), qPrintable(step.back()));

    // Written again with the same bytes: no state, no line of it.
    QTest::qWait(20);
    writeFile(slot, realHuntState(2));
    for (int look = 0; look < 5; ++look) {
        r.session->pollWatch();
        QVERIFY(waitIdle(*r.session));
        QTest::qWait(10);
    }
    QCOMPARE(r.session->search().StateCount(), std::size_t{2});
    for (const QString& line : r.take()) {
        QVERIFY2(!line.startsWith(QStringLiteral("status: State")) && !line.startsWith(QStringLiteral("message")),
                 qPrintable(line));
    }
    QCOMPARE(r.dialogs.messages, QStringList());
}

void StateAdderTest::savedSearchOpens()
{
    Recorded r;
    const QString saved = savedSearch(r, huntStates().mid(0, 3));
    QVERIFY(!saved.isEmpty());
    Recorded again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    const QString count = r.session->countText();
    QCOMPARE(again.take(), (QStringList{"status: Opening saved.marvek-search...", "busy", "idle",
                                        "path: " + saved, "states", "settings", "history", "pair", "candidates",
                                        "status: Running the 2 step(s) of the search again...", "busy", "idle",
                                        "states", "settings", "history", "pair", "candidates",
                                        "status: Opened saved.marvek-search: 2 step(s) run again; " + count}));
    QCOMPARE(candidatesOf(*again.session), candidatesOf(*r.session));
    QVERIFY(!again.session->isModified());
}

void StateAdderTest::savedSearchOpensWithFaults()
{
    // A state whose file is gone, so that the steps comparing it are not
    // run, and regions that states with no layout cannot take.
    {
        Recorded r;
        const QString saved = savedSearch(r, huntStates().mid(0, 3));
        QVERIFY(!saved.isEmpty());
        QVERIFY(QFile::remove(r.path("s2.sav")));
        editSaved(saved, [](QJsonObject& root) { root["regions"] = QJsonArray{"IWRAM"}; });
        Recorded again;
        again.session->openSearch(saved);
        QVERIFY(waitIdle(*again.session));
        const QStringList lines = again.take();
        QCOMPARE(lines.mid(0, 10), (QStringList{"status: Opening saved.marvek-search...", "busy", "idle",
                                                "path: " + saved, "states", "settings", "history", "pair",
                                                "candidates", "modified"}));
        QCOMPARE(lines.size(), 12);
        const QString faults = QStringLiteral(
            "The search \"%1\" was opened with faults:\n"
            "State 2 \"%2\" cannot be read: No such file or directory\n"
            "Its regions (IWRAM) were not taken: %3\n"
            "Step 1 and the steps after it were not run again: they compare a state that was not opened.")
                                   .arg(saved, r.path("s2.sav"),
                                        QString::fromStdString(marvek::LayoutTable::NoLayoutReason()));
        QCOMPARE(lines[10], "status: " + faults.section('\n', 0, 0));
        QCOMPARE(lines[11], "message: Error: " + faults + " +error");
        QCOMPARE(again.session->search().StateCount(), std::size_t{2});
        QVERIFY(again.session->search().Steps().empty());
        QVERIFY(again.session->isModified());
    }
    // The report the search started from is gone: its steps are not run.
    {
        Recorded r;
        const QString saved = savedSearch(r, huntStates().mid(0, 2));
        QVERIFY(!saved.isEmpty());
        const QString report = r.path("gone.txt");
        editSaved(saved, [&report](QJsonObject& root) { root["startReport"] = report; });
        Recorded again;
        again.session->openSearch(saved);
        QVERIFY(waitIdle(*again.session));
        const QStringList lines = again.take();
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[11], "message: Error: The search \"" + saved + "\" was opened with faults:\nCannot read the earlier "
                            "report \"" + report + "\": No such file or directory\nIts steps were not run again: they "
                            "start from that report. +error");
        QCOMPARE(again.session->search().StartOffsets(), nullptr);
        QVERIFY(again.session->search().Steps().empty());
    }
}

void StateAdderTest::openingCancelled()
{
    Recorded r;
    const QString saved = savedSearch(r, bigStates());
    QVERIFY(!saved.isEmpty());

    // While its states are read: the search open before stays.
    Recorded again;
    writeFile(again.path("kept.sav"), counting(64, 'k'));
    again.session->addStates({again.path("kept.sav")});
    QVERIFY(waitIdle(*again.session));
    again.take();
    again.cancelAtFirstTickOf(QStringLiteral("Opening"));
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.take(), (QStringList{"status: Opening saved.marvek-search...", "busy", "cancelling",
                                        "status: Cancelling...", "idle",
                                        "status: Opening the search was cancelled; the search is as it was."}));
    QCOMPARE(again.session->search().StateCount(), std::size_t{1});
    QCOMPARE(again.session->searchPath(), QString());

    // While its steps run again: it is open without them.
    again.cancelAtFirstTickOf(QStringLiteral("Running"));
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    const QStringList lines = again.take();
    QCOMPARE(lines.mid(0, 10), (QStringList{"status: Opening saved.marvek-search...", "busy", "idle",
                                            "path: " + saved, "unmodified", "states", "settings", "history", "pair",
                                            "candidates"}));
    QCOMPARE(lines.mid(10), (QStringList{
                                "status: Running the 2 step(s) of the search again...", "busy", "cancelling",
                                "status: Cancelling...", "idle", "states", "settings", "history", "pair",
                                "candidates", "modified",
                                "status: The search \"" + saved + "\" was opened with faults:",
                                "message: Error: The search \"" + saved +
                                    "\" was opened with faults:\nRunning its steps again was cancelled: it is open "
                                    "without them. +error"}));
    QCOMPARE(again.session->search().StateCount(), std::size_t{3});
    QVERIFY(again.session->search().Steps().empty());
}

QTEST_GUILESS_MAIN(StateAdderTest)
#include "state_adder_test.moc"
