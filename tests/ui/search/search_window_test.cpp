// The search window on the offscreen platform, for what only the window
// does: its controls pass clicks and keys on to the session and show what it
// holds, the progress bar and Cancel, the hex view's picture, the table's
// header, the desktop habits and the layout it keeps. The search itself is
// tested on the session (search_session_test.cpp).

#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "neighbourhood_view.h"
#include "paint_counter.h"
#include "search_job.h"
#include "search_session.h"
#include "search_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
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

#include <algorithm>
#include <memory>

using Answer = UserDialogs::Answer;

namespace {

// A shown search window on fake dialogs, with a folder for its files.
struct Shown {
    FakeUserDialogs dialogs;
    QTemporaryDir folder;
    std::unique_ptr<SearchWindow> window;
    QStringList states;

    Shown() : window(std::make_unique<SearchWindow>(dialogs))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    SearchSession& session() const { return window->session(); }
    QString path(const QString& name) const { return folder.filePath(name); }

    void add(const QStringList& paths)
    {
        dialogs.fileLists.enqueue(paths);
        window->addButton->click();
    }

    // The hunt's four states and its three steps, through the controls.
    void hunt()
    {
        const QList<QByteArray> bytes = huntStates();
        for (int k = 0; k < 4; ++k) {
            states << path(QStringLiteral("hp%1.sav").arg(k + 1));
            writeFile(states.back(), bytes[k]);
        }
        window->widthBox->setCurrentIndex(1);
        add({states[0], states[1]});
        window->decreasedButton->click();
        QVERIFY(waitIdle(session()));
        add({states[2]});
        window->amountEdit->setText(QStringLiteral("5"));
        window->decreasedByButton->click();
        QVERIFY(waitIdle(session()));
        add({states[3]});
        window->increasedButton->click();
        QVERIFY(waitIdle(session()));
    }

    QStringList historyShown() const
    {
        QStringList rows;
        for (int row = 0; row < window->historyList->count(); ++row) {
            rows << window->historyList->item(row)->text();
        }
        return rows;
    }
};

} // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsDriveTheSession();
    void progressAndCancel();
    void settingsShowTheSession();
    void hexViewPaintsTheBytes();
    void tableHeaderAndFilter();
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

void SearchWindowTest::controlsDriveTheSession()
{
    Shown s;
    s.hunt();
    const SearchSession& session = s.session();
    QCOMPARE(session.search().Type().Width, 2);
    QCOMPARE(session.search().Steps().size(), std::size_t{3});
    QCOMPARE(session.search().Steps()[1].Request.Operand, 5);
    QCOMPARE(s.historyShown(), session.history());
    QCOMPARE(s.window->stateList->topLevelItemCount(), 4);
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(1), QStringLiteral("hp4.sav"));
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(3), QStringLiteral("as is"));
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(4), QStringLiteral("ready"));
    QCOMPARE(s.window->narrowLabel->text(), QStringLiteral("Narrow state 4 (hp4.sav) against:"));
    QCOMPARE(s.window->countLabel->text(),
             QStringLiteral("%1 candidates").arg(QLocale().toString(static_cast<qint64>(session.search().Candidates()->size()))));

    // Against the first state, through the menu's key.
    s.window->againstFirstButton->setChecked(true);
    QTest::keyClick(s.window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(waitIdle(session));
    QCOMPARE(s.historyShown().back(),
             QStringLiteral("4. State 4 against state 1: changed: %1 left").arg(session.search().Candidates()->size()));
    QVERIFY(s.window->isWindowModified());

    // An operand that is no number is refused; its box gets the focus.
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    s.window->valueEdit->setText(QStringLiteral("forty"));
    s.window->equalsButton->click();
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: Type the value V")));
    QVERIFY(s.window->valueEdit->hasFocus());
    QCOMPARE(s.window->statusLabel->text(), QStringLiteral("Type the value V that the last state holds, in decimal or with 0x in hex"));

    // Undo, a double-click in the history, redo: the list follows.
    s.window->undoAction->trigger();
    QCOMPARE(s.window->historyList->count(), 4);
    QVERIFY(s.window->redoAction->isEnabled());
    QListWidget* history = s.window->historyList;
    const QRect row = history->visualItemRect(history->item(1));
    // A double-click is a click, then the double-click event.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(session.search().Steps().size(), std::size_t{1});
    QCOMPARE(s.historyShown(), session.history());
    s.window->redoAction->trigger();
    QCOMPARE(s.historyShown(), session.history());
    QCOMPARE(history->count(), 3);
    s.dialogs.choices.enqueue(0);
    s.window->undoToAction->trigger();
    QCOMPARE(history->count(), 1);
    QVERIFY(!s.window->undoAction->isEnabled());
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("Every offset is a candidate"));
}

void SearchWindowTest::progressAndCancel()
{
    Shown s;
    // Four chunks of a scan, so that a cancel at the first tick stops it.
    QByteArray one(4 << 20, '\1');
    QByteArray two = one;
    for (qsizetype i = 0; i < two.size(); i += 3) {
        two[i] = '\2';
    }
    for (const auto& [name, bytes] : {std::pair{"one", one}, std::pair{"two", two}}) {
        s.states << s.path(QString::fromLatin1(name));
        writeFile(s.states.back(), bytes);
    }
    s.add(s.states);

    // At the first tick the worker waits until the window, still serving
    // events, has painted the progress bar and the Cancel button was clicked.
    PaintCounter paints(s.window->progressBar);
    bool paintedDuringJob = false;
    bool cancelLeftEnabled = true;
    s.session().job()->setTickHook([&](std::int64_t k) {
        if (k == 1) {
            QMetaObject::invokeMethod(
                s.window.get(),
                [&] {
                    paintedDuringJob = paints.count > 0 && s.window->progressBar->isVisible();
                    s.window->cancelButton->click();
                    cancelLeftEnabled = s.window->cancelButton->isEnabled();
                },
                Qt::BlockingQueuedConnection);
        }
    });
    s.window->changedButton->click();
    QVERIFY(s.session().busy());
    QVERIFY(!s.window->changedButton->isEnabled());
    QVERIFY(s.window->cancelAction->isEnabled());
    QVERIFY(waitIdle(s.session()));
    s.session().job()->setTickHook(nullptr);
    QVERIFY(paintedDuringJob);
    QVERIFY(!cancelLeftEnabled);
    QVERIFY(s.session().search().Steps().empty());
    QCOMPARE(s.window->statusLabel->text(), QStringLiteral("The step was cancelled; the candidates are as they were."));
    QVERIFY(!s.window->progressBar->isVisible());
    QVERIFY(!s.window->cancelButton->isVisible());
    QVERIFY(s.window->changedButton->isEnabled());
    QCOMPARE(s.dialogs.messages, QStringList());

    // Closing in the middle of a step stops it and shows nothing. The step
    // is held at its first tick until the close has raised the cancel.
    SearchJob* job = s.session().job();
    job->setTickHook([job](std::int64_t) {
        while (!job->cancelRequested()) {
            QThread::msleep(1);
        }
    });
    s.window->changedButton->click();
    QVERIFY(s.session().busy());
    QVERIFY(s.window->close());
    QVERIFY(!s.session().busy());
    QVERIFY(s.session().search().Steps().empty());
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchWindowTest::settingsShowTheSession()
{
    Shown s;
    const QString a = s.path(QStringLiteral("a.sav"));
    const QString b = s.path(QStringLiteral("b.sav"));
    writeFile(a, QByteArray(64, '\1'));
    writeFile(b, QByteArray(64, '\2'));
    s.add({a, b});
    s.window->changedButton->click();
    QVERIFY(waitIdle(s.session()));
    // No: the steps stay and the box goes back.
    s.window->signedBox->setChecked(true);
    QCOMPARE(s.dialogs.questions.size(), 1);
    QVERIFY(!s.window->signedBox->isChecked());
    QVERIFY(!s.session().search().Type().Signed);
    // Yes: the type the boxes show.
    s.dialogs.answers.enqueue(Answer::Yes);
    s.window->bigEndianBox->setChecked(true);
    s.window->alignBox->setCurrentIndex(2);
    QVERIFY(s.session().search().Type().BigEndian);
    QCOMPARE(s.session().search().Align(), 4);
    QCOMPARE(s.window->historyList->count(), 1);
    // The range's ends, and a bad one put back.
    s.window->rangeBox->setChecked(true);
    QVERIFY(s.window->rangeStartEdit->isEnabled());
    s.window->rangeStartEdit->setText(QStringLiteral("0x10"));
    s.window->rangeEndEdit->setText(QStringLiteral("48"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QCOMPARE(s.session().search().RangeFirst(), 16);
    QCOMPARE(s.window->rangeStartEdit->text(), QStringLiteral("16"));
    s.window->rangeEndEdit->setText(QStringLiteral("8"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QCOMPARE(s.window->rangeEndEdit->text(), QStringLiteral("48"));
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: The offset range must be")));
    s.window->rangeBox->setChecked(false);
    QVERIFY(!s.session().search().HasRange());
    QVERIFY(!s.window->rangeStartEdit->isEnabled());
}

void SearchWindowTest::hexViewPaintsTheBytes()
{
    Shown s;
    QByteArray base(256, '\x11');
    QList<QByteArray> bytes = {base, base, base};
    put16(bytes[0], 0x40, 50);
    put16(bytes[1], 0x40, 45);
    put16(bytes[2], 0x40, 40);
    bytes[1][0x48] = '\x22';
    for (int k = 0; k < 3; ++k) {
        s.states << s.path(QStringLiteral("s%1").arg(k));
        writeFile(s.states.back(), bytes[k]);
    }
    s.window->widthBox->setCurrentIndex(1);
    s.add(s.states);
    s.window->decreasedButton->click();
    QVERIFY(waitIdle(s.session()));
    // Selecting a row shows the bytes around its candidate.
    s.window->table->setCurrentIndex(s.session().candidateModel()->index(1, 0));
    NeighbourhoodView* view = s.window->neighbourhood;
    QCOMPARE(view->bytes().Offset(), 0x40);
    QCOMPARE(view->bytes().Rows().size(), std::size_t{3});

    // Painted: the marked byte on its colour, an unmarked one on the base,
    // the frame in the highlight colour.
    const int at = 0x40 - 0x30;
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

    // New candidates clear it.
    s.window->undoAction->trigger();
    QCOMPARE(view->bytes().Rows().size(), std::size_t{0});
}

void SearchWindowTest::tableHeaderAndFilter()
{
    Shown s;
    s.hunt();
    CandidateTableModel* model = s.session().candidateModel();
    const int rows = model->rowCount();
    QVERIFY(rows >= 2);

    s.window->table->selectAll();
    s.window->copyAction->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows + 1);
    QCOMPARE(s.window->statusLabel->text(), QStringLiteral("Copied %1 row(s)").arg(rows));

    // A click on the header of state 4 sorts by its value.
    QHeaderView* header = s.window->table->horizontalHeader();
    const int column = model->firstStateColumn() + 3;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);
    QCOMPARE(model->order().Descending, header->sortIndicatorOrder() == Qt::DescendingOrder);

    // Return filters at once; clearing the box shows every row in the same
    // order.
    s.window->filterEdit->setText(QStringLiteral("90"));
    QMetaObject::invokeMethod(s.window->filterEdit, "returnPressed");
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(s.window->shownLabel->text(), QStringLiteral("1 shown"));
    s.window->filterEdit->clear();
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(s.window->shownLabel->text(), QStringLiteral("%1 shown").arg(rows));
    QCOMPARE(header->sortIndicatorSection(), column);

    // Typing waits for a pause before it filters.
    QTest::keyClicks(s.window->filterEdit, QStringLiteral("0x1230"));
    QCOMPARE(model->rowCount(), rows);
    QTRY_COMPARE(model->rowCount(), 1);
    QVERIFY(waitIdle(s.session()));
}

void SearchWindowTest::desktopConventions()
{
    QSize closedAt;
    int splitAt = 0;
    {
        Shown s;
        const std::pair<QAction*, QKeySequence::StandardKey> standard[] = {
            {s.window->openSearchAction, QKeySequence::Open}, {s.window->saveSearchAction, QKeySequence::Save},
            {s.window->saveSearchAsAction, QKeySequence::SaveAs}, {s.window->closeAction, QKeySequence::Close},
            {s.window->copyAction, QKeySequence::Copy},       {s.window->undoAction, QKeySequence::Undo},
            {s.window->redoAction, QKeySequence::Redo},       {s.window->findAction, QKeySequence::Find},
            {s.window->cancelAction, QKeySequence::Cancel},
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
        QCOMPARE(s.window->windowTitle(), QStringLiteral("Search several states[*] - Marvek Win"));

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
        QCOMPARE(s.session().search().StateCount(), std::size_t{2});
        QCOMPARE(s.window->stateList->topLevelItem(1)->text(1), QStringLiteral("b.sav"));

        // Moving a state keeps the steps, which name their states; the moved
        // state stays selected.
        s.window->changedButton->click();
        QVERIFY(waitIdle(s.session()));
        s.window->stateList->setCurrentItem(s.window->stateList->topLevelItem(1));
        s.window->upButton->click();
        QCOMPARE(s.window->stateList->topLevelItem(0)->text(1), QStringLiteral("b.sav"));
        QCOMPARE(s.window->stateList->currentIndex().row(), 0);
        QVERIFY(!s.window->upButton->isEnabled());
        QCOMPARE(s.window->historyList->item(1)->text(), QStringLiteral("1. State 1 against state 2: changed: 16 left"));
        // A saved search names the window.
        const QString saved = s.path(QStringLiteral("drop.marvek-search"));
        s.dialogs.names.enqueue(saved);
        s.window->saveSearchAsAction->trigger();
        QCOMPARE(s.window->windowTitle(), QStringLiteral("drop.marvek-search[*] - Marvek Win"));
        QVERIFY(!s.window->isWindowModified());
        // The list's own keys.
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        s.window->stateList->setFocus();
        QTest::keyClick(s.window->stateList, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(s.window->stateList->topLevelItem(1)->text(1), QStringLiteral("b.sav"));
        QVERIFY(s.window->isWindowModified());
        // Opened again in another window with a state gone since: the state
        // is marked in red.
        QFile::remove(b);
        {
            Shown other;
            other.session().openSearch(saved);
            QVERIFY(waitIdle(other.session()));
            QTreeWidgetItem* gone = other.window->stateList->topLevelItem(0);
            QCOMPARE(gone->text(4), QStringLiteral("cannot be read: No such file or directory"));
            QCOMPARE(gone->foreground(1).color(), QColor(176, 0, 0));
            QCOMPARE(other.window->stateList->topLevelItem(1)->text(4), QStringLiteral("ready"));
            QVERIFY(other.window->isWindowModified());
        }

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
        // Every dialog of the session opened over the window.
        QVERIFY(!s.dialogs.parents.isEmpty());
        QVERIFY(std::all_of(s.dialogs.parents.begin(), s.dialogs.parents.end(),
                            [&s](QWidget* parent) { return parent == s.window.get(); }));
        s.dialogs.answers.enqueue(Answer::Yes);
        QVERIFY(s.window->close());
    }
    // The size and the splitters come back.
    Shown next;
    QCOMPARE(next.window->size(), closedAt);
    QCOMPARE(next.window->mainSplitter->sizes()[0], splitAt);
}

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
