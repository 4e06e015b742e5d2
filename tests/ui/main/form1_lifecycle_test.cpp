// The main window's end while the search window is open: closing it (its
// close box or File, Exit) asks once, Save, Discard or Cancel, when the
// search holds unsaved work, and then the program ends with no window left;
// without unsaved work it ends at once. The search window opens centred
// over the main window.

#include "form1_fixture.h"
#include "search_session.h"
#include "search_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

using Answer = UserDialogs::Answer;

class Form1LifecycleTest : public Form1Fixture {
    Q_OBJECT
private slots:
    void searchWindowOpensCentred();
    void closingAsksOnceForUnsavedWork_data();
    void closingAsksOnceForUnsavedWork();
};

namespace {

// Opens the search window from the Tools menu and gives it a state.
SearchWindow* openSearch(Form1Session& session, bool withState)
{
    session.form->mnuSearch->trigger();
    SearchWindow* window = session.form->openSearchWindow();
    if (window != nullptr && withState) {
        writeFile(session.path(QStringLiteral("slot.sav")), QByteArray(32, '\7'));
        window->session().addStates({session.path(QStringLiteral("slot.sav"))});
        while (window->session().busy()) {
            QTest::qWait(10);
        }
    }
    return window;
}

// Runs the event loop until the program ends, or a minute has passed (2).
int runUntilTheEnd(Form1& form, bool byMenu)
{
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    stuck.start(60000);
    QTimer::singleShot(0, &form, [&form, byMenu] {
        if (byMenu) {
            form.mnuExit->trigger();
        } else {
            form.close();
        }
    });
    return QApplication::exec();
}

} // namespace

void Form1LifecycleTest::searchWindowOpensCentred()
{
    Form1& form = *session->form;
    SearchWindow* window = openSearch(*session, false);
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QPoint gap = window->frameGeometry().center() - form.frameGeometry().center();
    // Within the rounding of two frames' halves.
    QVERIFY2(gap.manhattanLength() <= 4, qPrintable(QStringLiteral("%1, %2").arg(gap.x()).arg(gap.y())));
    // The dialogs of the search are the main window's.
    window->session().chooseStates();
    QCOMPARE(session->dialogs.requests.back().title, QStringLiteral("Add States"));
}

void Form1LifecycleTest::closingAsksOnceForUnsavedWork_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer");
    for (const bool byMenu : {true, false}) {
        const char* how = byMenu ? "File, Exit" : "close box";
        QTest::addRow("%s, nothing unsaved", how) << byMenu << false << -1;
        QTest::addRow("%s, Save", how) << byMenu << true << static_cast<int>(Answer::Save);
        QTest::addRow("%s, Discard", how) << byMenu << true << static_cast<int>(Answer::Discard);
        QTest::addRow("%s, Cancel", how) << byMenu << true << static_cast<int>(Answer::Cancel);
    }
}

void Form1LifecycleTest::closingAsksOnceForUnsavedWork()
{
    QFETCH(bool, byMenu);
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;
    QPointer<SearchWindow> window = openSearch(*session, unsaved);
    QVERIFY(window);
    QCOMPARE(window->session().hasUnsavedWork(), unsaved);
    const QString saved = session->path(QStringLiteral("hunt.marvek-search"));
    if (answer >= 0) {
        dialogs.answers.enqueue(static_cast<Answer>(answer));
        dialogs.names.enqueue(saved);
    }
    if (answer == static_cast<int>(Answer::Cancel)) {
        // Nothing ends: both windows stay as they were.
        byMenu ? form.mnuExit->trigger() : static_cast<void>(form.close());
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(form.isVisible());
        QVERIFY(window && window->isVisible());
        QVERIFY(window->session().hasUnsavedWork());
        window->closeWithoutAsking();
        return;
    }
    QCOMPARE(runUntilTheEnd(form, byMenu), 0);
    // One question at most, the main window's; no window is left.
    QCOMPARE(dialogs.questions.size(), unsaved ? 1 : 0);
    if (unsaved) {
        QCOMPARE(dialogs.questions[0], QStringLiteral("Unsaved Search: The search window holds states and steps that are not "
                                                      "saved. Save the search before the program ends?"));
    }
    QVERIFY(!form.isVisible());
    QVERIFY(!window || !window->isVisible());
    QCOMPARE(QFileInfo::exists(saved), answer == static_cast<int>(Answer::Save));
    QVERIFY(dialogs.messages.isEmpty());
}

QTEST_MAIN(Form1LifecycleTest)
#include "form1_lifecycle_test.moc"
