/*
 * Declares the window that puts the comparison's controls on screen and holds the engine behind
 * them. The public pointers open the controls to code outside the class, while the engine can be
 * read from outside only through a const reference. Building is split into one function for the
 * menus and one for each group of controls, apart from connectEvents and Form_Load. A slot takes
 * an index where one handler serves an array of controls.
 */
#pragma once

#include "comparer.h"
#include "text/message.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class ClickableLabel;
class DialogMemberChoice;
class DialogReplaceQuestion;
class SearchWindow;
class ProgressBarPainter;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class UserDialogs;

// The main window: the three file choices, the width, the method and the
// method's values in five frames, the progress bar along the bottom and the
// File and Help menus. It owns the one Comparer and passes every choice and
// typed text on to it; dialogs and message boxes go through UserDialogs.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(UserDialogs& dialogs, QWidget* parent = nullptr);
    // Declared here and defined where DialogMemberChoice and DialogReplaceQuestion are complete
    // types, because destroying a unique_ptr needs the full type. An inline default here would not
    // compile with the forward declarations above.
    ~Form1() override;

    const marvek::Comparer& comparer() const { return engine; }

    // Controls, by the names their handlers use.
    QGroupBox* FrameOpen = nullptr;
    // The braces set every pointer of the array to null, as the nullptr initialisers do for the
    // single controls.
    std::array<ClickableLabel*, 2> lblFile{};
    std::array<QLineEdit*, 2> txtFile{};
    ClickableLabel* lblOutput = nullptr;
    QLineEdit* txtOutput = nullptr;

    QGroupBox* FrameByte = nullptr;
    std::array<QRadioButton*, 4> OptByte{};
    QLabel* lblByte = nullptr;

    QGroupBox* FrameMethod = nullptr;
    std::array<QRadioButton*, 3> optMethod{};
    QLabel* lblMethod = nullptr;

    QGroupBox* FrameZero = nullptr;
    QGroupBox* FrameChooseZero = nullptr;
    std::array<QRadioButton*, 2> OptZero{};
    QLabel* lblZeroVal = nullptr;
    QLineEdit* txtZero = nullptr;
    QPushButton* cmdZero = nullptr;

    QGroupBox* FrameExact = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    std::array<QLineEdit*, 2> txtExact{};
    QPushButton* cmdExact = nullptr;

    QGroupBox* FrameDiff = nullptr;
    QLabel* lblDiff = nullptr;
    QPushButton* cmdDifference = nullptr;

    ProgressBarPainter* pic1 = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuTools = nullptr;
    QAction* mnuDecode = nullptr;
    QAction* mnuSearch = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuTips = nullptr;
    QAction* mnuAbout = nullptr;

public slots:
    void OptByte_Click(int index);
    void optMethod_Click(int index);
    void OptZero_Click(int index);
    void txtZero_Change();
    void txtExact_Change(int index);
    void lblFile_Click(int index);
    void lblOutput_Click();
    void cmdZero_Click();
    void cmdExact_Click();
    void cmdDifference_Click();
    void mnuExit_Click();
    void mnuTips_Click();
    void mnuAbout_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildFileFrame(QWidget* client);
    void buildByteFrame(QWidget* client);
    void buildMethodFrame(QWidget* client);
    void buildZeroFrame(QWidget* client);
    void buildExactFrame(QWidget* client);
    void buildDiffFrame(QWidget* client);
    void connectEvents();
    void Form_Load();

    void compare();
    void showFormats();
    void mnuSearch_Click();
    void showMessage(const marvek::Message& message);

    // Borrowed, so it must outlive the window.
    UserDialogs& dialogs;
    // Members go in reverse order, so both dialog helpers below are destroyed before the engine.
    // Child widgets go later still, in the QWidget destructor, when the engine no longer exists.
    marvek::Comparer engine;
    std::unique_ptr<DialogMemberChoice> memberChoice;
    std::unique_ptr<DialogReplaceQuestion> replaceQuestion;
    QPointer<SearchWindow> searchWindow;  // while it is open
    // A QButtonGroup makes its radio buttons exclusive and gives them ids, but does not own them.
    QButtonGroup* byteGroup = nullptr;
    QButtonGroup* methodGroup = nullptr;
    QButtonGroup* zeroGroup = nullptr;
    QString lastZeroText;
    std::array<QString, 2> lastExactTexts;
    bool placed = false;
};
