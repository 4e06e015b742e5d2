// The message boxes, questions and file dialogs that the windows show, as
// QtUserDialogs builds them: wide enough for their title, with the buttons
// and the safe default each question asks for, and set up as each file
// choice asks.
#include "qt_user_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QSet>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Each test builds a dialog through one of the static factories of QtUserDialogs, with no parent,
// and then inspects the object. Slots ending in _data fill a table, and Qt Test runs the slot of
// the same name once for each row, where QFETCH reads the columns back by name. Properties such as
// labels and buttons are read from the dialog directly, while checks of width show it first,
// because the final size is known only then. The last test also drives a file dialog to its end
// and answers the message box that may open on the way.
class QtUserDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxFitsItsTitle_data();
    void messageBoxFitsItsTitle();
    void questionBoxButtons_data();
    void questionBoxButtons();
    void inputDialogFitsItsTitle();
    void fileDialogFollowsRequest_data();
    void fileDialogFollowsRequest();
    void fileDialogStartsWithSuggestedName();
    void fileDialogTakesNewNameOnlyWhenAllowed_data();
    void fileDialogTakesNewNameOnlyWhenAllowed();
};

// Qt Test runs this once, ahead of the first test function, so the test paths are in force before
// any file dialog is built.
void QtUserDialogsTest::initTestCase()
{
    // The file dialog keeps its history in the user's settings; the tests'
    // go to a folder of their own.
    QStandardPaths::setTestModeEnabled(true);
}

// Lets the meta-type system carry these types, which addColumn and QFETCH rely on. The macro
// specialises a Qt template, so it has to stand at global scope and ahead of the first use as a
// column.
Q_DECLARE_METATYPE(UserDialogs::Icon)
Q_DECLARE_METATYPE(UserDialogs::Buttons)
Q_DECLARE_METATYPE(UserDialogs::Answer)
Q_DECLARE_METATYPE(FileRequest::Mode)

namespace {

// The title in a bold title-bar font, beside the window icon and the frame
// buttons, each about as wide as the title bar is high, fits the box.
void checkFitsTitle(QMessageBox& box, const QString& title)
{
    // The box is laid out when it is shown, so its width means nothing earlier. A failed check in
    // this helper returns only from the helper: the test is marked as failed, but the caller goes
    // on.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int needed = QtUserDialogs::titleBarWidth(title);
    // Guards the yardstick itself: if titleBarWidth returned too little, the width check that
    // follows would pass without proving anything. With a title 100 px wide and a title bar 20 px
    // high, it must return at least 100 + 4 * 20 = 180.
    QVERIFY(needed >= QFontMetrics(font).horizontalAdvance(title) + 4 * button);
    QVERIFY2(box.width() >= needed, qPrintable(QStringLiteral("%1 px wide, %2 needed").arg(box.width()).arg(needed)));
    // The text still takes one line.
    QVERIFY(box.height() < 3 * box.fontMetrics().height() + 80);
}

} // namespace

// The column types must match those in the QFETCH lines of the test, and the values of a row must
// follow the order of the columns.
void QtUserDialogsTest::messageBoxFitsItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<UserDialogs::Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("shown");
    using Icon = UserDialogs::Icon;
    QTest::newRow("Error") << "Error" << "Choose files" << Icon::None << QMessageBox::NoIcon;
    QTest::newRow("Warning") << "Warning" << "Raise byte level if you want a higher zero value" << Icon::None
                             << QMessageBox::NoIcon;
    QTest::newRow("Confirmation") << "Confirmation" << "Finished" << Icon::None << QMessageBox::NoIcon;
    QTest::newRow("application title") << "Marvek Win" << "System Information Is Unavailable At This Time" << Icon::None
                                       << QMessageBox::NoIcon;
    // With a text of one letter the title is the wider part, so the box can't pass the width check
    // merely because its text is long.
    QTest::newRow("information") << "Confirmation" << "x" << Icon::Information << QMessageBox::Information;
    QTest::newRow("warning") << "Warning" << "x" << Icon::Warning << QMessageBox::Warning;
    QTest::newRow("error") << "Error" << "x" << Icon::Error << QMessageBox::Critical;
}

void QtUserDialogsTest::messageBoxFitsItsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(UserDialogs::Icon, icon);
    QFETCH(QMessageBox::Icon, shown);
    const std::unique_ptr<QMessageBox> box = QtUserDialogs::makeMessageBox(nullptr, title, text, icon);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), shown);
    // This comes before constFirst, which needs a list that isn't empty; a failed comparison
    // leaves the test at once.
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);
    checkFitsTitle(*box, title);
}

void QtUserDialogsTest::questionBoxButtons_data()
{
    using Buttons = UserDialogs::Buttons;
    QTest::addColumn<UserDialogs::Buttons>("buttons");
    // Sets of standard buttons are held as plain integers, so a combination such as Yes | No fits
    // one column and the test compares it after the same cast.
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("safest");
    QTest::newRow("yes or no") << Buttons::YesNo << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
    QTest::newRow("yes, no or cancel") << Buttons::YesNoCancel
                                       << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                       << int(QMessageBox::Cancel);
    QTest::newRow("save, discard or cancel") << Buttons::SaveDiscardCancel
                                             << int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)
                                             << int(QMessageBox::Cancel);
}

// Compares the whole set of buttons, so an extra one fails just as a missing one does.
void QtUserDialogsTest::questionBoxButtons()
{
    QFETCH(UserDialogs::Buttons, buttons);
    QFETCH(int, shown);
    QFETCH(int, safest);
    const QString title = QStringLiteral("Unsaved Search");
    const std::unique_ptr<QMessageBox> box = QtUserDialogs::makeQuestionBox(nullptr, title, QStringLiteral("Go on?"), buttons);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->icon(), QMessageBox::Question);
    QCOMPARE(int(box->standardButtons()), shown);
    // Enter and Escape give the answer that changes nothing.
    QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::StandardButton(safest));
    QCOMPARE(box->standardButton(box->escapeButton()), QMessageBox::StandardButton(safest));
    // Every answer has its own Alt key.
    QSet<QChar> keys;
    for (QAbstractButton* button : box->buttons()) {
        // The letter after the ampersand is the Alt key: "&No" gives position 0 and the key 'n'.
        // An ampersand at the very end has no letter after it and is refused too, which also keeps
        // the at() call in range.
        const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0 && amp + 1 < button->text().size(), qPrintable(button->text()));
        keys.insert(button->text().at(amp + 1).toLower());
    }
    // The set drops duplicates, so two buttons sharing a letter leave fewer keys than buttons.
    // Lower case makes 'S' and 's' count as the same key.
    QCOMPARE(keys.size(), box->buttons().size());
    checkFitsTitle(*box, title);
}

void QtUserDialogsTest::inputDialogFitsItsTitle()
{
    // The titles of the search window's questions of a value and a state.
    for (const QString& title : {QStringLiteral("Write Value Into a Copy"), QStringLiteral("Export a Cheat")}) {
        // Each title gets a new dialog, destroyed at the end of its pass, so the width of one
        // can't carry over to the next.
        const std::unique_ptr<QInputDialog> dialog = QtUserDialogs::makeInputDialog(nullptr, title, QStringLiteral("Value:"));
        QCOMPARE(dialog->windowTitle(), title);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const int needed = QtUserDialogs::titleBarWidth(title);
        QVERIFY2(dialog->width() >= needed, qPrintable(QStringLiteral("%1 px wide, %2 needed").arg(dialog->width()).arg(needed)));
    }
}

// An empty acceptLabel means that the request names none, and shownLabel is then the dialog's
// standard text for its accept mode. The modes are Qt's enums stored as integers.
void QtUserDialogsTest::fileDialogFollowsRequest_data()
{
    using Mode = FileRequest::Mode;
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<FileRequest::Mode>("mode");
    QTest::addColumn<QString>("acceptLabel");
    QTest::addColumn<QString>("shownLabel");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("acceptMode");
    QTest::newRow("an input") << "File 1" << "All Files (*)" << Mode::ExistingFile << "" << "&Open"
                              << int(QFileDialog::ExistingFile) << int(QFileDialog::AcceptOpen);
    // An open dialog never asks whether to overwrite a file.
    QTest::newRow("the report") << "Output file" << "Text Files (*.txt)" << Mode::AnyFile << "Choose" << "Choose"
                                << int(QFileDialog::AnyFile) << int(QFileDialog::AcceptOpen);
    QTest::newRow("states") << "Add States" << "All Files (*)" << Mode::ExistingFiles << "" << "&Open"
                            << int(QFileDialog::ExistingFiles) << int(QFileDialog::AcceptOpen);
    QTest::newRow("a search to save") << "Save the Search" << "Searches (*.marvek-search);;All Files (*)" << Mode::SaveFile
                                      << "" << "&Save" << int(QFileDialog::AnyFile) << int(QFileDialog::AcceptSave);
}

void QtUserDialogsTest::fileDialogFollowsRequest()
{
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(FileRequest::Mode, mode);
    QFETCH(QString, acceptLabel);
    QFETCH(QString, shownLabel);
    QFETCH(int, fileMode);
    QFETCH(int, acceptMode);
    const FileRequest request{title, filter, mode, acceptLabel, QString()};
    const std::unique_ptr<QFileDialog> dialog = QtUserDialogs::makeFileDialog(nullptr, request);

    QCOMPARE(dialog->windowTitle(), title);
    // Filters come in one string joined by ";;": the row of the search to save must yield two
    // entries, the others one.
    QCOMPARE(dialog->nameFilters(), filter.split(QStringLiteral(";;")));
    QCOMPARE(int(dialog->fileMode()), fileMode);
    QCOMPARE(int(dialog->acceptMode()), acceptMode);
    QCOMPARE(dialog->labelText(QFileDialog::Accept), shownLabel);
    // No start folder of its own: it opens where it was last used.
    QCOMPARE(dialog->directory().absolutePath(), QFileDialog(nullptr).directory().absolutePath());
}

// The suggestion is a full path to a file that doesn't exist; the dialog must open in its folder
// and have the name already selected.
void QtUserDialogsTest::fileDialogStartsWithSuggestedName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString suggested = folder.filePath(QStringLiteral("hunt.marvek-search"));
    const FileRequest request{QStringLiteral("Save the Search"), QStringLiteral("All Files (*)"),
                              FileRequest::Mode::SaveFile, QString(), suggested};
    const std::unique_ptr<QFileDialog> dialog = QtUserDialogs::makeFileDialog(nullptr, request);
    QCOMPARE(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
    QCOMPARE(dialog->selectedFiles(), QStringList{suggested});
}

// The asked column says whether a message box must appear, be it a refusal of a missing file or
// the question about replacing one.
void QtUserDialogsTest::fileDialogTakesNewNameOnlyWhenAllowed_data()
{
    using Mode = FileRequest::Mode;
    QTest::addColumn<FileRequest::Mode>("mode");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("input, existing file") << Mode::ExistingFile << true << false << true;
    QTest::newRow("input, name typed wrong") << Mode::ExistingFile << false << true << false;
    QTest::newRow("states, existing file") << Mode::ExistingFiles << true << false << true;
    QTest::newRow("states, name typed wrong") << Mode::ExistingFiles << false << true << false;
    QTest::newRow("report, existing file") << Mode::AnyFile << true << false << true;
    QTest::newRow("report, new name") << Mode::AnyFile << false << false << true;
    // Taken only after the dialog asked whether to replace it.
    QTest::newRow("save, existing file") << Mode::SaveFile << true << true << true;
    QTest::newRow("save, new name") << Mode::SaveFile << false << false << true;
}

void QtUserDialogsTest::fileDialogTakesNewNameOnlyWhenAllowed()
{
    QFETCH(FileRequest::Mode, mode);
    QFETCH(bool, existing);
    QFETCH(bool, asked);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("state.sav"));
    if (existing) {
        // An empty file is enough, since only its existence matters. It is closed at the end of
        // this block, before the dialog is built.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const FileRequest request{QStringLiteral("File 1"), QStringLiteral("All Files (*)"), mode, QString(), QString()};
    const std::unique_ptr<QFileDialog> dialog = QtUserDialogs::makeFileDialog(nullptr, request);
    // The folder is set first because the name selected next is a bare one, looked up in the
    // dialog's current folder.
    dialog->setDirectory(folder.path());
    dialog->selectFile(QStringLiteral("state.sav"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // A refused name, or the question before a file is replaced, comes in a
    // message box of the dialog's own; it is answered here so that the test
    // goes on.
    QString question;
    QTimer answer;
    // A message box opened during accept() runs its own event loop and blocks the call, but timers
    // still fire in that loop, so this can answer it. The text is kept as proof that a box
    // appeared.
    connect(&answer, &QTimer::timeout, [&question] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            // Only the question about replacing a file offers Yes; a box without that button is a
            // refusal and is just closed.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                box->accept();
            }
        }
    });
    // Must run before accept(), which wouldn't return from an open message box without it.
    answer.start(10);
    // QFileDialog declares accept() protected, while it is public in QDialog. The call is virtual,
    // so the file dialog's own checks still run.
    static_cast<QDialog*>(dialog.get())->accept();  // the accept button
    answer.stop();

    // After a refusal the dialog stays open and its result isn't Accepted.
    QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
    QCOMPARE(!question.isEmpty(), asked);
    if (accepted) {
        QCOMPARE(dialog->selectedFiles(), QStringList{name});
    }
    QCOMPARE(QFile::exists(name), existing);  // the dialog creates nothing
}

// Supplies main() with the QApplication that widgets need. The include after it brings in the
// meta-object code, required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(QtUserDialogsTest)
#include "qt_user_dialogs_test.moc"
