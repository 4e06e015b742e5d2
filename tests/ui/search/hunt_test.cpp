// The real hunt, as players work: seven states of one game written by the
// emulator, health 100, 99, 98, 98, 97, 96, 96 at 0x21A4C, found with
// relative steps only (decreased, unchanged) at width 2 and alignment 2,
// whether the states are added all at once, one quick-save slot is written
// and added again after each save, or the slot is watched. A saved search
// resumes the hunt after a restart and refuses files changed since; a
// search saved by the earlier layout still opens; saving and opening never
// harm another file.

#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "search_file.h"
#include "search_job.h"
#include "search_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using Test = marvek::MatchRule::Test;
using Answer = UserDialogs::Answer;

namespace {

// What the player saw between state k and k + 1.
const Test Seen[] = {Test::Decreased, Test::Decreased, Test::Unchanged, Test::Decreased, Test::Decreased, Test::Unchanged};

SearchSession::Settings huntSettings()
{
    SearchSession::Settings settings;
    settings.type.Width = 2;
    settings.align = 2;
    return settings;
}

struct Player {
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchSession> session = std::make_unique<SearchSession>(dialogs);

    QString path(const QString& name) const { return folder.filePath(name); }
    std::vector<std::int64_t> candidates() const { return candidatesOf(*session); }
    bool holdsHealth() const
    {
        const auto list = candidates();
        return std::find(list.begin(), list.end(), HealthOffset) != list.end();
    }
    void step(Test test)
    {
        QVERIFY(session->applyStep(test));
        QVERIFY(waitIdle(*session));
    }
    void add(const QStringList& paths)
    {
        session->addStates(paths);
        QVERIFY(waitIdle(*session));
    }
    // The emulator saves to the slot: the whole file replaced in one write.
    void save(const QString& slot, int state) { writeFile(slot, realHuntState(state)); }
};

} // namespace

class HuntTest : public QObject {
    Q_OBJECT
private slots:
    void allStatesAddedAtOnce();
    void oneSlotAddedAfterEachSave();
    void oneSlotWatched();
    void savedSearchResumesAfterARestart();
    void searchOfTheEarlierLayoutOpens();
    void savingNeverReplacesAStateOrAnotherFile();
    void onlyRegularFilesOpenAsSearches();
    void relationsAndTypesAreSteps();
};

void HuntTest::allStatesAddedAtOnce()
{
    Player p;
    p.session->changeSettings(huntSettings());
    const QStringList states = realHuntStates();
    p.add(states);
    QCOMPARE(p.session->search().StateCount(), std::size_t{7});
    QCOMPARE(p.dialogs.messages, QStringList());
    // Each step takes the next pair of the states added together.
    for (int s = 0; s < 6; ++s) {
        QCOMPARE(*p.session->stepPair(), std::make_pair(std::size_t(s), std::size_t(s + 1)));
        p.step(Seen[s]);
        QVERIFY2(p.holdsHealth(), qPrintable(p.session->history().join(QLatin1Char('\n'))));
    }
    QCOMPARE(p.session->history()[3].section(QStringLiteral(" — "), 0, 0), QStringLiteral("3. state 3 → state 4: unchanged"));
    const auto left = p.candidates();
    QVERIFY2(left.size() <= 3, qPrintable(p.session->countText()));
    QCOMPARE(p.session->countText(), left.size() == 1 ? QStringLiteral("1 candidate")
                                                       : QStringLiteral("%1 candidates").arg(left.size()));
    QCOMPARE(p.dialogs.messages, QStringList());
}

void HuntTest::oneSlotAddedAfterEachSave()
{
    Player p;
    p.session->changeSettings(huntSettings());
    const QString slot = p.path(QStringLiteral("hunt.ss1"));
    for (int k = 1; k <= 7; ++k) {
        p.save(slot, k);
        p.add({slot});
        QCOMPARE(p.session->search().StateCount(), std::size_t(k));
        if (k > 1) {
            p.step(Seen[k - 2]);
        }
    }
    // Each state keeps what it read; only the last is what the slot holds.
    for (std::size_t k = 0; k < 6; ++k) {
        QVERIFY(!p.session->search().State(k).FileStillHoldsIt());
        QVERIFY(p.session->stateRow(k).status.contains(QStringLiteral("kept: its file was written since")));
    }
    QVERIFY(p.session->search().State(6).FileStillHoldsIt());
    QVERIFY(p.holdsHealth());
    QVERIFY(p.candidates().size() <= 3);
    QCOMPARE(p.dialogs.messages, QStringList());

    // The same bytes added again are held once.
    p.add({slot});
    QCOMPARE(p.session->search().State(7).SharedContent(), p.session->search().State(6).SharedContent());
    QCOMPARE(p.session->stateRow(7).status, QStringLiteral("the same bytes as state 7, held once"));
}

void HuntTest::oneSlotWatched()
{
    Player p;
    p.session->changeSettings(huntSettings());
    const QString slot = p.path(QStringLiteral("hunt.ss1"));
    p.save(slot, 1);
    QSignalSpy watch(p.session.get(), &SearchSession::watchChanged);
    p.session->watchFile(slot);
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.session->watching());
    QCOMPARE(p.session->watchedPath(), slot);
    QCOMPARE(p.session->search().StateCount(), std::size_t{1});
    auto arrive = [&](std::size_t count) {
        // Looks until the write is seen to have ended and the state is read.
        for (int look = 0; look < 200 && p.session->search().StateCount() < count; ++look) {
            p.session->pollWatch();
            QVERIFY(waitIdle(*p.session));
            QTest::qWait(10);
        }
        QCOMPARE(p.session->search().StateCount(), count);
    };
    for (int k = 2; k <= 7; ++k) {
        // The step the player chose for the state to come.
        p.session->setWatchStep(Seen[k - 2]);
        if (k == 4) {
            // A write cut short does not decode: no state, until it is whole.
            writeFile(slot, realHuntState(k).left(300));
            for (int look = 0; look < 5; ++look) {
                p.session->pollWatch();
                QVERIFY(waitIdle(*p.session));
            }
            QCOMPARE(p.session->search().StateCount(), std::size_t(k - 1));
        }
        p.save(slot, k);
        arrive(std::size_t(k));
        QVERIFY(waitIdle(*p.session));
        QCOMPARE(p.session->search().Steps().size(), std::size_t(k - 1));
        QVERIFY(p.holdsHealth());
    }
    QVERIFY(p.candidates().size() <= 3);
    // Written again with the same bytes: no new state.
    p.save(slot, 7);
    for (int look = 0; look < 5; ++look) {
        p.session->pollWatch();
        QVERIFY(waitIdle(*p.session));
    }
    QCOMPARE(p.session->search().StateCount(), std::size_t{7});
    p.session->stopWatching();
    QVERIFY(!p.session->watching());
    QVERIFY(watch.size() >= 2);
    p.save(slot, 1);
    p.session->pollWatch();
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.session->search().StateCount(), std::size_t{7});
    QCOMPARE(p.dialogs.messages, QStringList());
}

void HuntTest::savedSearchResumesAfterARestart()
{
    QTemporaryDir folder;
    const QString slot = folder.filePath(QStringLiteral("hunt.ss1"));
    const QString saved = folder.filePath(QStringLiteral("hunt.marvek-search"));
    std::vector<std::int64_t> midway;
    {
        Player p;
        p.session->changeSettings(huntSettings());
        for (int k = 1; k <= 4; ++k) {
            p.save(slot, k);
            p.add({slot});
            if (k > 1) {
                p.step(Seen[k - 2]);
            }
        }
        midway = p.candidates();
        p.dialogs.names.enqueue(folder.filePath(QStringLiteral("hunt")));
        QVERIFY(p.session->chooseSaveSearch());
        // Saved with its extension, the states the slot no longer holds
        // with their bytes, the last with its checksum only.
        QCOMPARE(p.session->searchPath(), saved);
        const QJsonObject root = QJsonDocument::fromJson(readFile(saved)).object();
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 2);
        const QJsonArray states = root.value(QStringLiteral("states")).toArray();
        QCOMPARE(states.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(states[k].toObject().contains(QStringLiteral("zstd")), k < 3);
            QCOMPARE(states[k].toObject().value(QStringLiteral("checksum")).toString().size(), 32);
        }
        QVERIFY(QFileInfo(saved).size() < 5 * 397312 / 10);
    }
    // After the restart: the hunt goes on where it was.
    {
        Player p;
        p.session->openSearch(saved);
        QVERIFY(waitIdle(*p.session));
        QCOMPARE(p.dialogs.messages, QStringList());
        QVERIFY(!p.session->isModified());
        QCOMPARE(p.session->search().StateCount(), std::size_t{4});
        QCOMPARE(p.session->search().Steps().size(), std::size_t{3});
        QCOMPARE(p.candidates(), midway);
        for (int k = 5; k <= 7; ++k) {
            p.save(slot, k);
            p.add({slot});
            p.step(Seen[k - 2]);
        }
        QVERIFY(p.holdsHealth());
        QVERIFY(p.candidates().size() <= 3);
    }
    // The slot now holds state 7, not the state 4 the search took: that
    // state is refused, and the steps that compare it are not run.
    {
        Player p;
        p.session->openSearch(saved);
        QVERIFY(waitIdle(*p.session));
        QCOMPARE(p.session->search().StateCount(), std::size_t{3});
        QCOMPARE(p.session->search().Steps().size(), std::size_t{2});
        QCOMPARE(p.dialogs.messages.size(), 1);
        const QString text = p.dialogs.messages[0];
        QVERIFY2(text.contains(QStringLiteral("State 4 \"%1\" no longer holds the state the search took: the file was "
                                              "changed after the search was saved")
                                   .arg(slot)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Step 3 and the steps after it were not run again")), qPrintable(text));
        QVERIFY(p.session->isModified());
    }
    // A layout newer than this build's is refused, and so are damaged ones.
    const QByteArray text = readFile(saved);
    QByteArray newer = text;
    newer.replace("\"version\": 2", "\"version\": 5");
    QByteArray badBytes = text;
    const qsizetype zstd = badBytes.indexOf("\"zstd\": \"") + 9;
    badBytes[zstd + 40] = badBytes[zstd + 40] == 'A' ? 'B' : 'A';
    QByteArray noWidth = text;
    noWidth.replace("\"width\": 2", "\"width\": 9");
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {newer, QStringLiteral("\" was saved by a newer version of this program (layout 5); this one reads layouts 1 to 4")},
        {text.left(text.size() / 2), QStringLiteral("\" is not a search saved by this program, or it is damaged: ")},
        {QByteArray("{\"format\": \"something-else\", \"version\": 1}"), QStringLiteral("\" is not a search saved by this program")},
        {noWidth, QStringLiteral("\" is damaged: the value width must be 1 to 4 or 8 bytes")},
        {badBytes, QStringLiteral("its packed bytes are damaged")},
    };
    for (const auto& c : cases) {
        Player p;
        const QString path = p.path(QStringLiteral("case.marvek-search"));
        writeFile(path, c.bytes);
        p.session->openSearch(path);
        QVERIFY(waitIdle(*p.session));
        QVERIFY(!p.dialogs.messages.isEmpty());
        QVERIFY2(p.dialogs.messages.back().contains(c.message), qPrintable(p.dialogs.messages.back()));
    }
}

void HuntTest::searchOfTheEarlierLayoutOpens()
{
    // Made by the window before the states were kept: its states named by
    // their bare names, beside it.
    Player p;
    const QString saved = realHuntFolder() + QStringLiteral("/saved-v1.marvek-search");
    const QByteArray before = readFile(saved);
    p.session->openSearch(saved);
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.messages, QStringList());
    QCOMPARE(p.session->search().StateCount(), std::size_t{5});
    QCOMPARE(p.session->search().Steps().size(), std::size_t{4});
    QCOMPARE(p.session->search().Type().Width, 2);
    QCOMPARE(p.session->search().Align(), 2);
    QCOMPARE(p.candidates(), (std::vector<std::int64_t>{0x28, 0x800, HealthOffset}));
    QCOMPARE(p.session->search().State(0).Path(), (realHuntFolder() + QStringLiteral("/hunt-1.png")).toStdString());
    QVERIFY(!p.session->isModified());
    QCOMPARE(readFile(saved), before);
}

void HuntTest::savingNeverReplacesAStateOrAnotherFile()
{
    Player p;
    QStringList raw;
    for (int k = 1; k <= 2; ++k) {
        raw << p.path(QStringLiteral("s%1.raw").arg(k));
        writeFile(raw.back(), QByteArray(64, static_cast<char>(k)));
        QVERIFY(std::system(("gzip -kn '" + raw.back() + "'").toLocal8Bit().constData()) == 0);
    }
    const QString packed = raw[0] + QStringLiteral(".gz");
    p.add({packed, raw[1] + QStringLiteral(".gz")});
    p.step(Test::Increased);
    const QByteArray packedBytes = readFile(packed);
    QFile::link(packed, p.path(QStringLiteral("link.marvek-search")));
    // A packed state, itself or through a link: refused.
    for (const QString& target : {packed, p.path(QStringLiteral("link.marvek-search"))}) {
        QVERIFY(!p.session->saveSearch(target));
        QVERIFY2(p.dialogs.messages.back().contains(QStringLiteral("is the file of state 1 of the search")),
                 qPrintable(p.dialogs.messages.back()));
        QCOMPARE(readFile(packed), packedBytes);
    }
    // Another file asks first; No keeps it.
    const QString notes = p.path(QStringLiteral("notes.txt"));
    writeFile(notes, "my notes");
    QVERIFY(!p.session->saveSearch(notes));
    QCOMPARE(p.dialogs.questions.back(),
             QStringLiteral("Replace a File: \"%1\" is not a search saved by this program. Replace it with the search?").arg(notes));
    QCOMPARE(readFile(notes), QByteArray("my notes"));
    // A saved search is replaced without a question, through a temporary
    // file beside it that does not stay.
    const QString saved = p.path(QStringLiteral("s.marvek-search"));
    QVERIFY(p.session->saveSearch(saved));
    const qsizetype questions = p.dialogs.questions.size();
    QVERIFY(p.session->saveSearch(saved));
    QCOMPARE(p.dialogs.questions.size(), questions);
    QDir dir(p.folder.path());
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".s.marvek-search")), QStringList());
    // The export asks too before it replaces a file that is no report.
    p.session->exportCandidates(notes);
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.questions.back(),
             QStringLiteral("Replace a File: \"%1\" is not a report of this program. Replace it with the candidates?").arg(notes));
    QCOMPARE(readFile(notes), QByteArray("my notes"));
    p.dialogs.answers.enqueue(Answer::Yes);
    p.session->exportCandidates(notes);
    QVERIFY(waitIdle(*p.session));
    QVERIFY(readFile(notes).startsWith("\"# Offset File1 File2\""));
}

void HuntTest::onlyRegularFilesOpenAsSearches()
{
    Player p;
    const QString zero = p.path(QStringLiteral("x.marvek-search"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString fifo = p.path(QStringLiteral("f.marvek-search"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A sparse file that claims far more than a saved search holds.
    const QString sparse = p.path(QStringLiteral("sparse.marvek-search"));
    {
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(SearchFile::Largest + 4096));
    }
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {zero, QStringLiteral("Cannot open the search \"%1\": it is not a regular file").arg(zero)},
        {fifo, QStringLiteral("Cannot open the search \"%1\": it is not a regular file").arg(fifo)},
        {sparse, QStringLiteral("\"%1\" is not a search saved by this program: it is far too large").arg(sparse)},
        {p.folder.path(), QStringLiteral("Cannot open the search \"%1\": it is a folder").arg(p.folder.path())},
    };
    for (const auto& c : cases) {
        p.dialogs.names.enqueue(c.path);
        p.session->chooseOpenSearch();
        QVERIFY(waitIdle(*p.session));
        QCOMPARE(p.dialogs.messages.back(), QStringLiteral("Error: %1 +error").arg(c.message));
    }
    QCOMPARE(p.session->search().StateCount(), std::size_t{0});
}

QTEST_GUILESS_MAIN(HuntTest)
#include "hunt_test.moc"

void HuntTest::relationsAndTypesAreSteps()
{
    // The health through every save with one relation: not increased, then
    // within a range; the numbers of a step refused in its own words; a
    // saved search keeps them.
    Player p;
    p.session->changeSettings(huntSettings());
    const QStringList states = realHuntStates();
    p.add(states);
    for (int s = 0; s < 6; ++s) {
        p.step(Test::NotIncreased);
    }
    QVERIFY(p.holdsHealth());
    QVERIFY(p.session->applyStep(Test::Between, QStringLiteral("100"), QStringLiteral("90")));
    QVERIFY(waitIdle(*p.session));
    QVERIFY(p.holdsHealth());
    QCOMPARE(p.session->history().last().section(QStringLiteral(" — "), 0, 0),
             QStringLiteral("7. state 6 → state 7: between 90 and 100"));
    const auto left = p.candidates();
    QVERIFY(p.session->applyStep(Test::Between, QStringLiteral("90"), QStringLiteral("96")));
    QVERIFY(waitIdle(*p.session));
    QCOMPARE(p.dialogs.messages.size(), 1);
    QCOMPARE(p.dialogs.messages.last(), QStringLiteral("Error: The low end 96 is above the high end 90 +error"));
    QCOMPARE(p.candidates(), left);
    const QString saved = p.path(QStringLiteral("relations.marvek-search"));
    QVERIFY(p.session->saveSearch(saved));
    QVERIFY(readFile(saved).contains("\"version\": 3"));
    Player again;
    again.session->openSearch(saved);
    QVERIFY(waitIdle(*again.session));
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.session->history(), p.session->history());
    QCOMPARE(again.candidates(), left);

    // Floats and BCD: a speed of 100, then 99.25 twice; a score of 1234, then
    // 1250 twice, in BCD.
    const struct {
        marvek::ValueType::Kind kind;
        int width;
        bool bigEndian;
        int align;
        Test test;
        QString operand;
        std::int64_t offset;
        QString shown;  // state 2's value in the table
    } cases[] = {
        {marvek::ValueType::Kind::Float, 4, false, 4, Test::ChangedByAtLeast, QStringLiteral("0.75"), 12,
         QStringLiteral("99.25")},
        {marvek::ValueType::Kind::Bcd, 2, true, 2, Test::Above, QStringLiteral("1233"), 40, QStringLiteral("1250")},
        {marvek::ValueType::Kind::Bcd, 2, true, 2, Test::ChangedBy, QStringLiteral("16"), 40, QStringLiteral("1250")},
    };
    for (const auto& c : cases) {
        Player f;
        QStringList files;
        const float speeds[] = {100.0f, 99.25f, 99.25f};
        const unsigned char scores[][2] = {{0x12, 0x34}, {0x12, 0x50}, {0x12, 0x50}};
        for (int k = 0; k < 3; ++k) {
            QByteArray bytes(64, '\0');
            std::memcpy(bytes.data() + 12, &speeds[k], 4);
            std::memcpy(bytes.data() + 40, scores[k], 2);
            files << f.path(QStringLiteral("f%1").arg(k));
            writeFile(files.last(), bytes);
        }
        f.add(files);
        SearchSession::Settings settings;
        settings.type.Number = c.kind;
        settings.type.Width = c.width;
        settings.type.BigEndian = c.bigEndian;
        settings.align = c.align;
        f.session->changeSettings(settings);
        QVERIFY(waitIdle(*f.session));
        QVERIFY(f.session->choosePair(0, 1));
        QVERIFY(f.session->applyStep(c.test, c.operand));
        QVERIFY(waitIdle(*f.session));
        QVERIFY(f.session->choosePair(1, 2));
        f.step(Test::Unchanged);
        QCOMPARE(f.candidates(), std::vector<std::int64_t>{c.offset});
        CandidateTableModel& table = *f.session->candidateModel();
        QCOMPARE(table.data(table.index(0, table.firstStateColumn() + 1)).toString(), c.shown);
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(QLatin1Char('\n'))));
    }
}
