/*
 * Builds the menus of a search window once and later switches their entries on and off. A
 * triggered entry calls the session or one of the two panels, and entries about a row look up the
 * current row at that moment, so nothing has to be rebuilt when the selection moves. The entries
 * do not follow the session by themselves: showWatch, enable and enableRowEntries read its present
 * state and have to be called again after it changes. The steps' entries come from the step table
 * and are found again by their object names.
 */
#include "search_menus.h"

#include "candidate_actions.h"
#include "candidates_panel.h"
#include "scan/step_table.h"
#include "search_file.h"
#include "search_session.h"
#include "steps_panel.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using Test = marvek::MatchRule::Test;

namespace {

// The platform's standard key, or `fallback` where the platform has none.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    // The list of bindings is asked first because a QKeySequence made from a standard key the
    // platform lacks is empty, which would leave the entry without a shortcut.
    return QKeySequence::keyBindings(key).isEmpty() ? fallback : QKeySequence(key);
}

// A text of the step table, translated in the window's context.
QString Translated(std::string_view text) { return QCoreApplication::translate("SearchWindow", text.data()); }

// An entry of `menu` that runs `slot` of `receiver`, or a function, on `keys`.
template <typename Receiver, typename Slot>
QAction* AddAction(Receiver* receiver, QMenu* menu, const QString& text, const QKeySequence& keys, Slot slot)
{
    // The menu owns the new action. The receiver is also the context of the connection, so a
    // function passed as the slot is no longer called once the receiver is gone.
    QAction* made = menu->addAction(text);
    made->setShortcut(keys);
    QObject::connect(made, &QAction::triggered, receiver, slot);
    return made;
}

} // namespace

// The window is the QObject parent and deletes this object, while session and panels are held by
// reference and must outlive it. The order of the three calls is the order in the menu bar. The
// candidates panel must already have its rowMenu, as buildEditMenu adds entries to it.
SearchMenus::SearchMenus(QMainWindow& shownIn, SearchSession& searchSession, StepsPanel& steps,
                         CandidatesPanel& candidates)
    : QObject(&shownIn), window(shownIn), session(searchSession), stepsPanel(steps), candidatesPanel(candidates)
{
    buildFileMenu();
    buildEditMenu();
    buildSearchMenu();
}

void SearchMenus::buildFileMenu()
{
    QMenu* file = window.menuBar()->addMenu(tr("&File"));
    addStatesAction = AddAction(this, file, tr("&Add States..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                                [this] { session.chooseStates(); });
    // One entry both starts and stops the watch. It asks the session when triggered instead of
    // trusting its own text, which showWatch sets separately.
    watchAction = AddAction(this, file, tr("&Watch a file…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] {
        if (session.watching()) {
            session.stopWatching();
        } else {
            session.chooseWatchFile();
        }
    });
    file->addSeparator();
    openSearchAction =
        AddAction(this, file, tr("&Open Search..."), QKeySequence::Open, [this] { session.chooseOpenSearch(); });
    saveSearchAction =
        AddAction(this, file, tr("&Save Search"), QKeySequence::Save, [this] { session.saveSearchAgain(); });
    saveSearchAsAction = AddAction(this, file, tr("Sa&ve Search As..."),
                                   standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
                                   [this] { session.chooseSaveSearch(); });
    file->addSeparator();
    exportAction = AddAction(this, file, tr("&Export Candidates..."), QKeySequence(Qt::CTRL | Qt::Key_E),
                             [this] { session.chooseExport(); });
    file->addSeparator();
    // The receiver is the window itself, so the entry takes the same way out as closing the window
    // by its frame.
    closeAction = AddAction(&window, file, tr("&Close"), QKeySequence::Close, &QWidget::close);
}

void SearchMenus::buildEditMenu()
{
    QMenu* edit = window.menuBar()->addMenu(tr("&Edit"));
    copyAction = AddAction(this, edit, tr("&Copy Rows"), QKeySequence::Copy, [this] { candidatesPanel.copySelectedRows(); });
    copyAddressAction = AddAction(this, edit, tr("Copy &address"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                  &SearchMenus::copyAddress);
    writeCopyAction =
        AddAction(this, edit, tr("&Write value into a copy…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                  [this] { session.candidateActions()->chooseWriteCopy(candidatesPanel.currentCandidate()); });
    exportCheatAction =
        AddAction(this, edit, tr("Export c&heat…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                  [this] { session.candidateActions()->chooseCheatExport(candidatesPanel.currentCandidate()); });
    // The context menu gets the same QAction objects as the Edit menu. Text, tool tip, visibility
    // and enabling are thus set once for both places, and each shortcut belongs to one action.
    candidatesPanel.rowMenu->addActions({copyAddressAction, writeCopyAction, exportCheatAction});
    // Shown in a search over several types only.
    keepTypeAction = new QAction(tr("&Keep only this type"), this);
    keepTypeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    keepTypeAction->setToolTip(tr("Go on with this type at every offset; the other types' candidates drop out"));
    connect(keepTypeAction, &QAction::triggered, this,
            [this] { session.keepOnlyType(candidatesPanel.currentCandidate()); });
    // Like keepTypeAction it is made without a menu and parented to this object, because
    // addActions does not take ownership of what it is given.
    keepCandidateAction = new QAction(tr("Only this ca&ndidate"), this);
    keepCandidateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    keepCandidateAction->setToolTip(tr("Go on with this offset alone, its types kept"));
    connect(keepCandidateAction, &QAction::triggered, this,
            [this] { session.keepOnlyCandidate(candidatesPanel.currentCandidate()); });
    // This separator is in the context menu alone, so it is kept as a member and hidden with the
    // two entries it sets apart. Otherwise a search over one type would show a line with nothing
    // below it.
    typedSeparator = candidatesPanel.rowMenu->addSeparator();
    candidatesPanel.rowMenu->addActions({keepTypeAction, keepCandidateAction});
    edit->addActions({keepTypeAction, keepCandidateAction});
    typedSeparator->setVisible(false);
    keepTypeAction->setVisible(false);
    keepCandidateAction->setVisible(false);
    // A greyed entry says why in its tool tip.
    edit->setToolTipsVisible(true);
    candidatesPanel.rowMenu->setToolTipsVisible(true);
    edit->addSeparator();
    undoAction = AddAction(this, edit, tr("&Undo Step"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { session.undo(); });
    redoAction = AddAction(this, edit, tr("&Redo Step"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                           [this] { session.redo(); });
    undoToAction = AddAction(this, edit, tr("Undo to S&tep..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z),
                             [this] { session.chooseUndoStep(); });
    edit->addSeparator();
    // The old filter text is selected as well, so the next key typed replaces it.
    findAction = AddAction(this, edit, tr("&Filter Candidates"), QKeySequence::Find, [this] {
        candidatesPanel.filterEdit->setFocus(Qt::ShortcutFocusReason);
        candidatesPanel.filterEdit->selectAll();
    });
}

void SearchMenus::buildSearchMenu()
{
    QMenu* steps = window.menuBar()->addMenu(tr("&Search"));
    startReportAction = AddAction(this, steps, tr("Start From a &Report..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                                  [this] { session.chooseStartReport(); });
    everyOffsetAction = AddAction(this, steps, tr("Start From E&very Offset"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { session.startFromEveryOffset(); });
    steps->addSeparator();
    // The value steps' lambdas keep the address of their table row, so StepRows must return rows
    // that live as long as the menus. A letter in Key has to be a capital: 'U' is 0x55, the same
    // as Qt::Key_U, while 'u' is 0x75.
    for (const marvek::StepRow& entry : marvek::StepRows()) {
        // Translated hands over the start of the text without its length, so MenuText has to end
        // in a zero character.
        QAction* made = steps->addAction(Translated(entry.MenuText));
        // Qt's keys of digits and letters are their characters.
        made->setShortcut(QKeySequence((entry.AltKey ? Qt::CTRL | Qt::ALT : Qt::CTRL) | static_cast<Qt::Key>(entry.Key)));
        // A key held down runs one step, not one a repeat.
        made->setAutoRepeat(false);
        const Test test = entry.Test;
        // A step that needs a number goes to the steps panel, where it can be typed. The others
        // run at once on the session's current pair of states.
        if (entry.TakesOperand()) {
            connect(made, &QAction::triggered, this, [this, row = &entry] { stepsPanel.narrowWith(*row); });
        } else {
            connect(made, &QAction::triggered, this, [this, test] { session.applyStep(test); });
        }
        // The object name is the prefix plus the name the step has in a saved search. enable()
        // finds the step entries by this prefix, so an entry that is no step must not be named
        // with it.
        SearchFile::Step named;
        named.test = test;
        named.exact = entry.Exact;
        made->setObjectName(QStringLiteral("narrow-") + SearchFile::testName(named));
    }
    steps->addSeparator();
    buildWatchStepMenu(steps);
    steps->addSeparator();
    cancelAction = AddAction(this, steps, tr("Cance&l"), QKeySequence::Cancel, [this] { session.cancel(); });
}

void SearchMenus::buildWatchStepMenu(QMenu* steps)
{
    QMenu* arrival = steps->addMenu(tr("&Each Watched State"));
    watchStepGroup = new QActionGroup(this);
    // The order of this array is the meaning of showWatch's `chosen`: 0 adds a state without a
    // step, 3 applies Increased. The keys run in the same order, so a new row belongs at the end
    // unless the callers' numbers change too.
    const struct {
        std::optional<Test> test;
        QString text;
        Qt::Key key;
    } arrivals[] = {
        {std::nullopt, tr("&Only Added"), Qt::Key_0},        {Test::Differ, tr("Then &Changed"), Qt::Key_1},
        {Test::Unchanged, tr("Then &Unchanged"), Qt::Key_2}, {Test::Increased, tr("Then &Increased"), Qt::Key_3},
        {Test::Decreased, tr("Then &Decreased"), Qt::Key_4},
    };
    for (const auto& entry : arrivals) {
        QAction* made = arrival->addAction(entry.text);
        made->setCheckable(true);
        made->setChecked(!entry.test);
        made->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | entry.key));
        // The group is exclusive by default: checking one entry unchecks the one before.
        watchStepGroup->addAction(made);
        const std::optional<Test> test = entry.test;
        connect(made, &QAction::triggered, this, [this, test] { session.setWatchStep(test); });
    }
}

void SearchMenus::showWatch(int chosen)
{
    watchAction->setText(session.watching() ? tr("Stop &Watching %1").arg(QFileInfo(session.watchedPath()).fileName())
                                            : tr("&Watch a file…"));
    if (chosen >= 0) {
        // setChecked does not emit triggered, so showing the session's choice does not call
        // setWatchStep again. `chosen` must be below the number of entries in the group.
        watchStepGroup->actions().at(chosen)->setChecked(true);
    }
}

// Greys the entries that would start something while a job runs. Cancel is the opposite case,
// enabled just when the session is not idle.
void SearchMenus::enable(bool idle, bool canStep)
{
    const marvek::StateSearch& search = session.search();
    addStatesAction->setEnabled(idle);
    // Stopping a watch is allowed during a job; starting one is not.
    watchAction->setEnabled(idle || session.watching());
    // The search goes down through the menus, since the bar owns them and they own their actions.
    // `canStep` alone decides here, so the caller has to include idleness in it.
    for (QAction* made : window.menuBar()->findChildren<QAction*>()) {
        if (made->objectName().startsWith(QLatin1String("narrow-"))) {
            made->setEnabled(canStep);
        }
    }
    startReportAction->setEnabled(idle);
    // Going back to every offset has a point only when the search starts from a given set, such as
    // a report's offsets.
    everyOffsetAction->setEnabled(idle && search.StartOffsets() != nullptr);
    const bool steps = !search.Steps().empty();
    undoAction->setEnabled(idle && steps);
    redoAction->setEnabled(idle && session.canRedo());
    undoToAction->setEnabled(idle && steps);
    openSearchAction->setEnabled(idle);
    saveSearchAction->setEnabled(idle);
    saveSearchAsAction->setEnabled(idle);
    const auto& candidates = search.Candidates();
    // A null candidate set means that no step or report has limited the offsets yet, so there is
    // no list to write.
    exportAction->setEnabled(idle && candidates && !candidates->IsEmpty());
    cancelAction->setEnabled(!idle);
}

// Sets the entries for one row, with -1 when none is selected. The reason against a cheat is
// returned as well as shown in the tool tip, so the caller can display it without asking twice.
QString SearchMenus::enableRowEntries(int candidate)
{
    const CandidateActions* actions = session.candidateActions();
    copyAddressAction->setEnabled(actions->canCopyAddress(candidate));
    writeCopyAction->setEnabled(actions->canWriteCopy(candidate));
    const QString noCheat = actions->whyNoCheat(candidate);
    exportCheatAction->setEnabled(noCheat.isEmpty());
    exportCheatAction->setToolTip(noCheat.isEmpty() ? tr("Export a cheat file that keeps the value") : noCheat);
    exportCheatAction->setStatusTip(noCheat);
    const bool typed = session.search().Settings().Typed();
    // An address that can be copied serves as the sign that a row is selected. The two typed
    // entries also need an idle session, because they change the settings and may run the steps
    // again.
    const bool rowShown = actions->canCopyAddress(candidate) && !session.busy();
    typedSeparator->setVisible(typed);
    keepTypeAction->setVisible(typed);
    keepCandidateAction->setVisible(typed);
    keepTypeAction->setEnabled(typed && rowShown);
    keepCandidateAction->setEnabled(typed && rowShown);
    return noCheat;
}

void SearchMenus::copyAddress()
{
    // Without an address there is no text, and the clipboard keeps what it had.
    if (const auto text = session.candidateActions()->copyAddress(candidatesPanel.currentCandidate())) {
        QGuiApplication::clipboard()->setText(*text);
    }
}
