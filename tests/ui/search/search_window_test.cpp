// The search window on the offscreen platform: a hunt over four states
// against marvek-scan, undo, cancel, the value type, the hex view, copy and
// filter, saving and opening again, every fault, and the desktop habits.

#include "candidate_table_model.h"
#include "fake_search_dialogs.h"
#include "neighbourhood_view.h"
#include "paint_counter.h"
#include "search_job.h"
#include "search_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <random>

using marvek::MatchRule;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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

void put16(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Four states of a hunt: the HP at 0x1230 goes 50, 45, 40, then 80 after a
// potion; at 0x4000 another value goes 60, 45, 40, 90 alike; decoys at
// 0x2000 and 0x3000 drop out on the way. 5% of the other bytes change from
// one state to the next.
QList<QByteArray> huntStates()
{
    std::mt19937 rng(20240611);
    QByteArray state(64 * 1024, '\0');
    for (auto& b : state) {
        b = static_cast<char>(rng() & 0xFF);
    }
    const int hp[] = {50, 45, 40, 80};
    const int other[] = {60, 45, 40, 90};
    const int flat[] = {50, 45, 40, 40};
    const int off[] = {50, 45, 39, 80};
    QList<QByteArray> states;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            for (auto& b : state) {
                if (rng() % 20 == 0) {
                    b = static_cast<char>(rng() & 0xFF);
                }
            }
        }
        put16(state, 0x1230, hp[k]);
        put16(state, 0x4000, other[k]);
        put16(state, 0x2000, flat[k]);
        put16(state, 0x3000, off[k]);
        states << state;
    }
    return states;
}

// A shown search window on fake dialogs, with a folder for its files.
struct Session {
    FakeSearchDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchWindow> window;
    QStringList states;

    Session() : window(std::make_unique<SearchWindow>(dialogs))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    void add(const QStringList& paths)
    {
        dialogs.fileLists.enqueue(paths);
        window->addButton->click();
    }

    // Until no job runs, nor one that a finished job queued.
    bool waitIdle()
    {
        for (int round = 0; round < 600; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!window->busy()) {
                QCoreApplication::processEvents();
                if (!window->busy()) {
                    return true;
                }
            }
            QTest::qWait(20);
        }
        return false;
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
        window->widthBox->setCurrentIndex(1);
        add({states[0], states[1]});
        window->decreasedButton->click();
        QVERIFY(waitIdle());
        if (steps < 2) {
            return;
        }
        add({states[2]});
        window->amountEdit->setText(QStringLiteral("5"));
        window->decreasedByButton->click();
        QVERIFY(waitIdle());
        if (steps < 3) {
            return;
        }
        add({states[3]});
        window->increasedButton->click();
        QVERIFY(waitIdle());
    }

    std::vector<std::int64_t> candidates() const
    {
        const auto list = window->search().Candidates();
        return list ? *list : std::vector<std::int64_t>();
    }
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

class SearchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void huntMatchesTheCommandLine();
    void undoGoesBackWithoutReading();
    void cancelLeavesTheCandidates();
    void valueTypeChangeAsksFirst();
    void hexViewMarksTheBytes();
    void copySortAndFilter();
    void saveAndOpenAgain();
    void zipMembersAreChosen();
    void faultsAreMessages();
    void damagedSearchFilesAreRefused();
    void desktopConventions();

private:
    QTemporaryDir settingsFolder;
};

void SearchWindowTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("marvek-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("search-window-test"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
}

void SearchWindowTest::huntMatchesTheCommandLine()
{
    Session s;
    s.hunt(1);
    const QString r1 = s.path(QStringLiteral("r1.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--decreased"), s.states[0], s.states[1], r1}), 0);
    QCOMPARE(s.candidates(), reportOffsets(r1));

    s.add({s.states[2]});
    s.window->amountEdit->setText(QStringLiteral("5"));
    s.window->decreasedByButton->click();
    QVERIFY(s.waitIdle());
    const QString r2 = s.path(QStringLiteral("r2.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r1, QStringLiteral("--decreased-by"),
                   QStringLiteral("5"), s.states[1], s.states[2], r2}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r2));

    s.add({s.states[3]});
    s.window->increasedButton->click();
    QVERIFY(s.waitIdle());
    const QString r3 = s.path(QStringLiteral("r3.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r2, QStringLiteral("--increased"),
                   s.states[2], s.states[3], r3}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r3));

    // Against the first state, through the menu's key.
    s.window->againstFirstButton->setChecked(true);
    QTest::keyClick(s.window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(s.waitIdle());
    const QString r4 = s.path(QStringLiteral("r4.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r3, QStringLiteral("--difference"),
                   s.states[0], s.states[3], r4}),
             0);
    QCOMPARE(s.candidates(), reportOffsets(r4));
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x1230) != s.candidates().end());
    QVERIFY(std::find(s.candidates().begin(), s.candidates().end(), 0x4000) != s.candidates().end());
    QCOMPARE(s.window->historyList->count(), 5);
    QCOMPARE(s.window->historyList->item(4)->text(),
             QStringLiteral("4. State 4 against state 1: changed: %1 left").arg(s.candidates().size()));
    QCOMPARE(s.window->candidateModel()->rowCount(), static_cast<int>(s.candidates().size()));

    // The export is the report of the same offsets over all four states.
    const QString all = s.path(QStringLiteral("all.txt"));
    QCOMPARE(scan({QStringLiteral("--width"), QStringLiteral("2"), QStringLiteral("--within"), r4, QStringLiteral("--values"),
                   QStringLiteral("*,*,*,*"), s.states[0], s.states[1], s.states[2], s.states[3], all}),
             0);
    const QString exported = s.path(QStringLiteral("exported.txt"));
    s.dialogs.names.enqueue(exported);
    s.window->exportAction->trigger();
    QVERIFY(s.waitIdle());
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(readFile(exported), readFile(all));
}

void SearchWindowTest::undoGoesBackWithoutReading()
{
    Session s;
    s.hunt(1);
    const std::vector<std::int64_t> first = s.candidates();
    s.add({s.path(QStringLiteral("hp3.sav"))});
    s.window->amountEdit->setText(QStringLiteral("5"));
    s.window->decreasedByButton->click();
    QVERIFY(s.waitIdle());
    s.add({s.path(QStringLiteral("hp4.sav"))});
    s.window->increasedButton->click();
    QVERIFY(s.waitIdle());
    QCOMPARE(s.window->search().Steps().size(), std::size_t{3});
    const auto second = *s.window->search().Steps()[1].Candidates;

    // Emptied states: an undo that read them would find nothing.
    for (const QString& path : s.states) {
        QFile::resize(path, 0);
    }
    s.window->undoAction->trigger();
    QCOMPARE(s.candidates(), second);
    QCOMPARE(s.window->candidateModel()->rowCount(), static_cast<int>(second.size()));
    QCOMPARE(s.window->historyList->count(), 3);

    // A double-click on the first step goes back to it.
    QListWidget* history = s.window->historyList;
    const QRect row = history->visualItemRect(history->item(1));
    // A double-click is a click, then the double-click event.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(s.candidates(), first);
    QVERIFY(s.window->isWindowModified());

    // Undo to a step offers the earlier ones; back to the start.
    s.dialogs.choices.enqueue(0);
    s.window->undoToAction->trigger();
    QCOMPARE(s.dialogs.offered.size(), 1);
    QCOMPARE(s.window->search().Candidates(), nullptr);
    QCOMPARE(s.window->candidateModel()->rowCount(), 0);
    QVERIFY(!s.window->undoAction->isEnabled());
}

void SearchWindowTest::cancelLeavesTheCandidates()
{
    Session s;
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
    s.window->changedButton->click();
    QVERIFY(s.waitIdle());
    const auto before = s.window->search().Candidates();
    QCOMPARE(before->size(), static_cast<std::size_t>((two.size() + 2) / 3));
    s.add({s.states[2]});

    // At the first tick the worker waits until the window, still serving
    // events, has painted the progress bar and the Cancel button was clicked.
    PaintCounter paints(s.window->progressBar);
    bool paintedDuringJob = false;
    s.window->job()->setTickHook([&](std::int64_t k) {
        if (k == 1) {
            QMetaObject::invokeMethod(
                s.window.get(),
                [&] {
                    paintedDuringJob = paints.count > 0 && s.window->progressBar->isVisible();
                    s.window->cancelButton->click();
                },
                Qt::BlockingQueuedConnection);
        }
    });
    s.window->changedButton->click();
    QVERIFY(s.window->busy());
    QVERIFY(s.waitIdle());
    s.window->job()->setTickHook(nullptr);
    QVERIFY(paintedDuringJob);
    QCOMPARE(s.window->search().Candidates(), before);
    QCOMPARE(s.window->search().Steps().size(), std::size_t{1});
    QCOMPARE(s.window->statusLabel->text(), QStringLiteral("The step was cancelled; the candidates are as they were."));
    QVERIFY(!s.window->progressBar->isVisible());
    QCOMPARE(s.dialogs.messages, QStringList());

    // Closing in the middle of a step stops it and shows nothing. The step
    // is held at its first tick until the close has raised the cancel.
    s.window->setWindowModified(false);
    SearchJob* job = s.window->job();
    job->setTickHook([job](std::int64_t) {
        while (!job->cancelRequested()) {
            QThread::msleep(1);
        }
    });
    s.window->changedButton->click();
    QVERIFY(s.window->busy());
    QVERIFY(s.window->close());
    QVERIFY(!s.window->busy());
    QCOMPARE(s.window->search().Candidates(), before);
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchWindowTest::valueTypeChangeAsksFirst()
{
    Session s;
    s.hunt(1);
    const std::vector<std::int64_t> kept = s.candidates();
    // No: the steps stay and the box goes back.
    s.window->signedBox->setChecked(true);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(s.dialogs.questions[0].startsWith(QStringLiteral("Start Again: Changing the value type")));
    QVERIFY(!s.window->signedBox->isChecked());
    QCOMPARE(s.candidates(), kept);
    // Yes: the search starts again with the new type.
    s.dialogs.answers.enqueue(true);
    s.window->widthBox->setCurrentIndex(3);
    QCOMPARE(s.window->search().Type().Width, 4);
    QVERIFY(s.window->search().Steps().empty());
    QCOMPARE(s.window->historyList->count(), 1);
    // The offset range, typed in hex and decimal; a bad one is refused.
    s.window->rangeBox->setChecked(true);
    s.window->rangeStartEdit->setText(QStringLiteral("0x100"));
    s.window->rangeEndEdit->setText(QStringLiteral("4096"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QCOMPARE(s.window->search().RangeFirst(), 256);
    QCOMPARE(s.window->search().RangeLast(), 4096);
    s.window->rangeEndEdit->setText(QStringLiteral("10"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QCOMPARE(s.window->search().RangeLast(), 4096);
    QCOMPARE(s.window->rangeEndEdit->text(), QStringLiteral("4096"));
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: The offset range must be")));
}

void SearchWindowTest::hexViewMarksTheBytes()
{
    Session s;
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
    s.window->widthBox->setCurrentIndex(1);
    s.add(s.states);
    s.window->decreasedButton->click();
    QVERIFY(s.waitIdle());
    // The window at 0x3F ends in the value's low byte, 0x47 and 0x48 hold
    // the byte at 0x48 that fell from 0x22 to 0x11.
    QCOMPARE(s.candidates(), (std::vector<std::int64_t>{0x3F, 0x40, 0x47, 0x48}));
    s.window->table->setCurrentIndex(s.window->candidateModel()->index(1, 0));

    NeighbourhoodView* view = s.window->neighbourhood;
    const auto& shown = view->bytes();
    QCOMPARE(shown.Offset(), 0x40);
    QCOMPARE(shown.First(), 0x30);
    QCOMPARE(shown.Rows().size(), std::size_t{3});
    const int at = 0x40 - 0x30;
    QVERIFY(shown.Rows()[0][at].InWindow && shown.Rows()[0][at + 1].InWindow && !shown.Rows()[0][at + 2].InWindow);
    QVERIFY(shown.Rows()[1][at].ChangedFromPrevious && shown.Rows()[2][at].ChangedFromPrevious);
    QVERIFY(shown.Rows()[1][at + 8].ChangedFromPrevious && shown.Rows()[2][at + 8].ChangedFromPrevious);
    QVERIFY(!shown.Rows()[1][at + 1].Differs);

    // Painted: the marked byte on its colour, an unmarked one on the base,
    // the frame in the highlight colour.
    const QImage image = view->grab().toImage();
    const QRect marked = view->byteRect(0, at + 8);
    const QRect plain = view->byteRect(0, at + 10);
    QCOMPARE(image.pixelColor(marked.left() + 1, marked.top() + 1), view->differColour());
    QCOMPARE(image.pixelColor(plain.left() + 1, plain.top() + 1), view->palette().color(QPalette::Base));
    const QRect framed = view->byteRect(1, at);
    const int cw = view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int x = framed.left() - cw / 2 + 1;
    const QColor highlight = view->palette().color(QPalette::Highlight);
    QVERIFY(image.pixelColor(x, framed.center().y()) == highlight ||
            image.pixelColor(x - 1, framed.center().y()) == highlight);
}

void SearchWindowTest::copySortAndFilter()
{
    Session s;
    s.hunt();
    CandidateTableModel* model = s.window->candidateModel();
    const int rows = model->rowCount();
    QVERIFY(rows >= 2);

    s.window->table->selectAll();
    s.window->copyAction->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows + 1);
    QCOMPARE(lines[0], QStringLiteral("Offset (hex)\tOffset\t1: hp1.sav\t2: hp2.sav\t3: hp3.sav\t4: hp4.sav\tDifference"));
    QVERIFY(lines.contains(QStringLiteral("0x00001230\t4656\t50\t45\t40\t80\t+40")));
    QVERIFY(lines.contains(QStringLiteral("0x00004000\t16384\t60\t45\t40\t90\t+50")));

    // A click on the header of state 4 sorts by its value.
    QHeaderView* header = s.window->table->horizontalHeader();
    const int column = model->firstStateColumn() + 3;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    QVERIFY(s.waitIdle());
    QCOMPARE(header->sortIndicatorSection(), column);
    const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);
    for (int row = 1; row < rows; ++row) {
        const auto a = model->valueAt(row - 1, 3);
        const auto b = model->valueAt(row, 3);
        QVERIFY(descending ? a >= b : a <= b);
    }

    // The filter finds a value in any state, or an offset.
    s.window->filterEdit->setText(QStringLiteral("90"));
    QMetaObject::invokeMethod(s.window->filterEdit, "returnPressed");
    QVERIFY(s.waitIdle());
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x4000);
    s.window->filterEdit->setText(QStringLiteral("0x1230"));
    QMetaObject::invokeMethod(s.window->filterEdit, "returnPressed");
    QVERIFY(s.waitIdle());
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->offsetAt(0), 0x1230);
    s.window->filterEdit->clear();
    QVERIFY(s.waitIdle());
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(header->sortIndicatorSection(), column);
}

void SearchWindowTest::zipMembersAreChosen()
{
    // Two archives that each hold two states: the list is shown for the
    // first, the member chosen serves the second, and a saved search keeps
    // it. Declining the list adds nothing and is no fault.
    Session s;
    const QByteArray one("\x32\x00\x07\x09", 4);
    const QByteArray two("\x2d\x00\x07\x08", 4);
    QFile a(s.path(QStringLiteral("ram.bin")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write(one);
    a.close();
    QFile b(s.path(QStringLiteral("other.bin")));
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write(two);
    b.close();
    const QString folder = s.path(QString());
    QVERIFY(std::system(("cd '" + folder + "' && zip -q first.zip ram.bin other.bin && cp other.bin ram.bin && "
                         "zip -q second.zip ram.bin other.bin").toLocal8Bit().constData()) == 0);

    s.dialogs.choices.enqueue(0);
    s.window->addStates({s.path(QStringLiteral("first.zip")), s.path(QStringLiteral("second.zip"))});
    QCOMPARE(s.dialogs.messages, QStringList());
    QCOMPARE(s.dialogs.offered, (QStringList{QStringLiteral("ram.bin (4 bytes)"), QStringLiteral("other.bin (4 bytes)")}));
    QVERIFY(s.dialogs.choices.isEmpty());
    QCOMPARE(s.window->search().StateCount(), std::size_t{2});
    QCOMPARE(s.window->search().State(1).ReadAs(), std::string("zip member ram.bin (stored)"));

    const QString saved = s.path(QStringLiteral("zip.marvek-search"));
    s.dialogs.names.enqueue(saved);
    s.window->saveSearchAsAction->trigger();
    Session again;
    again.dialogs.names.enqueue(saved);
    again.window->openSearchAction->trigger();
    QVERIFY(again.waitIdle());
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.window->search().State(0).Member(), std::string("ram.bin"));
    QVERIFY(again.window->search().State(0).Readable());

    s.window->addStates({s.path(QStringLiteral("first.zip"))});
    QCOMPARE(s.window->search().StateCount(), std::size_t{2});
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchWindowTest::saveAndOpenAgain()
{
    QString saved;
    std::vector<std::int64_t> candidates;
    QStringList history;
    Session s;
    s.hunt();
    candidates = s.candidates();
    for (int row = 0; row < s.window->historyList->count(); ++row) {
        history << s.window->historyList->item(row)->text();
    }
    saved = s.path(QStringLiteral("hunt.marvek-search"));
    s.dialogs.names.enqueue(saved);
    s.window->saveSearchAsAction->trigger();
    QVERIFY(!s.window->isWindowModified());
    const QJsonObject root = QJsonDocument::fromJson(readFile(saved)).object();
    QCOMPARE(root.value(QStringLiteral("format")).toString(), QStringLiteral("marvek-win-search"));
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);

    // A state cannot be saved over.
    s.window->saveSearch(s.states[1]);
    QVERIFY(s.dialogs.messages.back().contains(QStringLiteral("is state 2 of the search")));
    QCOMPARE(readFile(s.states[1]), huntStates()[1]);

    Session again;
    again.dialogs.names.enqueue(saved);
    again.window->openSearchAction->trigger();
    QVERIFY(again.waitIdle());
    QCOMPARE(again.dialogs.messages, QStringList());
    QCOMPARE(again.candidates(), candidates);
    QStringList reopened;
    for (int row = 0; row < again.window->historyList->count(); ++row) {
        reopened << again.window->historyList->item(row)->text();
    }
    QCOMPARE(reopened, history);
    QCOMPARE(again.window->search().Type().Width, 2);
    QCOMPARE(again.window->widthBox->currentIndex(), 1);
    QVERIFY(again.window->windowTitle().startsWith(QStringLiteral("hunt.marvek-search")));
    QVERIFY(!again.window->isWindowModified());

    // A state gone since: it is marked, and the steps from the first that
    // reads it are not run again.
    QFile::remove(s.states[2]);
    Session third;
    third.window->openSearch(saved);
    QVERIFY(third.waitIdle());
    QCOMPARE(third.window->search().StateCount(), std::size_t{4});
    QCOMPARE(third.window->search().Steps().size(), std::size_t{1});
    QCOMPARE(third.window->stateList->topLevelItem(2)->text(4), QStringLiteral("cannot be read: No such file or directory"));
    QCOMPARE(third.dialogs.messages.size(), 1);
    const QString text = third.dialogs.messages[0];
    QVERIFY2(text.contains(QStringLiteral("The state \"%1\" cannot be read: No such file or directory").arg(s.states[2])), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Step 2 and the steps after it were not run again.")), qPrintable(text));
    QVERIFY(third.window->isWindowModified());
}

void SearchWindowTest::faultsAreMessages()
{
    Session s;
    s.hunt(1);
    const QByteArray inputs = digest(s.states);
    const std::vector<std::int64_t> kept = s.candidates();
    auto unchanged = [&] {
        QCOMPARE(s.candidates(), kept);
        QCOMPARE(s.window->historyList->count(), 2);
    };

    // States that cannot be read are not added.
    const QString missing = s.path(QStringLiteral("missing.sav"));
    s.add({missing, s.folder.path()});
    QCOMPARE(s.dialogs.messages.size(), 1);
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: The state \"%1\" cannot be read: No such file or directory\nThe state \"%2\" cannot be read: Is a "
                            "directory")
                 .arg(missing, s.folder.path()));
    QCOMPARE(s.window->stateList->topLevelItemCount(), 2);
    unchanged();

    // A report that does not parse.
    const QString bad = s.path(QStringLiteral("bad.txt"));
    writeFile(bad, "\"# Offset File1 File2\"\r\n1,16,0,0\r\n2,oops\r\n");
    s.dialogs.names.enqueue(bad);
    s.dialogs.answers.enqueue(true);  // drop the step: the report is read only after the question
    s.window->startReportButton->click();
    QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Start Again: Starting from a report drops the 1 step(s)")));
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: The earlier report \"%1\" line 3 does not parse: the offset is not a whole number").arg(bad));
    unchanged();
    QCOMPARE(s.window->search().StartOffsets(), nullptr);

    // Export to a full disk.
    s.dialogs.names.enqueue(QStringLiteral("/dev/full"));
    s.window->exportAction->trigger();
    QVERIFY(s.waitIdle());
    QCOMPARE(s.dialogs.messages.back(), QStringLiteral("Error: Cannot write the output file \"/dev/full\": No space left on device"));
    unchanged();

    // A state that another program rewrote: the step fails and names it,
    // the state is marked, the candidates stay.
    s.add({s.path(QStringLiteral("hp3.sav"))});
    const QString rewritten = s.states[2];
    QTest::qWait(20);  // a later modification time
    writeFile(rewritten, huntStates()[3]);
    s.window->changedButton->click();
    QVERIFY(s.waitIdle());
    QCOMPARE(s.dialogs.messages.back(),
             QStringLiteral("Error: State 3 \"%1\" was changed by another program after it was added; add it again as a new "
                            "state")
                 .arg(rewritten));
    QCOMPARE(s.window->stateList->topLevelItem(2)->text(4),
             QStringLiteral("was changed by another program after it was added; add it again as a new state"));
    unchanged();
    writeFile(rewritten, huntStates()[2]);
    QCOMPARE(digest(s.states), inputs);

    // Removing a state that steps read asks first.
    s.window->stateList->setCurrentItem(s.window->stateList->topLevelItem(0));
    s.window->removeButton->click();
    QCOMPARE(s.window->search().StateCount(), std::size_t{3});
    QVERIFY(s.dialogs.questions.back().contains(QStringLiteral("Removing it undoes 1 step(s), from step 1 on")));
    s.dialogs.answers.enqueue(true);
    s.window->removeButton->click();
    QCOMPARE(s.window->search().StateCount(), std::size_t{2});
    QVERIFY(s.window->search().Steps().empty());
}

void SearchWindowTest::damagedSearchFilesAreRefused()
{
    Session s;
    s.hunt(1);
    const std::vector<std::int64_t> kept = s.candidates();
    const QString good = s.path(QStringLiteral("good.marvek-search"));
    QVERIFY(s.window->saveSearch(good));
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
        s.window->openSearchAction->trigger();
        QVERIFY(s.dialogs.messages.size() >= 1);
        QVERIFY2(s.dialogs.messages.back().contains(QLatin1String("\"") + path + c.message), qPrintable(s.dialogs.messages.back()));
        QCOMPARE(s.candidates(), kept);
        QCOMPARE(s.window->search().StateCount(), std::size_t{2});
    }
}

void SearchWindowTest::desktopConventions()
{
    QSize closedAt;
    int splitAt = 0;
    {
        Session s;
        const std::pair<QAction*, QKeySequence::StandardKey> standard[] = {
            {s.window->openSearchAction, QKeySequence::Open}, {s.window->saveSearchAction, QKeySequence::Save},
            {s.window->saveSearchAsAction, QKeySequence::SaveAs}, {s.window->closeAction, QKeySequence::Close},
            {s.window->copyAction, QKeySequence::Copy},       {s.window->undoAction, QKeySequence::Undo},
            {s.window->findAction, QKeySequence::Find},       {s.window->cancelAction, QKeySequence::Cancel},
        };
        // The platform's key where it has one.
        for (const auto& [made, key] : standard) {
            if (!QKeySequence::keyBindings(key).isEmpty()) {
                QCOMPARE(made->shortcut(), QKeySequence(key));
            }
        }
        for (QAction* made : s.window->menuBar()->findChildren<QAction*>()) {
            QVERIFY2(made->isSeparator() || made->menu() || !made->shortcut().isEmpty(), qPrintable(made->text()));
        }

        // Files dropped on the window become states.
        const QString a = s.path(QStringLiteral("a.sav"));
        const QString b = s.path(QStringLiteral("b.sav"));
        writeFile(a, QByteArray(16, '\1'));
        writeFile(b, QByteArray(16, '\2'));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.window.get(), &drop);
        QCOMPARE(s.window->search().StateCount(), std::size_t{2});
        QCOMPARE(s.window->stateList->topLevelItem(1)->text(1), QStringLiteral("b.sav"));
        QCOMPARE(s.window->stateList->topLevelItem(1)->text(3), QStringLiteral("as is"));

        // Moving a state keeps the steps, which name their states.
        s.window->changedButton->click();
        QVERIFY(s.waitIdle());
        s.window->stateList->setCurrentItem(s.window->stateList->topLevelItem(1));
        s.window->upButton->click();
        QCOMPARE(s.window->stateList->topLevelItem(0)->text(1), QStringLiteral("b.sav"));
        QCOMPARE(s.window->historyList->item(1)->text(), QStringLiteral("1. State 1 against state 2: changed: 16 left"));

        s.window->resize(s.window->minimumSizeHint().expandedTo(QSize(900, 600)));
        const QList<int> sizes = s.window->mainSplitter->sizes();
        const int left = sizes[0] + 60;
        s.window->mainSplitter->setSizes({left, sizes[0] + sizes[1] - left});
        QCOMPARE(s.window->mainSplitter->sizes()[0], left);
        splitAt = left;
        closedAt = s.window->size();
        // Closing with unsaved steps asks; No keeps the window open.
        QVERIFY(!s.window->close());
        QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Unsaved Search:")));
        s.dialogs.answers.enqueue(true);
        QVERIFY(s.window->close());
    }
    // The size and the splitters come back.
    Session next;
    QCOMPARE(next.window->size(), closedAt);
    QCOMPARE(next.window->mainSplitter->sizes()[0], splitAt);
}

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
