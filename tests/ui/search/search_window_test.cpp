// The search window on the offscreen platform, for what only the window
// does: its controls pass clicks and keys on to the session and show what it
// holds, undo and redo wherever the focus is, the count, the progress bar
// and Cancel, the hex view's picture, the table's header, the filter's box,
// the path boxes, mnemonics, the desktop habits and the layout it keeps. The
// search itself is tested on the session (search_session_test.cpp).

#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "fake_user_dialogs.h"
#include "hunt_fixture.h"
#include "neighbourhood_view.h"
#include "paint_counter.h"
#include "search_job.h"
#include "search_session.h"
#include "path_field.h"
#include "scan/step_table.h"
#include "search_file.h"
#include "search_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QGroupBox>
#include <QMap>
#include <QMenu>
#include <QTextDocument>
#include <QScreen>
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
        QVERIFY(waitIdle(session()));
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
        window->valuedBox->setCurrentIndex(1);  // decreased by N
        window->valueEdit->setText(QStringLiteral("5"));
        window->applyButton->click();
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

    void activate() const
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
};

// The mnemonic letter of a text: the one after a single &.
QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return QChar();
};

// The entry of the regions' menu named `name`.
QAction* regionEntry(const SearchWindow& window, const QString& name)
{
    for (QAction* entry : window.regionMenu->actions()) {
        if (entry->text() == name) {
            return entry;
        }
    }
    return nullptr;
}

// Opens the regions' menu under its button, without waiting in it.
bool openRegionMenu(const SearchWindow& window)
{
    window.regionMenu->popup(window.regionButton->mapToGlobal(QPoint(0, window.regionButton->height())));
    return QTest::qWaitForWindowExposed(window.regionMenu);
}

// Ticks `names` in the regions' menu from the keyboard alone: Down to each,
// Space, and Return at the end.
void tickRegionsByKeys(SearchWindow& window, const QStringList& names)
{
    QVERIFY(openRegionMenu(window));
    QMenu* menu = window.regionMenu;
    for (const QString& name : names) {
        QAction* wanted = regionEntry(window, name);
        QVERIFY2(wanted != nullptr, qPrintable(name));
        for (int press = 0; press < 2 * menu->actions().size() && menu->activeAction() != wanted; ++press) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QCOMPARE(menu->activeAction(), wanted);
        QTest::keyClick(menu, Qt::Key_Space);
        QVERIFY(menu->isVisible());
        QVERIFY(wanted->isChecked());
    }
    QTest::keyClick(menu, Qt::Key_Return);
    QVERIFY(!menu->isVisible());
    QVERIFY(waitIdle(window.session()));
}

// One click on an entry of the regions' menu, as the mouse gives it.
void clickRegion(SearchWindow& window, const QString& name)
{
    QVERIFY(openRegionMenu(window));
    QAction* entry = regionEntry(window, name);
    QVERIFY2(entry != nullptr, qPrintable(name));
    const QPoint at = window.regionMenu->actionGeometry(entry).center();
    // From elsewhere, so that the pointer moves onto the entry.
    QTest::mouseMove(window.regionMenu, QPoint(window.regionMenu->width() - 2, window.regionMenu->height() - 2));
    QTest::mouseMove(window.regionMenu, at);
    QTRY_COMPARE(window.regionMenu->activeAction(), entry);
    QTest::mouseClick(window.regionMenu, Qt::LeftButton, {}, at);
    QVERIFY(!window.regionMenu->isVisible());
    QVERIFY(waitIdle(window.session()));
}

} // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsDriveTheSession();
    void undoAndRedoWhereverTheFocusIs();
    void theCountAndNoCandidateLeft();
    void progressAndCancel();
    void settingsShowTheSession();
    void aKindKeepsAWidthItHas_data();
    void aKindKeepsAWidthItHas();
    void severalTypesInTheTypeBox();
    void hexViewPaintsTheBytes();
    void tableHeaderAndFilter();
    void pathBoxesAndTheWatch();
    void mnemonicsAreUnique();
    void desktopConventions();
    void countsMatchTheCommandLine_data();
    void countsMatchTheCommandLine();
    void regionMenuFromTheKeyboard();
    void shortcutsAreUnique();
    void everyStepHasItsMenuEntryKeyAndSavedName();
    void aRowThatCannotBeACheatSaysWhy();
    void statesWarnInTheWindow();
    void sixStatesInSightAtTheDefaultSize();
    void bigEndianFollowsTheConsoleUntilSetByHand();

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
    QCOMPARE(session.search().Steps()[1].Request.Operand, std::string("5"));
    QCOMPARE(s.historyShown(), session.history());
    QCOMPARE(s.window->stateList->topLevelItemCount(), 4);
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(1), QStringLiteral("hp4.sav"));
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(3), QStringLiteral("as is"));
    QCOMPARE(s.window->stateList->topLevelItem(3)->text(4), QStringLiteral("ready"));
    // The pair the next step takes: the newest against the one before.
    QCOMPARE(s.window->baseBox->currentText(), QStringLiteral("3"));
    QCOMPARE(s.window->stateBox->currentText(), QStringLiteral("4"));
    QCOMPARE(s.window->countLabel->text(), session.countText());

    // Against the first state, chosen in its box, through the menu's key.
    s.window->baseBox->setCurrentIndex(0);
    QMetaObject::invokeMethod(s.window->baseBox, "activated", Q_ARG(int, 0));
    QTest::keyClick(s.window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(waitIdle(session));
    QCOMPARE(s.historyShown().back().section(QStringLiteral(" — "), 0, 0), QStringLiteral("4. state 1 → state 4: changed"));
    QVERIFY(s.window->isWindowModified());
    QCOMPARE(s.window->baseBox->currentText(), QStringLiteral("3"));

    // A number that is none is refused; its box gets the focus. Enter in a
    // value box applies the step.
    s.activate();
    s.window->valuedBox->setCurrentIndex(2);  // equals V
    s.window->valueEdit->setText(QStringLiteral("forty"));
    s.window->applyButton->click();
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: Type the value V")));
    QVERIFY(s.window->valueEdit->hasFocus());
    s.window->valueEdit->setText(QStringLiteral("80"));
    QTest::keyClick(s.window->valueEdit, Qt::Key_Return);
    QVERIFY(waitIdle(session));
    QCOMPARE(session.search().Steps().size(), std::size_t{5});
    QCOMPARE(session.search().Steps().back().Request.Operand, std::string("80"));
    QCOMPARE(s.historyShown().back().section(QStringLiteral(" — "), 0, 0), QStringLiteral("5. state 3 → state 4: equals 80"));
}

void SearchWindowTest::undoAndRedoWhereverTheFocusIs()
{
    Shown s;
    s.hunt();
    s.activate();
    const SearchSession& session = s.session();
    QListWidget* history = s.window->historyList;
    // In the table, and in a value box with no edit of its own: the step.
    s.window->table->setFocus();
    QTest::keyClick(s.window->table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(session.search().Steps().size(), std::size_t{2});
    s.window->valueEdit->setFocus();
    QTest::keyClick(s.window->valueEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(session.search().Steps().size(), std::size_t{1});
    QTest::keyClick(s.window->valueEdit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(session.search().Steps().size(), std::size_t{2});
    // The undone step is listed, greyed, after the steps done.
    QCOMPARE(history->count(), 4);
    QCOMPARE(history->item(3)->text(), QStringLiteral("3. state 3 → state 4: increased (undone)"));
    // A box holding an edit not yet applied undoes its own typing.
    QTest::keyClicks(s.window->valueEdit, QStringLiteral("7"));
    QCOMPARE(s.window->valueEdit->text(), QStringLiteral("57"));
    QTest::keyClick(s.window->valueEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.window->valueEdit->text(), QStringLiteral("5"));
    QCOMPARE(session.search().Steps().size(), std::size_t{2});
    // The Edit menu does the same.
    s.window->undoAction->trigger();
    QCOMPARE(session.search().Steps().size(), std::size_t{1});
    // A double-click on an earlier step goes back to it, the later ones
    // kept; on an undone one, forward to it.
    QCOMPARE(history->count(), 4);
    const QRect undone = history->visualItemRect(history->item(3));
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, undone.center());
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, undone.center());
    QCOMPARE(session.search().Steps().size(), std::size_t{3});
    const QRect start = history->visualItemRect(history->item(0));
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, start.center());
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, start.center());
    QCOMPARE(session.search().Steps().size(), std::size_t{0});
    QCOMPARE(history->count(), 4);
    s.window->redoAction->trigger();
    QCOMPARE(session.search().Steps().size(), std::size_t{1});
    // Only a new step drops them, and the window says so.
    s.window->changedButton->click();
    QVERIFY(waitIdle(session));
    QVERIFY(!s.window->redoAction->isEnabled());
    QCOMPARE(history->count(), 3);
    QVERIFY2(s.window->statusLabel->text().contains(QStringLiteral("the 2 undone step(s) after it were dropped")),
             qPrintable(s.window->statusLabel->text()));
}

void SearchWindowTest::theCountAndNoCandidateLeft()
{
    Shown s;
    const QString a = s.path(QStringLiteral("a.sav"));
    const QString b = s.path(QStringLiteral("b.sav"));
    writeFile(a, QByteArray(64, '\1'));
    writeFile(b, QByteArray(64, '\2'));
    s.add({a, b});
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("every offset is a candidate"));
    s.window->increasedButton->click();
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("64 candidates"));
    s.window->decreasedButton->click();
    QVERIFY(waitIdle(s.session()));
    // None left: said with a way back, and the table shows no old rows.
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("no candidate left — step undone? [<a href=\"undo\">Undo</a>]"));
    QTextDocument shown;
    shown.setHtml(s.window->countLabel->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("no candidate left — step undone? [Undo]"));
    QCOMPARE(s.window->table->model()->rowCount(), 0);
    emit s.window->countLabel->linkActivated(QStringLiteral("undo"));
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("64 candidates"));
    QCOMPARE(s.window->table->model()->rowCount(), 64);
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
    int valueDuringJob = 0;
    s.session().job()->setTickHook([&](std::int64_t k) {
        if (k == 2) {
            QMetaObject::invokeMethod(
                s.window.get(),
                [&] {
                    paintedDuringJob = paints.count > 0 && s.window->progressBar->isVisible();
                    valueDuringJob = s.window->progressBar->value();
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
    QVERIFY(valueDuringJob >= 1);
    QVERIFY(!cancelLeftEnabled);
    QVERIFY(s.session().search().Steps().empty());
    QCOMPARE(s.window->statusLabel->text(), QStringLiteral("The step was cancelled; the candidates are as they were."));
    // The bar is empty once the job has ended.
    QCOMPARE(s.window->progressBar->value(), 0);
    QVERIFY(!s.window->cancelButton->isVisible());
    QVERIFY(s.window->changedButton->isEnabled());
    QCOMPARE(s.dialogs.messages, QStringList());

    // Closing in the middle of a step asks, and on Discard stops it. The
    // step is held at its first tick until the close has raised the cancel.
    SearchJob* job = s.session().job();
    job->setTickHook([job](std::int64_t) {
        while (!job->cancelRequested()) {
            QThread::msleep(1);
        }
    });
    s.window->changedButton->click();
    QVERIFY(s.session().busy());
    s.dialogs.answers.enqueue(Answer::Discard);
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
    // The steps run again with the type the boxes show.
    s.window->bigEndianBox->setChecked(true);
    QVERIFY(waitIdle(s.session()));
    s.window->alignBox->setCurrentIndex(2);
    QVERIFY(waitIdle(s.session()));
    QVERIFY(s.session().search().Type().BigEndian);
    QCOMPARE(s.session().search().Align(), 4);
    QCOMPARE(s.window->historyList->count(), 2);
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("16 candidates"));
    QCOMPARE(s.dialogs.questions, QStringList());
    // The range's ends, and a bad one put back.
    s.window->rangeBox->setChecked(true);
    QVERIFY(s.window->rangeStartEdit->isEnabled());
    s.window->rangeStartEdit->setText(QStringLiteral("0x10"));
    s.window->rangeEndEdit->setText(QStringLiteral("48"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.session().search().RangeFirst(), 16);
    QCOMPARE(s.window->rangeStartEdit->text(), QStringLiteral("16"));
    s.window->rangeEndEdit->setText(QStringLiteral("8"));
    QMetaObject::invokeMethod(s.window->rangeEndEdit, "editingFinished");
    QCOMPARE(s.window->rangeEndEdit->text(), QStringLiteral("48"));
    QVERIFY(s.dialogs.messages.back().startsWith(QStringLiteral("Error: The offset range must be")));
    s.window->rangeBox->setChecked(false);
    QVERIFY(waitIdle(s.session()));
    QVERIFY(!s.session().search().HasRange());
    QVERIFY(!s.window->rangeStartEdit->isEnabled());
}

void SearchWindowTest::aKindKeepsAWidthItHas_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("kept");
    QTest::newRow("float from 1 byte") << QStringLiteral("1 byte") << QStringLiteral("float") << QStringLiteral("4 bytes");
    QTest::newRow("float from 3 bytes") << QStringLiteral("3 bytes") << QStringLiteral("float") << QStringLiteral("4 bytes");
    QTest::newRow("float of 8 bytes") << QStringLiteral("8 bytes") << QStringLiteral("float") << QStringLiteral("8 bytes");
    QTest::newRow("BCD from 8 bytes") << QStringLiteral("8 bytes") << QStringLiteral("BCD") << QStringLiteral("4 bytes");
    QTest::newRow("BCD of 2 bytes") << QStringLiteral("2 bytes") << QStringLiteral("BCD") << QStringLiteral("2 bytes");
}

void SearchWindowTest::aKindKeepsAWidthItHas()
{
    QFETCH(QString, width);
    QFETCH(QString, kind);
    QFETCH(QString, kept);
    Shown s;
    s.window->signedBox->setChecked(true);
    s.window->widthBox->setCurrentIndex(s.window->widthBox->findText(width));
    QCOMPARE(s.window->widthBox->currentText(), width);
    s.window->kindBox->setCurrentIndex(s.window->kindBox->findText(kind));
    QCOMPARE(s.window->widthBox->currentText(), kept);
    QVERIFY(!s.window->signedBox->isChecked());
}

void SearchWindowTest::severalTypesInTheTypeBox()
{
    Shown s;
    const QString a = s.path(QStringLiteral("a.sav"));
    const QString b = s.path(QStringLiteral("b.sav"));
    QByteArray second(64, '\1');
    second[10] = '\2';
    writeFile(a, QByteArray(64, '\1'));
    writeFile(b, second);
    s.add({a, b});
    const auto enabled = [&s] {
        return QList<bool>{s.window->widthBox->isEnabled(), s.window->signedBox->isEnabled(),
                           s.window->bigEndianBox->isEnabled()};
    };
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("every offset is a candidate"));
    // Every type at any offset of 64 bytes: 3 types of 1 byte, 6 of 2, 6
    // of 3, 8 of 4 and 6 of 8.
    s.window->kindBox->setCurrentIndex(s.window->kindBox->findText(QStringLiteral("any type")));
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.session().search().Settings().Lanes, marvek::ValueType::Every());
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("1,772 candidates of 29 types"));
    // Natural: 2-byte types at even offsets, 4 and 8 at their multiples.
    s.window->alignBox->setCurrentIndex(s.window->alignBox->findText(QStringLiteral("natural")));
    QVERIFY(waitIdle(s.session()));
    QVERIFY(s.session().search().Settings().NaturalAlign);
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("932 candidates of 29 types"));
    // A step: the table's rows are offsets, with their types.
    s.window->changedButton->click();
    QVERIFY(waitIdle(s.session()));
    const CandidateTableModel* model = s.session().candidateModel();
    QCOMPARE(model->headerData(model->typeColumn(), Qt::Horizontal).toString(), QStringLiteral("Type"));
    QVERIFY(model->rowCount() > 0);
    QCOMPARE(s.window->table->horizontalHeader()->sortIndicatorSection(), model->typeColumn());
    s.window->table->selectRow(0);
    QVERIFY(s.window->keepTypeAction->isVisible());
    QVERIFY(s.window->keepTypeAction->isEnabled());

    // Some types: ticked in a list, kept in the settings for the next time.
    s.dialogs.tickLists.enqueue(QList<int>{0, 2});
    s.window->kindBox->setCurrentIndex(s.window->kindBox->findText(QStringLiteral("some types…")));
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.dialogs.offered.size(), qsizetype{29});
    QCOMPARE(s.session().search().Settings().Lanes,
             (std::vector{*marvek::ValueType::FromShortName("u8"), *marvek::ValueType::FromShortName("u16le")}));
    QCOMPARE(QSettings().value(QStringLiteral("search/someTypes")).toStringList(),
             (QStringList{QStringLiteral("u8"), QStringLiteral("u16le")}));
    // One type again: everything as it was, the Type column gone.
    s.window->kindBox->setCurrentIndex(s.window->kindBox->findText(QStringLiteral("integer")));
    QVERIFY(waitIdle(s.session()));
    QVERIFY(!s.session().search().Settings().Typed());
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    QCOMPARE(model->typeColumn(), -1);
    s.window->table->selectRow(0);
    QVERIFY(!s.window->keepTypeAction->isVisible());
    // Some types cancelled: the box shows the search's one type.
    s.window->kindBox->setCurrentIndex(s.window->kindBox->findText(QStringLiteral("some types…")));
    QCOMPARE(s.dialogs.ticked, (QList<int>{0, 2}));
    QCOMPARE(s.window->kindBox->currentText(), QStringLiteral("integer"));
    QVERIFY(!s.session().search().Settings().Typed());
    QCOMPARE(s.dialogs.messages, QStringList());
    QSettings().remove(QStringLiteral("search/someTypes"));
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

    // State headers elide, their tooltip names the state whole; the
    // difference is the current step's.
    QHeaderView* header = s.window->table->horizontalHeader();
    QCOMPARE(header->textElideMode(), Qt::ElideMiddle);
    const int column = model->firstStateColumn() + 3;
    QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("4: hp4.sav\n%1").arg(s.states[3]));
    QCOMPARE(model->headerData(model->differenceColumn(), Qt::Horizontal).toString(), QStringLiteral("Difference 3 → 4"));
    // The offsets are in the fixed-width font, the values in the table's own.
    const QVariant offsetFont = model->index(0, 0).data(Qt::FontRole);
    QVERIFY(offsetFont.isValid());
    QCOMPARE(offsetFont.value<QFont>(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QVERIFY(!model->index(0, column).data(Qt::FontRole).isValid());

    // A click on the header of state 4 sorts by its value.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(model->order().SortKey, marvek::CandidateOrder::Key::Value);

    // Return filters at once; clearing the box shows every row in the same
    // order.
    s.window->filterEdit->setText(QStringLiteral("90"));
    QMetaObject::invokeMethod(s.window->filterEdit, "returnPressed");
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(s.window->shownLabel->text(), QStringLiteral("1 shown"));
    // A filter that does not parse keeps the box red and says why; it
    // shows every row, never the old filter's.
    s.window->filterEdit->setText(QStringLiteral("9o"));
    QMetaObject::invokeMethod(s.window->filterEdit, "returnPressed");
    QVERIFY(waitIdle(s.session()));
    QVERIFY(s.window->filterEdit->property("invalid").toBool());
    QCOMPARE(s.window->filterEdit->palette().color(QPalette::Base), QColor(255, 208, 208));
    QVERIFY(s.window->filterEdit->toolTip().startsWith(QStringLiteral("\"9o\" is not a number")));
    QCOMPARE(model->rowCount(), rows);
    s.window->filterEdit->clear();
    QVERIFY(waitIdle(s.session()));
    QVERIFY(!s.window->filterEdit->property("invalid").toBool());
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(header->sortIndicatorSection(), column);

    // Typing waits for a pause before it filters.
    QTest::keyClicks(s.window->filterEdit, QStringLiteral("0x1230"));
    QCOMPARE(model->rowCount(), rows);
    QTRY_COMPARE(model->rowCount(), 1);
    QVERIFY(waitIdle(s.session()));
}

void SearchWindowTest::pathBoxesAndTheWatch()
{
    Shown s;
    const QString slot = s.path(QStringLiteral("game.ss1"));
    writeFile(slot, QByteArray(32, '\5'));
    // A click on the watched slot's box opens its dialog; the window shows
    // the slot and the menu stops watching.
    s.dialogs.names.enqueue(slot);
    QTest::mouseClick(s.window->watchField, Qt::LeftButton);
    QCOMPARE(s.dialogs.requests.back().title, QStringLiteral("Watch a File"));
    QVERIFY(waitIdle(s.session()));
    QVERIFY(s.session().watching());
    QCOMPARE(s.window->watchField->text(), slot);
    QCOMPARE(s.window->watchAction->text(), QStringLiteral("Stop &Watching game.ss1"));
    QCOMPARE(s.session().search().StateCount(), std::size_t{1});
    // The step each new state applies, with one key.
    s.activate();
    QTest::keyClick(s.window.get(), Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(s.session().watchStep(), std::optional(marvek::MatchRule::Test::Decreased));
    QCOMPARE(s.window->watchStepBox->currentText(), QStringLiteral("then decreased"));
    writeFile(slot, QByteArray(32, '\4'));
    for (int look = 0; look < 100 && s.session().search().Steps().empty(); ++look) {
        s.session().pollWatch();
        QVERIFY(waitIdle(s.session()));
    }
    QCOMPARE(s.session().search().StateCount(), std::size_t{2});
    QCOMPARE(s.window->countLabel->text(), QStringLiteral("32 candidates"));
    s.window->watchAction->trigger();
    QVERIFY(!s.session().watching());
    QCOMPARE(s.window->watchAction->text(), QStringLiteral("&Watch a file…"));
    // The start's box opens the report dialog.
    QTest::mouseClick(s.window->startField, Qt::LeftButton);
    QCOMPARE(s.dialogs.requests.back().title, QStringLiteral("Start From a Report"));
}

void SearchWindowTest::mnemonicsAreUnique()
{
    Shown s;
    // The window's own: the menu bar's titles and every control's.
    QMap<QChar, QString> taken;
    auto take = [&taken](const QString& text) {
        const QChar key = mnemonicOf(text);
        if (key.isNull()) {
            return;
        }
        QVERIFY2(!taken.contains(key), qPrintable(QStringLiteral("%1 and %2 share &%3").arg(taken.value(key), text, key)));
        taken.insert(key, text);
    };
    for (QAction* menu : s.window->menuBar()->actions()) {
        take(menu->text());
    }
    for (QAbstractButton* button : s.window->findChildren<QAbstractButton*>()) {
        take(button->text());
    }
    for (QLabel* label : s.window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            take(label->text());
        }
    }
    for (QGroupBox* box : s.window->findChildren<QGroupBox*>()) {
        take(box->title());
    }
    QVERIFY(taken.size() >= 15);
    // Each menu's own items.
    for (QMenu* menu : s.window->menuBar()->findChildren<QMenu*>()) {
        QMap<QChar, QString> items;
        for (QAction* item : menu->actions()) {
            const QChar key = mnemonicOf(item->text());
            if (!key.isNull()) {
                QVERIFY2(!items.contains(key),
                         qPrintable(QStringLiteral("%1 and %2 share &%3").arg(items.value(key), item->text(), key)));
                items.insert(key, item->text());
            }
        }
    }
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
            {s.window->copyAction, QKeySequence::Copy},       {s.window->findAction, QKeySequence::Find},
            {s.window->cancelAction, QKeySequence::Cancel},
        };
        // The platform's key where it has one; undo and redo are Ctrl+Z and
        // Ctrl+Shift+Z.
        for (const auto& [made, key] : standard) {
            if (!QKeySequence::keyBindings(key).isEmpty()) {
                QCOMPARE(made->shortcut(), QKeySequence(key));
            }
        }
        QCOMPARE(s.window->undoAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(s.window->redoAction->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        for (QAction* made : s.window->menuBar()->findChildren<QAction*>()) {
            QVERIFY2(made->isSeparator() || made->menu() || !made->shortcut().isEmpty(), qPrintable(made->text()));
            if (made->objectName().startsWith(QLatin1String("narrow-"))) {
                QVERIFY(!made->autoRepeat());
            }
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
        QVERIFY(waitIdle(s.session()));
        QCOMPARE(s.session().search().StateCount(), std::size_t{2});
        QCOMPARE(s.window->stateList->topLevelItem(1)->text(1), QStringLiteral("b.sav"));
        // The status column is as wide as its text.
        QTreeWidget* list = s.window->stateList;
        QVERIFY(list->header()->sectionSize(4) >=
                list->fontMetrics().horizontalAdvance(list->topLevelItem(1)->text(4)));

        // Moving a state that a step compares asks first, then runs the
        // step again on the states in its places; the moved state stays
        // selected.
        s.window->changedButton->click();
        QVERIFY(waitIdle(s.session()));
        list->setCurrentItem(list->topLevelItem(1));
        s.dialogs.answers.enqueue(Answer::Yes);
        s.window->upButton->click();
        QVERIFY(waitIdle(s.session()));
        QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Move a State:")));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("b.sav"));
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY(!s.window->upButton->isEnabled());
        QCOMPARE(s.window->historyList->item(1)->text(), QStringLiteral("1. state 1 → state 2: changed — 16 candidates"));
        // A saved search names the window.
        const QString saved = s.path(QStringLiteral("drop.marvek-search"));
        s.dialogs.names.enqueue(saved);
        s.window->saveSearchAsAction->trigger();
        QCOMPARE(s.window->windowTitle(), QStringLiteral("drop.marvek-search[*] - Marvek Win"));
        QVERIFY(!s.window->isWindowModified());
        // The list's own keys.
        s.activate();
        list->setFocus();
        s.dialogs.answers.enqueue(Answer::Yes);
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(waitIdle(s.session()));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("b.sav"));
        QVERIFY(s.window->isWindowModified());

        s.window->resize(s.window->minimumSizeHint().expandedTo(QSize(900, 600)));
        const QList<int> sizes = s.window->mainSplitter->sizes();
        const int left = sizes[0] + 60;
        s.window->mainSplitter->setSizes({left, sizes[0] + sizes[1] - left});
        QCOMPARE(s.window->mainSplitter->sizes()[0], left);
        splitAt = left;
        closedAt = s.window->size();
        // Closing with unsaved work asks; Cancel keeps the window open.
        QVERIFY(!s.window->close());
        QVERIFY(s.dialogs.questions.back().startsWith(QStringLiteral("Unsaved Search:")));
        // Every dialog of the session opened over the window.
        QVERIFY(!s.dialogs.parents.isEmpty());
        QVERIFY(std::all_of(s.dialogs.parents.begin(), s.dialogs.parents.end(),
                            [&s](QWidget* parent) { return parent == s.window.get(); }));
        // Save: saved again, then closed.
        s.dialogs.answers.enqueue(Answer::Save);
        QVERIFY(s.window->close());
        QVERIFY(readFile(saved).contains("\"version\": 2"));
    }
    // The size and the splitters come back.
    Shown next;
    QCOMPARE(next.window->size(), closedAt);
    QCOMPARE(next.window->mainSplitter->sizes()[0], splitAt);
}

void SearchWindowTest::countsMatchTheCommandLine_data()
{
    QTest::addColumn<QStringList>("regions");  // ticked before the first step
    QTest::addColumn<QString>("range");        // "START:END" typed instead, or none
    QTest::addColumn<QString>("clicked");      // the region box clicked after the six steps
    QTest::addColumn<QString>("before");       // the count before the first step
    QTest::newRow("IWRAM") << QStringList{QStringLiteral("IWRAM")} << QString() << QStringLiteral("EWRAM")
                           << QStringLiteral("8,192 candidates in IWRAM");
    QTest::newRow("IWRAM and EWRAM") << QStringList{QStringLiteral("IWRAM"), QStringLiteral("EWRAM")} << QString()
                                     << QStringLiteral("EWRAM") << QStringLiteral("73,728 candidates in IWRAM, EWRAM");
    QTest::newRow("an offset range") << QStringList() << QStringLiteral("0x19000:0x61000") << QStringLiteral("IWRAM")
                                     << QStringLiteral("every offset is a candidate");
}

void SearchWindowTest::countsMatchTheCommandLine()
{
    QFETCH(QStringList, regions);
    QFETCH(QString, range);
    QFETCH(QString, clicked);
    QFETCH(QString, before);
    Shown s;
    s.window->widthBox->setCurrentIndex(s.window->widthBox->findText(QStringLiteral("4 bytes")));
    s.window->alignBox->setCurrentIndex(s.window->alignBox->findText(QStringLiteral("multiples of 4")));
    const QStringList states = realHuntStates();
    s.add(states);
    if (!range.isEmpty()) {
        s.window->rangeBox->setChecked(true);
        s.window->rangeStartEdit->setText(range.section(QLatin1Char(':'), 0, 0));
        s.window->rangeEndEdit->setText(range.section(QLatin1Char(':'), 1, 1));
        emit s.window->rangeEndEdit->editingFinished();
        QVERIFY(waitIdle(s.session()));
    }
    if (!regions.isEmpty()) {
        tickRegionsByKeys(*s.window, regions);
    }
    QCOMPARE(s.session().regions(), regions);
    QCOMPARE(s.window->regionButton->text(), regions.isEmpty() ? QStringLiteral("all") : regions.join(QStringLiteral(", ")));
    QCOMPARE(s.window->countLabel->text(), before);

    const struct {
        QPushButton* button;
        const char* method;
    } steps[] = {
        {s.window->unchangedButton, "--unchanged"},        {s.window->increasedButton, "--increased"},
        {s.window->unchangedButton, "--unchanged"},        {s.window->notDecreasedButton, "--not-decreased"},
        {s.window->notIncreasedButton, "--not-increased"}, {s.window->unchangedButton, "--unchanged"},
    };
    // marvek-scan with the window's settings, chained by -n, step after step.
    auto commandLine = [&](const QStringList& chosen, int upTo) {
        const QString report = s.path(QStringLiteral("chain.txt"));
        QFile::remove(report);
        for (int k = 0; k < upTo; ++k) {
            QStringList args{QStringLiteral("-w"), QStringLiteral("4"), QStringLiteral("-a"), QStringLiteral("4")};
            if (!chosen.isEmpty()) {
                args << QStringLiteral("--region") << chosen.join(QLatin1Char(','));
            }
            if (!range.isEmpty()) {
                args << QStringLiteral("--range") << range;
            }
            if (k > 0) {
                args << QStringLiteral("-n") << report;
            }
            args << QLatin1String(steps[k].method) << states[k] << states[k + 1] << report;
            if (scan(args) != 0) {
                return std::vector<std::int64_t>{-1};
            }
        }
        return reportOffsets(report);
    };
    for (int k = 0; k < 6; ++k) {
        steps[k].button->click();
        QVERIFY(waitIdle(s.session()));
        QCOMPARE(s.session().search().Steps().size(), std::size_t(k + 1));
        const std::vector<std::int64_t> expected = commandLine(regions, k + 1);
        QCOMPARE(candidatesOf(s.session()), expected);
        QCOMPARE(s.window->countLabel->text(),
                 expected.size() == 1 ? QStringLiteral("1 candidate")
                                      : QStringLiteral("%1 candidates").arg(SearchSession::number(qint64(expected.size()))));
    }
    // A region box clicked after the steps runs them again within the new
    // choice, as the command line does with it.
    QStringList chosen = regions;
    if (chosen.contains(clicked)) {
        chosen.removeAll(clicked);
    } else {
        chosen << clicked;
    }
    clickRegion(*s.window, clicked);
    QCOMPARE(s.session().regions().size(), chosen.size());
    for (const QString& name : chosen) {
        QVERIFY(s.session().regions().contains(name));
    }
    QCOMPARE(s.session().search().Steps().size(), std::size_t{6});
    QCOMPARE(candidatesOf(s.session()), commandLine(s.session().regions(), 6));
    QCOMPARE(s.dialogs.messages, QStringList());
}

void SearchWindowTest::regionMenuFromTheKeyboard()
{
    Shown s;
    s.add({realHuntStates()[0], realHuntStates()[1]});
    // Space ticks, Escape closes the menu leaving the choice as it was.
    QVERIFY(openRegionMenu(*s.window));
    QAction* iwram = regionEntry(*s.window, QStringLiteral("IWRAM"));
    while (s.window->regionMenu->activeAction() != iwram) {
        QTest::keyClick(s.window->regionMenu, Qt::Key_Down);
    }
    QTest::keyClick(s.window->regionMenu, Qt::Key_Space);
    QVERIFY(iwram->isChecked());
    QVERIFY(!regionEntry(*s.window, QStringLiteral("All regions"))->isChecked());
    QTest::keyClick(s.window->regionMenu, Qt::Key_Escape);
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.session().regions(), QStringList());
    QVERIFY(!regionEntry(*s.window, QStringLiteral("IWRAM"))->isChecked());
    // Three boxes, then Return; Space on "All regions" lets them all go.
    tickRegionsByKeys(*s.window, {QStringLiteral("VRAM"), QStringLiteral("IWRAM"), QStringLiteral("EWRAM")});
    QCOMPARE(s.session().regions(), (QStringList{QStringLiteral("VRAM"), QStringLiteral("IWRAM"), QStringLiteral("EWRAM")}));
    QCOMPARE(s.window->regionButton->text(), QStringLiteral("VRAM, IWRAM, EWRAM"));
    tickRegionsByKeys(*s.window, {QStringLiteral("All regions")});
    QCOMPARE(s.session().regions(), QStringList());
    QCOMPARE(s.window->regionButton->text(), QStringLiteral("all"));
}

void SearchWindowTest::shortcutsAreUnique()
{
    Shown s;
    QMap<QKeySequence, QString> taken;
    for (QAction* action : s.window->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            QVERIFY2(!taken.contains(keys), qPrintable(QStringLiteral("%1 and %2 share %3")
                                                           .arg(taken.value(keys), action->text(), keys.toString())));
            taken.insert(keys, action->text());
        }
    }
    QVERIFY(taken.size() >= 30);
    // The relations and the watched slot's steps each answer their keys.
    s.add({realHuntStates()[0], realHuntStates()[1]});
    s.activate();
    QTest::keyClick(s.window.get(), Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(s.session().watchStep(), std::optional(marvek::MatchRule::Test::Increased));
    QTest::keyClick(s.window.get(), Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(s.session().watchStep(), std::optional(marvek::MatchRule::Test::Decreased));
    QTest::keyClick(s.window.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.session().search().Steps().size(), std::size_t{1});
    QCOMPARE(s.session().search().Steps()[0].Request.Kind, marvek::MatchRule::Test::NotIncreased);
    s.window->valueEdit->setText(QStringLiteral("0"));
    QTest::keyClick(s.window.get(), Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(s.window->valuedBox->currentText(), QStringLiteral("changed by N"));
    QCOMPARE(s.dialogs.messages.size(), 1);
    QVERIFY2(s.dialogs.messages.last().contains(QLatin1String("The amount must be from 1 to 255")),
             qPrintable(s.dialogs.messages.last()));
}

void SearchWindowTest::everyStepHasItsMenuEntryKeyAndSavedName()
{
    // Each row of the steps: one menu entry named by its saved name, with
    // its key; the name reads back as the same step; a step with a value
    // has its item in the box.
    Shown s;
    QStringList valued;
    for (int k = 0; k < s.window->valuedBox->count(); ++k) {
        valued << s.window->valuedBox->itemText(k);
    }
    for (const marvek::StepRow& row : marvek::StepRows()) {
        const QString name = QString::fromLatin1(row.SavedName.data(), static_cast<qsizetype>(row.SavedName.size()));
        const auto made = s.window->findChildren<QAction*>(QStringLiteral("narrow-") + name);
        QCOMPARE(made.size(), qsizetype{1});
        const QKeyCombination key((row.AltKey ? Qt::ControlModifier | Qt::AltModifier : Qt::ControlModifier),
                                  static_cast<Qt::Key>(row.Key));
        QCOMPARE(made[0]->shortcut(), QKeySequence(key));
        SearchFile::Step read;
        QVERIFY(SearchFile::setTest(name, read));
        QCOMPARE(read.test, row.Test);
        QCOMPARE(read.exact, row.Exact);
        QCOMPARE(valued.contains(QString::fromLatin1(row.ValuedText.data())), row.TakesOperand());
    }
}

void SearchWindowTest::aRowThatCannotBeACheatSaysWhy()
{
    Shown s;
    // No layout: random bytes. A Game Boy state's first offset: in no region.
    const QList<QByteArray> bytes = huntStates();
    const QString none1 = s.path(QStringLiteral("a.sav"));
    const QString none2 = s.path(QStringLiteral("b.sav"));
    writeFile(none1, bytes[0]);
    writeFile(none2, bytes[1]);
    const QString gameBoy = QStringLiteral(MARVEK_EMULATOR_DATA "/probe-gb.png");
    const struct {
        QStringList states;
        QString reason;
    } cases[] = {
        {{none1, none2}, QStringLiteral("no memory layout is known for this state")},
        {{gameBoy, QStringLiteral(MARVEK_EMULATOR_DATA "/probe-gb.raw")},
         QStringLiteral("0x0 is in no region of the mGBA Game Boy state, so it has no console address")},
    };
    for (const auto& c : cases) {
        Shown shown;
        shown.add(c.states);
        shown.window->unchangedButton->click();
        QVERIFY(waitIdle(shown.session()));
        shown.window->table->selectRow(0);
        QAction* cheat = shown.window->exportCheatAction;
        const QString why = shown.session().candidateActions()->whyNoCheat(0);
        QVERIFY2(why.startsWith(c.reason), qPrintable(why));
        QVERIFY(!cheat->isEnabled());
        QCOMPARE(cheat->toolTip(), why);
        QCOMPARE(shown.window->statusLabel->text(), QStringLiteral("Export cheat… is off: %1").arg(why));
        // A row that can be one has its action, and no reason.
        QVERIFY(shown.window->copyAddressAction->isEnabled());
    }
    Shown gba;
    gba.add({realHuntStates()[0], realHuntStates()[1]});
    gba.window->decreasedButton->click();
    QVERIFY(waitIdle(gba.session()));
    // The health, in EWRAM.
    int health = -1;
    for (int row = 0; row < gba.window->table->model()->rowCount(); ++row) {
        if (gba.session().candidateModel()->offsetAt(row) == 0x21A4C) {
            health = row;
        }
    }
    QVERIFY(health >= 0);
    gba.window->table->selectRow(health);
    QVERIFY(gba.window->exportCheatAction->isEnabled());
    QCOMPARE(gba.session().candidateActions()->whyNoCheat(health), QString());
}

void SearchWindowTest::statesWarnInTheWindow()
{
    Shown s;
    const QString folder = realHuntFolder();
    const QStringList states{folder + QStringLiteral("/hunt-1.png"), folder + QStringLiteral("/hunt-2.png"),
                             folder + QStringLiteral("/hunt-4.rzip.state"), folder + QStringLiteral("/hunt-2.png")};
    s.add(states);
    // No box: the status line says it at once, whole, by the files' names.
    QCOMPARE(s.dialogs.messages, QStringList());
    const QString status = s.window->statusLabel->text();
    QVERIFY2(status.contains(QStringLiteral("State 3 (hunt-4.rzip.state) holds 528,448 bytes, state 2 (hunt-2.png) "
                                            "397,312: steps between them compare the first 397,312.")),
             qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("State 4 (hunt-2.png) holds the same bytes as state 2")), qPrintable(status));
    QVERIFY2(!status.contains(folder), qPrintable(status));
    QVERIFY(s.window->statusLabel->wordWrap());
    QVERIFY(s.window->statusLabel->height() >= s.window->statusLabel->heightForWidth(s.window->statusLabel->width()));
    // The icon only on the rows that warn, its text as the tool tip.
    for (int row = 0; row < 4; ++row) {
        QTreeWidgetItem* item = s.window->stateList->topLevelItem(row);
        const QString warning = s.session().stateRow(std::size_t(row)).warning;
        QCOMPARE(warning.isEmpty(), row < 2);
        bool icon = false;
        for (int column = 0; column < s.window->stateList->columnCount(); ++column) {
            icon = icon || !item->icon(column).isNull();
        }
        QCOMPARE(icon, row >= 2);
        QCOMPARE(item->toolTip(0), warning);
    }
    // A step between the sizes says it in its line, not in a box.
    QVERIFY(s.session().choosePair(1, 2));
    s.window->changedButton->click();
    QVERIFY(waitIdle(s.session()));
    QCOMPARE(s.session().search().Steps().size(), std::size_t{1});
    QCOMPARE(s.dialogs.messages, QStringList());
    QVERIFY2(s.window->statusLabel->text().contains(QStringLiteral("states 2 and 3 differ in size: the first 397,312 bytes were compared")),
             qPrintable(s.window->statusLabel->text()));
}

void SearchWindowTest::sixStatesInSightAtTheDefaultSize()
{
    QSettings().clear();
    Shown s;
    // 1180 by 760, taller only where the screen's fonts ask for it.
    QCOMPARE(s.window->width(), 1180);
    QVERIFY(s.window->height() >= 760 && s.window->frameGeometry().height() <= s.window->screen()->availableGeometry().height());
    s.add(realHuntStates());
    QTest::qWait(50);
    const QRect inside = s.window->stateList->viewport()->rect();
    for (int row = 0; row < 6; ++row) {
        const QRect rect = s.window->stateList->visualItemRect(s.window->stateList->topLevelItem(row));
        QVERIFY2(inside.contains(rect), qPrintable(QStringLiteral("row %1 at %2..%3 of %4").arg(row + 1).arg(rect.top()).arg(rect.bottom()).arg(inside.height())));
    }
}

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"

void SearchWindowTest::bigEndianFollowsTheConsoleUntilSetByHand()
{
    const QStringList megaDrive{QStringLiteral(MARVEK_EMULATOR_DATA "/mednafen/md.mca"),
                                QStringLiteral(MARVEK_EMULATOR_DATA "/mednafen/md-2.mca")};
    const QStringList gba{realHuntFolder() + QStringLiteral("/hunt-1.png"),
                          realHuntFolder() + QStringLiteral("/hunt-2.png")};
    const auto removeAll = [](Shown& s) {
        while (s.session().search().StateCount() > 0) {
            s.session().removeState(0);
        }
        QVERIFY(waitIdle(s.session()));
    };
    {
        // States of a console that stores its values high byte first check
        // the box, and the status line says why; states of another console
        // added after them clear it again.
        Shown s;
        QVERIFY(!s.window->bigEndianBox->isChecked());
        s.add(megaDrive);
        QVERIFY(s.window->bigEndianBox->isChecked());
        QVERIFY(s.session().search().Type().BigEndian);
        QVERIFY2(s.window->statusLabel->text().contains(
                     QStringLiteral("State 1 is a Mednafen Mega Drive state, whose console stores its values high byte "
                                    "first: Big-endian is checked.")),
                 qPrintable(s.window->statusLabel->text()));
        // Another setting changed keeps the byte order, and does not count as
        // setting it by hand: states of another console clear it again.
        s.window->widthBox->setCurrentIndex(1);
        QVERIFY(waitIdle(s.session()));
        QCOMPARE(s.session().search().Type().Width, 2);
        QVERIFY(s.session().search().Type().BigEndian);
        removeAll(s);
        s.add(gba);
        QVERIFY(!s.window->bigEndianBox->isChecked());
        QVERIFY(!s.session().search().Type().BigEndian);
        QVERIFY(!s.window->statusLabel->text().contains(QStringLiteral("Big-endian")));
        QCOMPARE(s.dialogs.messages, QStringList());
    }
    {
        // Cleared by hand, the box stays clear for the next states too.
        Shown s;
        s.add(megaDrive);
        s.window->bigEndianBox->setChecked(false);
        QVERIFY(waitIdle(s.session()));
        QVERIFY(!s.session().search().Type().BigEndian);
        removeAll(s);
        s.add(megaDrive);
        QVERIFY(!s.window->bigEndianBox->isChecked());
        QVERIFY(!s.window->statusLabel->text().contains(QStringLiteral("Big-endian")));
    }
    {
        // Checked by hand before any state, it stays checked for GBA states.
        Shown s;
        s.window->bigEndianBox->setChecked(true);
        QVERIFY(waitIdle(s.session()));
        s.add(gba);
        QVERIFY(s.window->bigEndianBox->isChecked());
        QVERIFY(s.session().search().Type().BigEndian);
    }
    {
        // A cheat writes the console's own order: checked, the box is no
        // reason against one; cleared, it is.
        Shown s;
        s.add(megaDrive);
        s.window->unchangedButton->click();
        QVERIFY(waitIdle(s.session()));
        QVERIFY(s.window->table->model()->rowCount() > 0);
        const QString checked = s.session().candidateActions()->whyNoCheat(0);
        QVERIFY2(!checked.contains(QStringLiteral("Big-endian")), qPrintable(checked));
        s.window->bigEndianBox->setChecked(false);
        QVERIFY(waitIdle(s.session()));
        const QString cleared = s.session().candidateActions()->whyNoCheat(0);
        QVERIFY2(cleared.contains(QStringLiteral("high byte first; check Big-endian to make one")), qPrintable(cleared));
    }
    {
        // States added to a search that has states already leave the box
        // as it is: state 1 decides, and it was there before.
        Shown s;
        s.add({gba.front()});
        s.add({megaDrive.front()});
        QVERIFY(!s.window->bigEndianBox->isChecked());
    }
}
