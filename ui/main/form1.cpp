#include "form1.h"

#include "dialog_member_choice.h"
#include "dialog_replace_question.h"
#include "search_window.h"

#include "clickable_label.h"
#include "form2.h"
#include "frm_about.h"
#include "group_frame.h"
#include "legacy_font.h"
#include "path_box.h"
#include "progress_bar_painter.h"
#include "task_bar_hint.h"
#include "twips.h"
#include "user_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <optional>

namespace {

constexpr double ClientWidth = 6375;   // twips
constexpr double ClientHeight = 6405;  // twips

const QString InputFilter = QStringLiteral("All Files (*)");
const QString ReportFilter = QStringLiteral("Text Files (*.txt)");

// An input must exist: a mistyped name is refused in the dialog rather than
// reaching the comparer. The report may be a new name, and its dialog says
// "Choose" rather than "Open" for a file that is only written later.
FileRequest inputRequest(int slot)
{
    return {QStringLiteral("File %1").arg(slot + 1), InputFilter, FileRequest::Mode::ExistingFile, QString(), QString()};
}
FileRequest reportRequest()
{
    return {QStringLiteral("Output file"), ReportFilter, FileRequest::Mode::AnyFile, QStringLiteral("Choose"), QString()};
}

QFont frameFont() { return LegacyFont::make(12, true); }
QFont bigFrameFont() { return LegacyFont::make(18, true); }
QFont boldLabelFont() { return LegacyFont::make(9.75, true); }
QFont noteFont() { return LegacyFont::make(9.75, false, true); }

// Every control gets its font set in full, so that nothing of the bold
// caption font of the frame around it reaches it.
template <typename Control>
Control* place(Control* control, const QString& name, const QRect& where, const QFont& font)
{
    control->setObjectName(name);
    control->setFont(font);
    control->setGeometry(where);
    return control;
}

QGroupBox* makeFrame(QWidget* in, const QString& name, const QString& caption, const QRect& where,
                     const QFont& font)
{
    return place(new GroupFrame(caption, in), name, where, font);
}

// A one-line label that takes the size of its text.
template <typename Label>
Label* sizedLabel(Label* label, const QString& name, const QRect& where, const QFont& font)
{
    place(label, name, where, font);
    label->adjustSize();
    return label;
}

// A word-wrapped label: it keeps its width and takes the height of its text.
QLabel* wrappedLabel(QWidget* in, const QString& name, const QString& caption, const QRect& where)
{
    auto* label = place(new QLabel(caption, in), name, where, noteFont());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->resize(where.width(), label->heightForWidth(where.width()));
    return label;
}

QRadioButton* makeOption(QWidget* in, QButtonGroup* group, int index, const QString& name,
                         const QString& caption, const QRect& where)
{
    auto* option = place(new QRadioButton(caption, in), name, where, LegacyFont::standard());
    group->addButton(option, index);
    return option;
}

QLineEdit* makeBox(QWidget* in, const QString& name, const QRect& where)
{
    return place(new QLineEdit(in), name, where, LegacyFont::standard());
}

// What a file choice is for, in the words that a screen reader says.
struct FileChoice {
    QString box;    // the name of the path box
    QString label;  // the name of the label that opens the choice
    QString what;   // what is chosen, for the descriptions
};

// A label that opens a file choice, and the read-only box that shows the
// choice and opens it from the keyboard.
ClickableLabel* makeChoiceLabel(QWidget* in, const QString& name, const QString& caption, const QRect& where,
                                const FileChoice& choice)
{
    auto* label = sizedLabel(new ClickableLabel(caption, in), name, where, boldLabelFont());
    label->setCursor(Qt::PointingHandCursor);
    label->setAccessibleName(choice.label);
    label->setAccessibleDescription(QStringLiteral("Opens a file dialog to choose ") + choice.what);
    return label;
}

PathBox* makePathBox(QWidget* in, const QString& name, const QRect& where, const FileChoice& choice)
{
    auto* box = place(new PathBox(in), name, where, LegacyFont::standard());
    box->setAccessibleName(choice.box);
    box->setAccessibleDescription(QStringLiteral("The path of ") + choice.what +
                                  QStringLiteral("; Enter, Space or F4 opens a file dialog to choose it"));
    return box;
}

QPushButton* makeCompareButton(QWidget* in, const QString& name)
{
    return place(new QPushButton(QStringLiteral("&Compare!"), in), name, twips::rect(120, 2160, 1695, 495),
                 frameFont());
}

QString indexed(const char* name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }

std::string toEngineText(const QString& text) { return text.toStdString(); }
std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

Form1::Form1(UserDialogs& dialogs, QWidget* parent)
    // A fixed dialog border: no maximize or minimize box, only the close box.
    : QMainWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Marvek WIN"));
    // Palette and font first, so that every control made below starts from them.
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    // Greyed-out text that stays readable on the grey ground.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        grey.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    setPalette(grey);
    setFont(LegacyFont::standard());

    buildMenus();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    client->setFixedSize(twips::toPixels(ClientWidth), twips::toPixels(ClientHeight));
    setCentralWidget(client);

    buildFileFrame(client);
    buildByteFrame(client);
    buildMethodFrame(client);
    buildZeroFrame(client);
    buildExactFrame(client);
    buildDiffFrame(client);

    pic1 = place(new ProgressBarPainter(client), QStringLiteral("pic1"), twips::rect(240, 6000, 5895, 255),
                 LegacyFont::standard());

    // The client area below the menu bar keeps its size.
    setFixedSize(sizeHint());

    connectEvents();
    Form_Load();
}

Form1::~Form1() = default;

void Form1::buildMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    // Decoding of packed save states, on unless the user turns it off.
    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuDecode = mnuTools->addAction(QStringLiteral("&Decode compressed files"));
    mnuDecode->setObjectName(QStringLiteral("mnuDecode"));
    mnuDecode->setCheckable(true);
    mnuDecode->setChecked(true);
    mnuSearch = mnuTools->addAction(QStringLiteral("&Search several states..."));
    mnuSearch->setObjectName(QStringLiteral("mnuSearch"));

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuTips = mnuHelp->addAction(QStringLiteral("&Tips"));
    mnuTips->setObjectName(QStringLiteral("mnuTips"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
}

void Form1::buildFileFrame(QWidget* client)
{
    FrameOpen = makeFrame(client, QStringLiteral("FrameOpen"), QStringLiteral("Choose Files"),
                          twips::rect(120, 120, 3255, 2655), frameFont());
    const double labelTops[] = {360, 960};
    const double boxTops[] = {600, 1320};
    const FileChoice inputs[] = {
        {QStringLiteral("File 1"), QStringLiteral("Choose File 1"),
         QStringLiteral("File 1, the first file to compare")},
        {QStringLiteral("File 2"), QStringLiteral("Choose File 2"),
         QStringLiteral("File 2, the second file to compare")},
    };
    for (int i = 0; i < 2; ++i) {
        lblFile[i] = makeChoiceLabel(FrameOpen, indexed("lblFile", i), QStringLiteral("File %1 ...").arg(i + 1),
                                     twips::rect(240, labelTops[i], 825, 240), inputs[i]);
        txtFile[i] = makePathBox(FrameOpen, indexed("txtFile", i), twips::rect(120, boxTops[i], 2895, 285), inputs[i]);
        lblFile[i]->setBuddy(txtFile[i]);
    }
    const FileChoice report{QStringLiteral("Output file"), QStringLiteral("Choose output file"),
                            QStringLiteral("the output file, the report that the matches are written to")};
    lblOutput = makeChoiceLabel(FrameOpen, QStringLiteral("lblOutput"), QStringLiteral("Output file ..."),
                                twips::rect(240, 1680, 1290, 240), report);
    txtOutput = makePathBox(FrameOpen, QStringLiteral("txtOutput"), twips::rect(120, 2040, 2895, 285), report);
    lblOutput->setBuddy(txtOutput);
}

void Form1::buildByteFrame(QWidget* client)
{
    FrameByte = makeFrame(client, QStringLiteral("FrameByte"), QStringLiteral("Bytes"),
                          twips::rect(3480, 120, 2775, 1335), frameFont());
    byteGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        OptByte[i] = makeOption(FrameByte, byteGroup, i, indexed("OptByte", i), QStringLiteral("%1 byte").arg(i + 1),
                                twips::rect(240, 360 + 240 * i, 855, 195));
    }
    lblByte = wrappedLabel(FrameByte, QStringLiteral("lblByte"), QStringLiteral("Determines the byte size to check"),
                           twips::rect(1200, 360, 1305, 720));
}

void Form1::buildMethodFrame(QWidget* client)
{
    FrameMethod = makeFrame(client, QStringLiteral("FrameMethod"), QStringLiteral("Methods"),
                            twips::rect(3480, 1560, 2775, 1215), frameFont());
    methodGroup = new QButtonGroup(this);
    const auto caption = [](int index) {
        const std::string_view text = marvek::SearchMethods()[static_cast<std::size_t>(index)].Caption;
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    optMethod[0] = makeOption(FrameMethod, methodGroup, 0, indexed("optMethod", 0), caption(0),
                              twips::rect(240, 360, 855, 195));
    optMethod[1] = makeOption(FrameMethod, methodGroup, 1, indexed("optMethod", 1), caption(1),
                              twips::rect(240, 600, 855, 195));
    optMethod[2] = makeOption(FrameMethod, methodGroup, 2, indexed("optMethod", 2), caption(2),
                              twips::rect(240, 840, 1095, 195));
    lblMethod = wrappedLabel(FrameMethod, QStringLiteral("lblMethod"), QStringLiteral("Method of comparassion"),
                             twips::rect(1320, 240, 1395, 480));
}

void Form1::buildZeroFrame(QWidget* client)
{
    FrameZero = makeFrame(client, QStringLiteral("FrameZero"), QStringLiteral("Zero"),
                          twips::rect(120, 3000, 1935, 2895), bigFrameFont());
    FrameChooseZero = makeFrame(FrameZero, QStringLiteral("FrameChooseZero"), QStringLiteral("Which file is Zero?"),
                                twips::rect(120, 360, 1695, 855), LegacyFont::standard());
    zeroGroup = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        OptZero[i] = makeOption(FrameChooseZero, zeroGroup, i, indexed("OptZero", i),
                                QStringLiteral("File %1").arg(i + 1), twips::rect(240, 240 + 240 * i, 735, 255));
    }
    lblZeroVal = sizedLabel(new QLabel(QStringLiteral("Value of Zero"), FrameZero), QStringLiteral("lblZeroVal"),
                            twips::rect(240, 1320, 1410, 240), boldLabelFont());
    txtZero = makeBox(FrameZero, QStringLiteral("txtZero"), twips::rect(240, 1680, 1455, 285));
    cmdZero = makeCompareButton(FrameZero, QStringLiteral("cmdZero"));
}

void Form1::buildExactFrame(QWidget* client)
{
    FrameExact = makeFrame(client, QStringLiteral("FrameExact"), QStringLiteral("Exact"),
                           twips::rect(2160, 3000, 1935, 2895), bigFrameFont());
    Label6 = sizedLabel(new QLabel(QStringLiteral("File 1 value"), FrameExact), QStringLiteral("Label6"),
                        twips::rect(360, 480, 1215, 240), boldLabelFont());
    txtExact[0] = makeBox(FrameExact, indexed("txtExact", 0), twips::rect(240, 840, 1455, 285));
    Label7 = sizedLabel(new QLabel(QStringLiteral("File 2 value"), FrameExact), QStringLiteral("Label7"),
                        twips::rect(360, 1200, 1215, 240), boldLabelFont());
    txtExact[1] = makeBox(FrameExact, indexed("txtExact", 1), twips::rect(240, 1560, 1455, 285));
    cmdExact = makeCompareButton(FrameExact, QStringLiteral("cmdExact"));
}

void Form1::buildDiffFrame(QWidget* client)
{
    FrameDiff = makeFrame(client, QStringLiteral("FrameDiff"), QStringLiteral("Difference"),
                          twips::rect(4200, 3000, 2055, 2895), bigFrameFont());
    lblDiff = wrappedLabel(FrameDiff, QStringLiteral("lblDiff"),
                           QStringLiteral("Compares the 2 files and records any differences"),
                           twips::rect(120, 840, 1815, 720));
    cmdDifference = makeCompareButton(FrameDiff, QStringLiteral("cmdDifference"));
}

void Form1::connectEvents()
{
    // An option's handler runs when it becomes chosen, by a click or by code.
    connect(byteGroup, &QButtonGroup::idToggled, this, [this](int id, bool chosen) {
        if (chosen) {
            OptByte_Click(id);
        }
    });
    connect(methodGroup, &QButtonGroup::idToggled, this, [this](int id, bool chosen) {
        if (chosen) {
            optMethod_Click(id);
        }
    });
    connect(zeroGroup, &QButtonGroup::idToggled, this, [this](int id, bool chosen) {
        if (chosen) {
            OptZero_Click(id);
        }
    });

    // textChanged comes for typing and for setText alike, and only when the
    // text really changes; a handler that puts text back runs itself nested.
    // QLineEdit also signals a paste of the very text it replaces; that is no
    // change, so the handlers only see a text that differs from the last one.
    connect(txtZero, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != lastZeroText) {
            lastZeroText = text;
            txtZero_Change();
        }
    });
    for (int i = 0; i < 2; ++i) {
        connect(txtExact[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (text != lastExactTexts[i]) {
                lastExactTexts[i] = text;
                txtExact_Change(i);
            }
        });
        connect(lblFile[i], &ClickableLabel::clicked, this, [this, i] { lblFile_Click(i); });
        connect(qobject_cast<PathBox*>(txtFile[i]), &PathBox::chooseRequested, this, [this, i] { lblFile_Click(i); });
    }
    connect(lblOutput, &ClickableLabel::clicked, this, &Form1::lblOutput_Click);
    connect(qobject_cast<PathBox*>(txtOutput), &PathBox::chooseRequested, this, &Form1::lblOutput_Click);

    connect(cmdZero, &QPushButton::clicked, this, &Form1::cmdZero_Click);
    connect(cmdExact, &QPushButton::clicked, this, &Form1::cmdExact_Click);
    connect(cmdDifference, &QPushButton::clicked, this, &Form1::cmdDifference_Click);

    connect(mnuExit, &QAction::triggered, this, &Form1::mnuExit_Click);
    connect(mnuSearch, &QAction::triggered, this, &Form1::mnuSearch_Click);
    connect(mnuDecode, &QAction::toggled, this, [this](bool on) {
        engine.SetDecoding(on);
        showFormats();
    });
    connect(mnuTips, &QAction::triggered, this, &Form1::mnuTips_Click);
    connect(mnuAbout, &QAction::triggered, this, &Form1::mnuAbout_Click);
}

void Form1::Form_Load()
{
    // The comparer starts at its defaults; choosing the first option of each
    // group runs its handler as a click would.
    OptByte[0]->setChecked(true);
    optMethod[0]->setChecked(true);
    OptZero[0]->setChecked(true);
    memberChoice = std::make_unique<DialogMemberChoice>(dialogs, this);
    engine.SetMemberChoice(memberChoice.get());
    replaceQuestion = std::make_unique<DialogReplaceQuestion>(dialogs, this);
    engine.SetReplaceQuestion(replaceQuestion.get());
    engine.SetDecoding(mnuDecode->isChecked());
    engine.SetDecodeHints("to compare it as it is, turn off Tools, Decode compressed files", "");
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The native window exists now but is not mapped yet.
    taskbar::keepOut(*this);
    if (!placed) {
        placed = true;
        if (QScreen* where = screen()) {
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), where->availableGeometry()));
        }
    }
}

void Form1::OptByte_Click(int index)
{
    for (const marvek::PutBack& putBack : engine.SetByteSize(index + 1)) {
        // Runs the box's change handler.
        txtExact.at(putBack.Slot)->setText(QString::fromStdString(putBack.Text));
    }
}

void Form1::optMethod_Click(int index)
{
    engine.SetSearchMethod(marvek::SearchMethods()[static_cast<std::size_t>(index)].Method);
    FrameZero->setEnabled(false);
    FrameExact->setEnabled(false);
    FrameDiff->setEnabled(false);
    switch (index) {
    case 0:
        FrameZero->setEnabled(true);
        break;
    case 1:
        FrameExact->setEnabled(true);
        break;
    case 2:
        FrameDiff->setEnabled(true);
        break;
    default:
        break;
    }
}

void Form1::OptZero_Click(int index) { engine.SetZeroFile(index + 1); }

void Form1::txtZero_Change()
{
    const marvek::EntryOutcome outcome = engine.ApplyZeroText(toEngineText(txtZero->text()));
    if (outcome.Accepted) {
        return;
    }
    showMessage(outcome.Warning);
    // A put-back that changes the text runs this handler again before the
    // commit below, which then takes the text as it stands after that run.
    txtZero->setText(QString::fromStdString(outcome.Replacement));
    engine.CommitZeroText(toEngineText(txtZero->text()));
}

void Form1::txtExact_Change(int index)
{
    QLineEdit* box = txtExact.at(index);
    const marvek::EntryOutcome outcome = engine.ApplyExactText(index, toEngineText(box->text()));
    if (outcome.Accepted) {
        return;
    }
    showMessage(outcome.Warning);
    box->setText(QString::fromStdString(outcome.Replacement));
    engine.CommitExactText(index, toEngineText(box->text()));
}

void Form1::lblFile_Click(int index)
{
    const std::optional<QString> name = dialogs.chooseFileName(this, inputRequest(index));
    if (!name) {
        return; // cancelled: the open file and the path box stay as they were
    }
    if (engine.ChooseInputFile(index, toEnginePath(*name))) {
        txtFile.at(index)->setText(*name);
    }
    showFormats();
}

void Form1::mnuSearch_Click()
{
    // A window of its own, in the task bar, that lives on its own; a second
    // click brings the open one to the front.
    if (!searchWindow) {
        searchWindow = new SearchWindow();
        searchWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    searchWindow->show();
    searchWindow->raise();
    searchWindow->activateWindow();
}

void Form1::showFormats()
{
    // The format seen when the file was chosen, then what the last compare
    // decoded; nothing for a file read as it is.
    for (int i = 0; i < 2; ++i) {
        const std::string& readAs = engine.ReadAs(i);
        txtFile[i]->setToolTip(QString::fromStdString(readAs.empty() ? engine.Format(i) : readAs));
    }
}

void Form1::lblOutput_Click()
{
    const std::optional<QString> name = dialogs.chooseFileName(this, reportRequest());
    if (!name) {
        return;
    }
    engine.ChooseReportFile(toEnginePath(*name));
    txtOutput->setText(*name);
}

void Form1::cmdZero_Click() { compare(); }
void Form1::cmdExact_Click() { compare(); }
void Form1::cmdDifference_Click() { compare(); }

void Form1::compare()
{
    // Runs the whole scan before it returns; the bar paints as it goes.
    marvek::Message outcome = engine.StartCompare(*pic1);
    // What each file was read as closes the text when anything was decoded.
    if (const std::string line = engine.ReadAsLine(); !line.empty() && !outcome.IsError()) {
        outcome.Text += "\n" + line;
    }
    showFormats();
    // An empty text is the user's own No to replacing a file: nothing to say.
    if (!outcome.Text.empty()) {
        showMessage(outcome);
    }
}

void Form1::showMessage(const marvek::Message& message)
{
    dialogs.message(this, QString::fromStdString(message.Title()), QString::fromStdString(message.Text),
                    UserDialogs::Icon::None);
}

void Form1::mnuExit_Click()
{
    // No question and nothing to save; the comparer closes its files when the
    // window is destroyed after the event loop has ended.
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void Form1::mnuTips_Click()
{
    Form2 tips(this);
    tips.exec();
}

void Form1::mnuAbout_Click()
{
    frmAbout about(dialogs, this);
    about.exec();
}
