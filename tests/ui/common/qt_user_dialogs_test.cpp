// The message boxes and file dialogs that the windows show, as QtUserDialogs
// builds them: wide enough for their title, and set up as each file choice
// asks.
#include "qt_user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class QtUserDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxFitsItsTitle_data();
    void messageBoxFitsItsTitle();
    void fileDialogFollowsRequest_data();
    void fileDialogFollowsRequest();
    void fileDialogTakesNewNameOnlyWhenAllowed_data();
    void fileDialogTakesNewNameOnlyWhenAllowed();
};

void QtUserDialogsTest::initTestCase()
{
    // The file dialog keeps its history in the user's settings; the tests'
    // go to a folder of their own.
    QStandardPaths::setTestModeEnabled(true);
}

void QtUserDialogsTest::messageBoxFitsItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("Error") << "Error" << "Choose files" << false;
    QTest::newRow("Warning") << "Warning" << "Raise byte level if you want a higher zero value" << false;
    QTest::newRow("Confirmation") << "Confirmation" << "Finished" << false;
    QTest::newRow("application title") << "Marvek Win" << "System Information Is Unavailable At This Time" << false;
    QTest::newRow("with an icon") << "Error" << "x" << true;
}

void QtUserDialogsTest::messageBoxFitsItsTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, withIcon);
    const std::unique_ptr<QMessageBox> box = QtUserDialogs::makeMessageBox(nullptr, text, title, withIcon);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));

    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), withIcon ? QMessageBox::Information : QMessageBox::NoIcon);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().constFirst()), QMessageBox::Ok);

    // The title in a bold title-bar font, beside the window icon and the
    // frame buttons, each about as wide as the title bar is high.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int needed = QtUserDialogs::titleBarWidth(title);
    QVERIFY(needed >= QFontMetrics(font).horizontalAdvance(title) + 4 * button);
    QVERIFY2(box->width() >= needed, qPrintable(QStringLiteral("%1 px wide, %2 needed").arg(box->width()).arg(needed)));
    // The text still takes one line.
    QVERIFY(box->height() < 3 * box->fontMetrics().height() + 80);
}

void QtUserDialogsTest::fileDialogFollowsRequest_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("mustExist");
    QTest::addColumn<QString>("acceptLabel");
    QTest::addColumn<QString>("shownLabel");
    QTest::newRow("an input") << "File 1" << "All Files (*)" << true << "" << "&Open";
    QTest::newRow("the report") << "Output file" << "Text Files (*.txt)" << false << "Choose" << "Choose";
}

void QtUserDialogsTest::fileDialogFollowsRequest()
{
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(bool, mustExist);
    QFETCH(QString, acceptLabel);
    QFETCH(QString, shownLabel);
    const FileRequest request{title, filter, mustExist ? FileRequest::Mode::ExistingFile : FileRequest::Mode::AnyFile,
                              acceptLabel};
    const std::unique_ptr<QFileDialog> dialog = QtUserDialogs::makeFileDialog(nullptr, request);

    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->nameFilters(), QStringList{filter});
    QCOMPARE(dialog->fileMode(), mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // An open dialog never asks whether to overwrite a file.
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->labelText(QFileDialog::Accept), shownLabel);
    // No start folder of its own: it opens where it was last used.
    QCOMPARE(dialog->directory().absolutePath(), QFileDialog(nullptr).directory().absolutePath());
}

void QtUserDialogsTest::fileDialogTakesNewNameOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("mustExist");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("input, existing file") << true << true << true;
    QTest::newRow("input, name typed wrong") << true << false << false;
    QTest::newRow("report, existing file") << false << true << true;
    QTest::newRow("report, new name") << false << false << true;
}

void QtUserDialogsTest::fileDialogTakesNewNameOnlyWhenAllowed()
{
    QFETCH(bool, mustExist);
    QFETCH(bool, existing);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("state.sav"));
    if (existing) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const FileRequest request{QStringLiteral("File 1"), QStringLiteral("All Files (*)"),
                              mustExist ? FileRequest::Mode::ExistingFile : FileRequest::Mode::AnyFile, QString()};
    const std::unique_ptr<QFileDialog> dialog = QtUserDialogs::makeFileDialog(nullptr, request);
    dialog->setDirectory(folder.path());
    dialog->selectFile(QStringLiteral("state.sav"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // A refused name is reported in a message box of the dialog's own; it is
    // answered here so that the test goes on.
    QString refusal;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&refusal] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->text();
            box->accept();
        }
    });
    answer.start(10);
    static_cast<QDialog*>(dialog.get())->accept();  // the accept button
    answer.stop();

    QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
    QCOMPARE(refusal.isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(dialog->selectedFiles(), QStringList{name});
    }
    QCOMPARE(QFile::exists(name), existing);  // the dialog creates nothing
}

QTEST_MAIN(QtUserDialogsTest)
#include "qt_user_dialogs_test.moc"
