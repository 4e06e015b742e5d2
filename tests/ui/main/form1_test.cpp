/*
 * Drives the main window as a user would, by clicks, keys, pasted text and menus, and checks both
 * what it shows and what its engine holds. Tests start from the fresh window the fixture makes,
 * with names and answers for the dialogs queued before the click that needs them. Messages and
 * requests are then read back from the fake dialogs. Scans run on small real files, and the report
 * is compared byte by byte and the progress bar pixel by pixel. Tables vary the width, method, box
 * or key, some of them carrying whole steps as functions.
 */
#include "form1_fixture.h"
#include "form2.h"
#include "frm_about.h"
#include "legacy_font.h"
#include "progress_bar_painter.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Messages are compared as whole strings, the title before the colon included, so a change of
// wording in the window has to be made here too.
const QString ZeroWarning = QStringLiteral("Warning: Raise byte level if you want a higher zero value");
const QString ExactWarning = QStringLiteral("Warning: Raise byte level if you want to search a higher value");
const QString Finished = QStringLiteral("Confirmation: Finished");

// Design places are in twips, 15 to a logical pixel.
int px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// A missing report reads as a marker that matches no expected report, so the comparison fails with
// a telling text instead of an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A scan over these files finds File 1 holding 0 and File 2 holding 5 at the
// offsets 16, 17 and 40, and equal bytes everywhere else.
QByteArray file1Bytes() { return QByteArray(300, '\0'); }
// Three places are enough to show the order of the report and both neighbouring and separate
// offsets: 16 and 17 adjoin, 40 stands alone.
QByteArray file2Bytes()
{
    QByteArray bytes(300, '\0');
    bytes[16] = 5;
    bytes[17] = 5;
    bytes[40] = 5;
    return bytes;
}
// Each line after the heading holds a running number, the offset, the byte of File 1 and the byte
// of File 2. Thus "2,17,0,5" is the second match, at offset 17, with 0 in File 1 and 5 in File 2.
const QByteArray ExpectedReport("\"# Offset File1 File2\"\r\n1,16,0,5\r\n2,17,0,5\r\n3,40,0,5\r\n");

// The progress picture after a scan with at least 255 ticks: every column in
// red of the segment that holds the column's centre.
QString fullBarMismatch(const QImage& image)
{
    // Returns a description of the first wrong pixel, or an empty string when all match, so that a
    // failing test can print the place.
    for (int x = 0; x < image.width(); ++x) {
        // Adding 0.5 takes the centre of the column. In a picture 393 pixels wide, column 0 gives
        // 0.5 * 255 / 393 = 0.32, so segment 1, and column 392 gives 254.68, so segment 255.
        const int segment = static_cast<int>(std::floor((x + 0.5) * 255.0 / image.width())) + 1;
        for (int y = 0; y < image.height(); ++y) {
            // The number of the segment is also its red value, from 1 to 255, so a segment drawn
            // at the wrong place shows as a wrong shade.
            if (image.pixelColor(x, y) != QColor(segment, 0, 0)) {
                return QStringLiteral("pixel %1,%2 is %3, segment %4 expected")
                    .arg(x)
                    .arg(y)
                    .arg(image.pixelColor(x, y).name())
                    .arg(segment);
            }
        }
    }
    return {};
}

// Like fullBarMismatch(), returns an empty string for a match and otherwise the first pixel that
// is not in the background colour.
QString blankMismatch(const QImage& image, const QColor& background)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != background) {
                return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name());
            }
        }
    }
    return {};
}

// Steps that differ between the rows of a table.
using FormStep = std::function<void(Form1&)>;
using SessionStep = std::function<void(Form1Session&)>;

// The box a value is typed into.
enum class Box { Zero, Exact1, Exact2 };

} // namespace

// Needed for the tables to carry these types in their columns; it stands outside the anonymous
// namespace because the macro must be used at global scope.
Q_DECLARE_METATYPE(FormStep)
Q_DECLARE_METATYPE(SessionStep)
Q_DECLARE_METATYPE(Box)

class Form1Test : public Form1Fixture {
    Q_OBJECT

private slots:
    // Qt Test calls these slots one by one, and a slot ending in _data fills the table for its
    // namesake. The fixture gives each of them, and each row, a new window, so no test depends on
    // another.
    void startState();
    void windowFrame();
    void layout_data();
    void layout();
    void menus();
    void compareMnemonic_data();
    void compareMnemonic();
    void methodSwitchKeepsTextsAndValues();
    void valueEntry_data();
    void valueEntry();
    void doubleWarningAfterLoweringWidth_data();
    void doubleWarningAfterLoweringWidth();
    void widthLoweringPutsBackExactValues_data();
    void widthLoweringPutsBackExactValues();
    void compareWritesReportAndPaintsBar_data();
    void compareWritesReportAndPaintsBar();
    void barFollowsEachScan_data();
    void barFollowsEachScan();
    void refusedCompareLeavesBar_data();
    void refusedCompareLeavesBar();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void failedInputChoiceIsSilent();
    void fileDialogsSayWhatTheyChoose_data();
    void fileDialogsSayWhatTheyChoose();
    void pathBoxKeysOpenTheirDialog_data();
    void pathBoxKeysOpenTheirDialog();
    void fileChoicesForScreenReaders_data();
    void fileChoicesForScreenReaders();
    void pathBoxesTakeTabInOrder();
    void helpWindowsAreModal_data();
    void helpWindowsAreModal();
    void programEnds_data();
    void programEnds();
};

// Pins the state of the window before any input: controls, engine, colours and the empty bar.
void Form1Test::startState()
{
    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    QCOMPARE(form.windowTitle(), QStringLiteral("Marvek WIN"));
    QVERIFY(form.FrameZero->isEnabled());
    QVERIFY(!form.FrameExact->isEnabled());
    QVERIFY(!form.FrameDiff->isEnabled());
    // Everything inside a disabled frame is disabled with it.
    QVERIFY(!form.cmdExact->isEnabled());
    QVERIFY(!form.txtExact[0]->isEnabled());
    QVERIFY(!form.cmdDifference->isEnabled());
    QVERIFY(form.cmdZero->isEnabled());

    QVERIFY(form.OptByte[0]->isChecked());
    QVERIFY(form.optMethod[0]->isChecked());
    QVERIFY(form.OptZero[0]->isChecked());
    // The three sets of options work separately: width, method and zero file each have their first
    // option checked, and these are all the others.
    for (QRadioButton* other : {form.OptByte[1], form.OptByte[2], form.OptByte[3], form.optMethod[1],
                                form.optMethod[2], form.OptZero[1]}) {
        QVERIFY2(!other->isChecked(), qPrintable(other->objectName()));
    }

    for (QLineEdit* box : {form.txtFile[0], form.txtFile[1], form.txtOutput, form.txtZero, form.txtExact[0],
                           form.txtExact[1]}) {
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    }
    // The path boxes take no typing; only the file choices fill them.
    for (QLineEdit* path : {form.txtFile[0], form.txtFile[1], form.txtOutput}) {
        QTest::keyClicks(path, QStringLiteral("x.sav"));
        QVERIFY2(path->text().isEmpty(), qPrintable(path->objectName()));
    }
    QVERIFY(!form.txtZero->isReadOnly());
    QVERIFY(!form.txtExact[0]->isReadOnly());
    QVERIFY(!form.txtExact[1]->isReadOnly());

    const marvek::Comparer& engine = form.comparer();
    QCOMPARE(engine.ByteSize(), 1);
    // The methods of the engine count from 1 while the options count from 0, which is why other
    // tests use optMethod[method - 1].
    QCOMPARE(int(engine.SearchMethod()), 1);
    QCOMPARE(engine.ZeroFile(), 1);
    // An empty text, not a value of 0, is how the engine tells that no zero value was entered; 0
    // itself is a valid entry.
    QVERIFY(engine.ZeroText().empty());
    QVERIFY(!engine.ExactValues()[0] && !engine.ExactValues()[1]);

    // Text in a disabled frame is greyed, yet stands out from the grey ground.
    const QColor greyed = form.Label6->palette().color(QPalette::Disabled, QPalette::WindowText);
    // Asks for at least 48 steps of grey between text and ground. On a ground of 192 the disabled
    // text may be no lighter than 144.
    QVERIFY(qGray(greyed.rgb()) + 48 <= qGray(form.FrameExact->palette().color(QPalette::Window).rgb()));

    QCOMPARE(form.pic1->background(), QColor(192, 192, 192));
    const QString blank = blankMismatch(form.pic1->image(), QColor(192, 192, 192));
    QVERIFY2(blank.isEmpty(), qPrintable(blank));
    QVERIFY(dialogs.messages.isEmpty());
}

// The area below the menu bar has a fixed size; the height of the menu bar depends on the style
// and is added to it, not taken from it.
void Form1Test::windowFrame()
{
    Form1& form = *session->form;

    QCOMPARE(form.centralWidget()->size(), QSize(425, 427));
    // QRect::bottom() is the last row inside the rectangle, so the row below it is one more.
    QCOMPARE(form.centralWidget()->y(), form.menuBar()->geometry().bottom() + 1);
    // Equal smallest and largest sizes mean that the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.size(), QSize(425, 427 + form.menuBar()->height()));

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QRect screen = form.screen()->availableGeometry();
    // Halving an odd size or screen can shift the centre by a pixel, so a difference of 1 is
    // allowed.
    QVERIFY(std::abs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(std::abs(form.geometry().center().y() - screen.center().y()) <= 1);

    QCOMPARE(form.centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY(form.centralWidget()->autoFillBackground());
}

// The name of a row is also the object name by which layout() finds the control, so the two must
// be changed together. Places are relative to the container, not to the window.
void Form1Test::layout_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");   // twips; width or height -1: sized to the text
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("caption");

    const QString window = QStringLiteral("client");
    // Shortens the rows and turns the caption from UTF-8 into a QString; the argument order
    // follows the columns above.
    auto row = [](const char* name, const QString& in, QRect place, double points, bool bold, bool italic,
                  const char* caption) {
        QTest::newRow(name) << in << place << points << bold << italic << QString::fromUtf8(caption);
    };
    const QString open = QStringLiteral("FrameOpen");
    // In pixels this frame stands at 8, 8 and measures 217 by 177: 3255 / 15 and 2655 / 15.
    row("FrameOpen", window, {120, 120, 3255, 2655}, 12, true, false, "Choose Files");
    row("lblFile(0)", open, {240, 360, -1, -1}, 9.75, true, false, "File 1 ...");
    row("txtFile(0)", open, {120, 600, 2895, 285}, 8.25, false, false, "");
    row("lblFile(1)", open, {240, 960, -1, -1}, 9.75, true, false, "File 2 ...");
    row("txtFile(1)", open, {120, 1320, 2895, 285}, 8.25, false, false, "");
    row("lblOutput", open, {240, 1680, -1, -1}, 9.75, true, false, "Output file ...");
    row("txtOutput", open, {120, 2040, 2895, 285}, 8.25, false, false, "");

    const QString bytes = QStringLiteral("FrameByte");
    row("FrameByte", window, {3480, 120, 2775, 1335}, 12, true, false, "Bytes");
    row("OptByte(0)", bytes, {240, 360, 855, 195}, 8.25, false, false, "1 byte");
    row("OptByte(1)", bytes, {240, 600, 855, 195}, 8.25, false, false, "2 byte");
    row("OptByte(2)", bytes, {240, 840, 855, 195}, 8.25, false, false, "3 byte");
    row("OptByte(3)", bytes, {240, 1080, 855, 195}, 8.25, false, false, "4 byte");
    // A given width with a height of -1 marks a label that wraps: it keeps its 87 pixels and grows
    // downwards with its text.
    row("lblByte", bytes, {1200, 360, 1305, -1}, 9.75, false, true, "Determines the byte size to check");

    const QString methods = QStringLiteral("FrameMethod");
    row("FrameMethod", window, {3480, 1560, 2775, 1215}, 12, true, false, "Methods");
    row("optMethod(0)", methods, {240, 360, 855, 195}, 8.25, false, false, "Zero");
    row("optMethod(1)", methods, {240, 600, 855, 195}, 8.25, false, false, "Exact");
    row("optMethod(2)", methods, {240, 840, 1095, 195}, 8.25, false, false, "Difference");
    row("lblMethod", methods, {1320, 240, 1395, -1}, 9.75, false, true, "Method of comparassion");

    const QString zero = QStringLiteral("FrameZero");
    row("FrameZero", window, {120, 3000, 1935, 2895}, 18, true, false, "Zero");
    row("FrameChooseZero", zero, {120, 360, 1695, 855}, 8.25, false, false, "Which file is Zero?");
    // The two zero file options lie in a frame of their own inside the Zero frame, so their places
    // count from that inner frame.
    row("OptZero(0)", QStringLiteral("FrameChooseZero"), {240, 240, 735, 255}, 8.25, false, false, "File 1");
    row("OptZero(1)", QStringLiteral("FrameChooseZero"), {240, 480, 735, 255}, 8.25, false, false, "File 2");
    row("lblZeroVal", zero, {240, 1320, -1, -1}, 9.75, true, false, "Value of Zero");
    row("txtZero", zero, {240, 1680, 1455, 285}, 8.25, false, false, "");
    row("cmdZero", zero, {120, 2160, 1695, 495}, 12, true, false, "&Compare!");

    const QString exact = QStringLiteral("FrameExact");
    row("FrameExact", window, {2160, 3000, 1935, 2895}, 18, true, false, "Exact");
    row("Label6", exact, {360, 480, -1, -1}, 9.75, true, false, "File 1 value");
    row("txtExact(0)", exact, {240, 840, 1455, 285}, 8.25, false, false, "");
    row("Label7", exact, {360, 1200, -1, -1}, 9.75, true, false, "File 2 value");
    row("txtExact(1)", exact, {240, 1560, 1455, 285}, 8.25, false, false, "");
    row("cmdExact", exact, {120, 2160, 1695, 495}, 12, true, false, "&Compare!");

    const QString diff = QStringLiteral("FrameDiff");
    row("FrameDiff", window, {4200, 3000, 2055, 2895}, 18, true, false, "Difference");
    row("lblDiff", diff, {120, 840, 1815, -1}, 9.75, false, true, "Compares the 2 files and records any differences");
    row("cmdDifference", diff, {120, 2160, 1695, 495}, 12, true, false, "&Compare!");

    // 5895 twips are 393 pixels, so the bar has more columns than the 255 segments it can show.
    row("pic1", window, {240, 6000, 5895, 255}, 8.25, false, false, "");
}

void Form1Test::layout()
{
    QFETCH(QString, container);
    QFETCH(QRect, place);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, caption);

    Form1& form = *session->form;

    // Finds the control by the name of the running row; a control that was renamed or left out
    // stops the test at the next line.
    auto* control = form.findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(control);
    // Checked before the position, since pos() is relative to the parent and would mean something
    // else in another container.
    QCOMPARE(control->parentWidget()->objectName(), container);

    QCOMPARE(control->pos(), QPoint(px(place.x()), px(place.y())));
    if (place.width() >= 0) {
        QCOMPARE(control->width(), px(place.width()));
    }
    if (place.height() >= 0) {
        QCOMPARE(control->height(), px(place.height()));
    }

    // The font of the row, never that of the frame around the control.
    const QFont font = control->font();
    QCOMPARE(font.family(), LegacyFont::family());
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    QVERIFY(!font.underline());

    // What is checked next depends on the kind of control. The path and value boxes and the
    // progress bar match none of these kinds, so their empty caption is not compared.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
        const QFontMetrics metrics(font);
        // Both sizes left open: one line of text, so the label must have exactly the size of that
        // line.
        if (place.height() < 0 && place.width() < 0) {
            // Sized to its one line of text.
            QCOMPARE(label->size(), metrics.size(0, caption));
        } else {
            // Word-wrapped: its own width, the height of all its lines.
            const QRect text = metrics.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, caption);
            QCOMPARE(label->height(), text.height());
            // Guards the row itself: if the text fitted on one line, the height check above would
            // say nothing about wrapping.
            QVERIFY2(text.height() > metrics.height(), "expected the text to wrap");
        }
    } else if (auto* option = qobject_cast<QRadioButton*>(control)) {
        QCOMPARE(option->text(), caption);
        QStyleOptionButton look;
        look.initFrom(option);
        look.text = caption;
        // Asks the style for the room beside the round mark, since the width of the control
        // includes that mark.
        const QRect room = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &look, option);
        QVERIFY2(QFontMetrics(font).horizontalAdvance(caption) <= room.width(), "caption cut off");
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
        // The size hint covers the caption and the margins of the button, so a smaller hint means
        // the text has its full room.
        QVERIFY2(button->sizeHint().width() <= button->width(), "caption cut off");
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        QCOMPARE(frame->title(), caption);
        QVERIFY2(QFontMetrics(font).horizontalAdvance(caption) < frame->width(), "caption cut off");
    }
}

// Covers the order of the menus, their texts, the decoding switch and the single search window.
void Form1Test::menus()
{
    Form1& form = *session->form;

    const QList<QAction*> bar = form.menuBar()->actions();
    // File and Help as ever, with Tools between them.
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0]->menu(), form.mnuFile);
    QCOMPARE(bar[1]->menu(), form.mnuTools);
    QCOMPARE(bar[2]->menu(), form.mnuHelp);
    QCOMPARE(form.mnuTools->title(), QStringLiteral("&Tools"));
    // The extra parentheses keep the preprocessor from taking the comma inside the braces for the
    // end of a macro argument.
    QCOMPARE(form.mnuTools->actions(), (QList<QAction*>{form.mnuDecode, form.mnuSearch}));
    QCOMPARE(form.mnuDecode->text(), QStringLiteral("&Decode compressed files"));
    QCOMPARE(form.mnuSearch->text(), QStringLiteral("&Search several states..."));
    QVERIFY(form.mnuDecode->isCheckable() && form.mnuDecode->isChecked());
    QVERIFY(form.comparer().Decoding());
    // Triggering a checkable action flips its mark. Two triggers, off and on again, show that the
    // engine follows in both directions.
    form.mnuDecode->trigger();
    QVERIFY(!form.comparer().Decoding());
    form.mnuDecode->trigger();
    QVERIFY(form.comparer().Decoding());
    QCOMPARE(form.mnuFile->title(), QStringLiteral("&File"));
    QCOMPARE(form.mnuHelp->title(), QStringLiteral("&Help"));
    QCOMPARE(form.mnuFile->actions(), QList<QAction*>{form.mnuExit});
    QCOMPARE(form.mnuHelp->actions(), (QList<QAction*>{form.mnuTips, form.mnuAbout}));
    QCOMPARE(form.mnuExit->text(), QStringLiteral("&Exit"));
    QCOMPARE(form.mnuTips->text(), QStringLiteral("&Tips"));
    QCOMPARE(form.mnuAbout->text(), QStringLiteral("&About"));

    // The search opens in a window of its own; a second click brings the
    // same one to the front.
    auto searchWindows = [] {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Goes by the class name at run time, so the test needs no header of the search
            // window; hidden windows do not count.
            if (QByteArray(widget->metaObject()->className()) == "SearchWindow" && widget->isVisible()) {
                found.append(widget);
            }
        }
        return found;
    };
    QVERIFY(searchWindows().isEmpty());
    // Triggered twice in a row, and the count below must still be 1.
    form.mnuSearch->trigger();
    form.mnuSearch->trigger();
    const QList<QWidget*> opened = searchWindows();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0]->parentWidget() == nullptr);
    opened[0]->close();
    // No event loop runs between these lines, so a deletion put off until later would stay in the
    // queue; this carries out such deletions at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(searchWindows().isEmpty());
}

void Form1Test::compareMnemonic_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("Zero") << int(marvek::SearchMethod::Zero);
    QTest::newRow("Exact") << int(marvek::SearchMethod::Exact);
    QTest::newRow("Difference") << int(marvek::SearchMethod::Difference);
}

// All three compare buttons share the mnemonic C. Disabled ones do not take it, so the chosen
// method decides which button is pressed.
void Form1Test::compareMnemonic()
{
    QFETCH(int, method);
    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;
    QApplication::setActiveWindow(&form);
    // A mnemonic reaches the active window alone, so the key must wait until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    click(form.optMethod[method - 1]);
    QPushButton* buttons[] = {form.cmdZero, form.cmdExact, form.cmdDifference};
    // All three buttons are watched, so a click on the wrong one is told apart from no click at
    // all.
    QSignalSpy zero(form.cmdZero, &QPushButton::clicked);
    QSignalSpy exact(form.cmdExact, &QPushButton::clicked);
    QSignalSpy difference(form.cmdDifference, &QPushButton::clicked);

    // Alt+C presses the one "Compare!" button that can be pressed. A
    // mnemonic animates the press, so its click comes from the event loop.
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    // Waits for the sum of the three counts, and the lines after it then say which button it was.
    QTRY_COMPARE(zero.count() + exact.count() + difference.count(), 1);
    QCOMPARE(zero.count(), method == int(marvek::SearchMethod::Zero) ? 1 : 0);
    QCOMPARE(exact.count(), method == int(marvek::SearchMethod::Exact) ? 1 : 0);
    QCOMPARE(difference.count(), method == int(marvek::SearchMethod::Difference) ? 1 : 0);
    QVERIFY(buttons[method - 1]->isEnabled());
    // No files were chosen, and no values either. That the message speaks of the files for every
    // method shows that they are checked first.
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Error: Choose files")});
}

void Form1Test::methodSwitchKeepsTextsAndValues()
{
    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    // The Zero method is on at the start, so its box can be typed into at once; the exact boxes
    // are disabled until their method is chosen, hence the click before the next two entries.
    QTest::keyClicks(form.txtZero, QStringLiteral("7"));
    click(form.optMethod[1]);
    QTest::keyClicks(form.txtExact[0], QStringLiteral("23"));
    QTest::keyClicks(form.txtExact[1], QStringLiteral("26"));

    // Each method enables its own frame alone; the texts and the values
    // behind the other frames stay.
    const QGroupBox* frames[] = {form.FrameZero, form.FrameExact, form.FrameDiff};
    using Method = marvek::SearchMethod;
    // Goes to Zero once from Difference and once from Exact, so both ways back are covered.
    for (int method : {int(Method::Difference), int(Method::Zero), int(Method::Exact), int(Method::Zero)}) {
        click(form.optMethod[method - 1]);
        QCOMPARE(int(form.comparer().SearchMethod()), method);
        for (int frame = 0; frame < 3; ++frame) {
            QCOMPARE(frames[frame]->isEnabled(), frame == method - 1);
        }
        QCOMPARE(form.txtZero->text(), QStringLiteral("7"));
        QCOMPARE(form.txtExact[0]->text(), QStringLiteral("23"));
        QCOMPARE(form.txtExact[1]->text(), QStringLiteral("26"));
        QCOMPARE(form.comparer().ZeroValue(), 7);
        QCOMPARE(form.comparer().ExactValues()[0], std::optional<double>(23));
        QCOMPARE(form.comparer().ExactValues()[1], std::optional<double>(26));
    }

    // ZeroFile() counts the files from 1, while OptZero counts from 0: option 1 stands for File 2.
    click(form.OptZero[1]);
    QCOMPARE(form.comparer().ZeroFile(), 2);
    click(form.OptZero[0]);
    QCOMPARE(form.comparer().ZeroFile(), 1);
    QVERIFY(dialogs.messages.isEmpty());
}

// Each row pastes an accepted text, then makes one entry, and gives the warnings, the text left in
// the box and the value in the engine.
void Form1Test::valueEntry_data()
{
    QTest::addColumn<int>("width");        // index of the width option
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("before");   // accepted text already in the box
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("keyByKey");    // typed key by key, or pasted in one change
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("shown");    // the box's text afterwards
    QTest::addColumn<double>("value");     // ZeroValue, or the exact value (set)

    const QStringList none;
    // The limit is 256 to the power of the width and is itself allowed: 256 at 1 byte, 65536 at 2
    // and 4294967296 at 4. The highest value a byte can hold, 255, is not the limit.
    QTest::newRow("zero 256 passes at 1 byte") << 0 << Box::Zero << "" << "256" << false << none << "256" << 256.0;
    QTest::newRow("zero 257 refused") << 0 << Box::Zero << "12" << "257" << false << QStringList{ZeroWarning} << "12"
                                      << 12.0;
    // Without an earlier accepted text the zero box falls back to a visible 0; an exact box in the
    // same case is emptied instead, though its value is 0 as well.
    QTest::newRow("zero first refusal shows 0") << 0 << Box::Zero << "" << "999" << false << QStringList{ZeroWarning}
                                                << "0" << 0.0;
    // The check runs after each key: 9 and 99 pass, 999 is refused, and the box returns to 99.
    // Pasted in one change, the same text goes back to the text before it.
    QTest::newRow("zero typed key by key") << 0 << Box::Zero << "" << "999" << true << QStringList{ZeroWarning} << "99"
                                           << 99.0;
    // The zero value is a whole number, and 2.5 lies halfway, so it goes to the even neighbour 2,
    // not up to 3. The box keeps the text as typed.
    QTest::newRow("zero half to even") << 0 << Box::Zero << "" << "2.5" << true << none << "2.5" << 2.0;
    // Only the upper end is limited, so a negative value gives no warning. The box also passes
    // through a lone "-", which must be quiet as well.
    QTest::newRow("zero negative") << 0 << Box::Zero << "" << "-5" << true << none << "-5" << -5.0;
    QTest::newRow("zero 4 byte limit") << 3 << Box::Zero << "" << "4294967296" << false << none << "4294967296"
                                       << 4294967296.0;
    QTest::newRow("exact first refusal empties") << 0 << Box::Exact1 << "" << "999" << false
                                                 << QStringList{ExactWarning} << "" << 0.0;
    // 65537 is one above the limit of 2 bytes. The put-back value keeps its fraction, so the exact
    // boxes do not round.
    QTest::newRow("exact refusal restores 23.5") << 1 << Box::Exact2 << "23.5" << "65537" << false
                                                 << QStringList{ExactWarning} << "23.5" << 23.5;
    QTest::newRow("exact fraction kept") << 0 << Box::Exact1 << "" << "2.5" << true << none << "2.5" << 2.5;
    QTest::newRow("exact 65536 at 2 bytes") << 1 << Box::Exact2 << "" << "65536" << true << none << "65536" << 65536.0;
}

// The width comes first because the limit follows from it, then the method, which enables the box,
// and then the text.
void Form1Test::valueEntry()
{
    QFETCH(int, width);
    QFETCH(Box, box);
    QFETCH(QString, before);
    QFETCH(QString, entry);
    QFETCH(bool, keyByKey);
    QFETCH(QStringList, warnings);
    QFETCH(QString, shown);
    QFETCH(double, value);

    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    click(form.OptByte[width]);
    const marvek::SearchMethod method = box == Box::Zero ? marvek::SearchMethod::Zero : marvek::SearchMethod::Exact;
    click(form.optMethod[int(method) - 1]);
    // In the order of the enumerators of Box, so that the number of a box can serve as the index.
    QLineEdit* const boxes[] = {form.txtZero, form.txtExact[0], form.txtExact[1]};
    QLineEdit* edit = boxes[int(box)];
    paste(edit, before);
    // The text put in beforehand must be accepted without a warning, or the list compared below
    // would hold messages that are not from the entry.
    QVERIFY(dialogs.messages.isEmpty());

    if (keyByKey) {
        // The first key then replaces the earlier text instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, entry);
    } else {
        paste(edit, entry);
    }

    QCOMPARE(dialogs.messages, warnings);
    QCOMPARE(edit->text(), shown);
    const marvek::Comparer& engine = form.comparer();
    if (box == Box::Zero) {
        QCOMPARE(static_cast<double>(engine.ZeroValue()), value);
        // The engine keeps the text beside the value, so after "2.5" it holds 2 as the value and
        // "2.5" as the text.
        QCOMPARE(QString::fromStdString(engine.ZeroText()), shown);
    } else {
        // Box counts the zero box as 0, so Exact1 is value 0 and Exact2 is value 1. After a
        // refused first entry the value is set, to 0, although the box is empty.
        QCOMPARE(engine.ExactValues()[int(box) - 1], std::optional<double>(value));
    }
}

// The two ways in differ in the text that is refused: 999 replaces the box, while a 9 typed at the
// end makes 3009.
void Form1Test::doubleWarningAfterLoweringWidth_data()
{
    QTest::addColumn<bool>("keyByKey");
    QTest::addColumn<QString>("entry");
    QTest::newRow("pasted 999") << false << "999";
    QTest::newRow("a 9 typed after 300") << true << "9";
}

// At 2 bytes 300 is accepted; back at 1 byte the limit is 256, and 300 stays in place above it.
// Any further entry that is too high then falls back to a text that is too high itself.
void Form1Test::doubleWarningAfterLoweringWidth()
{
    QFETCH(bool, keyByKey);
    QFETCH(QString, entry);

    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    click(form.OptByte[1]);
    paste(form.txtZero, QStringLiteral("300"));
    click(form.OptByte[0]);
    // Lowering the width leaves the zero value alone, above the new limit.
    QCOMPARE(form.comparer().ZeroValue(), 300);
    QCOMPARE(form.txtZero->text(), QStringLiteral("300"));
    QVERIFY(dialogs.messages.isEmpty());

    if (keyByKey) {
        // Puts the cursor behind the last digit without marking the text, so the key adds to 300
        // rather than replacing it.
        form.txtZero->end(false);
        QTest::keyClicks(form.txtZero, entry);
    } else {
        paste(form.txtZero, entry);
    }

    // Once for the entry, once more for the put-back 300, itself too high.
    QCOMPARE(dialogs.messages, (QStringList{ZeroWarning, ZeroWarning}));
    // The fallback ends after one round: the second warning does not change the box again, and
    // text and value are both still 300.
    QCOMPARE(form.txtZero->text(), QStringLiteral("300"));
    QCOMPARE(form.comparer().ZeroValue(), 300);
    QCOMPARE(form.comparer().ZeroText(), std::string("300"));
}

// Lowering the width cuts exact values that are too high down to the new limit and rewrites their
// boxes. The zero value, given in the last column, is left as it is.
void Form1Test::widthLoweringPutsBackExactValues_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("firstAfter");
    QTest::addColumn<QString>("secondAfter");
    QTest::addColumn<QString>("zero");  // left alone, also when above the new limit

    QTest::newRow("2 bytes to 1") << 1 << "500" << "300" << 0 << "256" << "256" << "300";
    // From 16777216 the limit falls to 65536, so 70000 is cut to 65536 while 100 stays.
    QTest::newRow("3 bytes to 2, one too high") << 2 << "100" << "70000" << 1 << "100" << "65536" << "70000";
    // An unset value must stay unset; turning it into 0 or 256 would let a comparison start with a
    // value that nobody entered.
    QTest::newRow("unset box stays empty") << 1 << "" << "300" << 0 << "" << "256" << "300";
    QTest::newRow("raising changes nothing") << 0 << "200" << "256" << 3 << "200" << "256" << "256";
}

void Form1Test::widthLoweringPutsBackExactValues()
{
    QFETCH(int, from);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, to);
    QFETCH(QString, firstAfter);
    QFETCH(QString, secondAfter);
    QFETCH(QString, zero);

    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    click(form.OptByte[from]);
    click(form.optMethod[1]);
    // An unset first value is tested by leaving the box alone altogether.
    if (!first.isEmpty()) {
        paste(form.txtExact[0], first);
    }
    paste(form.txtExact[1], second);
    // Entered at the old width, where it is within the limit; the Exact method is on, so this also
    // changes a box outside the enabled frame.
    paste(form.txtZero, zero);

    click(form.OptByte[to]);
    QCOMPARE(form.comparer().ByteSize(), to + 1);
    QCOMPARE(form.txtExact[0]->text(), firstAfter);
    QCOMPARE(form.txtExact[1]->text(), secondAfter);
    // Turns the text of a box into the value expected behind it, with an empty box standing for no
    // value rather than for 0.
    const auto expected = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<double>(text.toDouble());
    };
    QCOMPARE(form.comparer().ExactValues()[0], expected(firstAfter));
    QCOMPARE(form.comparer().ExactValues()[1], expected(secondAfter));
    QCOMPARE(form.txtZero->text(), zero);
    QCOMPARE(form.comparer().ZeroValue(), zero.toLongLong());
    // Cutting the values down is silent, unlike a refused entry of the same size.
    QVERIFY(dialogs.messages.isEmpty());

    // Going back up leaves the lowered values as they are.
    click(form.OptByte[from]);
    // What was cut off is gone: 500 lowered to 256 does not return to 500 when 2 bytes are chosen
    // again.
    QCOMPARE(form.txtExact[0]->text(), firstAfter);
    QCOMPARE(form.txtExact[1]->text(), secondAfter);
    QCOMPARE(form.comparer().ExactValues()[1], expected(secondAfter));
}

// Three methods meet the same files and must all find offsets 16, 17 and 40, so one expected
// report serves them all.
void Form1Test::compareWritesReportAndPaintsBar_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<FormStep>("typeValues");
    // File 1 is the zero file from the start, so the method looks for places with 0 in File 1 and
    // another value in File 2.
    QTest::newRow("Zero, File 1 as zero file") << int(marvek::SearchMethod::Zero) << FormStep([](Form1& form) {
        QTest::keyClicks(form.txtZero, QStringLiteral("0"));
    });
    // Here both sides are given: 0 in File 1 and 5 in File 2, which holds at the same three
    // offsets.
    QTest::newRow("Exact 0 and 5") << int(marvek::SearchMethod::Exact) << FormStep([](Form1& form) {
        QTest::keyClicks(form.txtExact[0], QStringLiteral("0"));
        QTest::keyClicks(form.txtExact[1], QStringLiteral("5"));
    });
    QTest::newRow("Difference") << int(marvek::SearchMethod::Difference) << FormStep([](Form1&) {});
}

void Form1Test::compareWritesReportAndPaintsBar()
{
    QFETCH(int, method);
    QFETCH(FormStep, typeValues);
    Form1& form = *session->form;

    session->chooseFiles(file1Bytes(), file2Bytes());
    // The fake dialogs keep the filters in the order of the choices: File 1, File 2, report.
    QCOMPARE(session->dialogs.filters, (QStringList{QStringLiteral("All Files (*)"), QStringLiteral("All Files (*)"),
                                                   QStringLiteral("Text Files (*.txt)")}));
    QCOMPARE(form.txtFile[0]->text(), session->path(QStringLiteral("one.sav")));
    QCOMPARE(form.txtFile[1]->text(), session->path(QStringLiteral("two.sav")));
    QCOMPARE(form.txtOutput->text(), session->path(QStringLiteral("report.txt")));

    click(form.optMethod[method - 1]);
    typeValues(form);
    // Picks the button that is enabled, so a method that enabled the wrong frame would run another
    // comparison and fail.
    QPushButton* button = session->enabledCompareButton();
    QVERIFY(button);
    click(button);

    QCOMPARE(session->dialogs.messages, QStringList{Finished});
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), ExpectedReport);
    // 300 windows give 300 ticks; all 255 segments show, each in its red.
    const QString bar = fullBarMismatch(form.pic1->image());
    QVERIFY2(bar.isEmpty(), qPrintable(bar));
}

// The rows agree with a tick every length / 255 windows in whole numbers: 510 / 255 gives a tick
// every 2 windows, 255 / 255 one for each, and 254 / 255 gives 0, no tick at all.
void Form1Test::barFollowsEachScan_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("nothingCompared");  // the scan ends with the warning that says so
    QTest::newRow("254 bytes: no tick, the bar is cleared") << 254 << false << false;
    QTest::newRow("255 bytes: 255 ticks") << 255 << true << false;
    QTest::newRow("510 bytes: a tick every 2 windows") << 510 << true << false;
    // With nothing to compare the bar ends up blank too, but the user gets a warning in place of
    // the confirmation.
    QTest::newRow("0 bytes: no position") << 0 << false << true;
}

// The first scan fills the bar on purpose. A blank bar after the second one then proves that it
// was cleared, not merely left unpainted.
void Form1Test::barFollowsEachScan()
{
    QFETCH(int, length);
    QFETCH(bool, full);
    QFETCH(bool, nothingCompared);
    Form1& form = *session->form;

    session->chooseFiles(file1Bytes(), file2Bytes());
    click(form.optMethod[2]);
    click(form.cmdDifference);
    QString bar = fullBarMismatch(form.pic1->image());
    QVERIFY2(bar.isEmpty(), qPrintable(bar));

    // The open files are read at their new length by the next scan.
    writeFile(session->path(QStringLiteral("one.sav")), QByteArray(length, '\x07'));
    // The files are written over under their old names and not chosen again; the paths in the
    // boxes stay the same.
    writeFile(session->path(QStringLiteral("two.sav")), QByteArray(length, '\x07'));
    click(form.cmdDifference);
    const QString second = nothingCompared ? QStringLiteral("Warning: File 1 \"%1\" holds no bytes; nothing was compared")
                                                 .arg(session->path(QStringLiteral("one.sav")))
                                           : Finished;
    // The messages of both scans are in the list, since it is not emptied between the clicks.
    QCOMPARE(session->dialogs.messages, (QStringList{Finished, second}));
    bar = full ? fullBarMismatch(form.pic1->image()) : blankMismatch(form.pic1->image(), QColor(192, 192, 192));
    QVERIFY2(bar.isEmpty(), qPrintable(bar));
}

// Each row takes away one thing a comparison needs, and names the error it leads to.
void Form1Test::refusedCompareLeavesBar_data()
{
    QTest::addColumn<SessionStep>("refusal");
    QTest::addColumn<QString>("message");
    // An empty name is an answer of the dialog and clears the path. A cancelled dialog is queued
    // as std::nullopt and keeps the path, as cancelledDialogChangesNothing() checks.
    QTest::newRow("report path emptied") << SessionStep([](Form1Session& session) {
        session.dialogs.queueName(QString());
        click(session.form->lblOutput);
        QCOMPARE(session.form->txtOutput->text(), QString());
    }) << "Error: Choose files";
    // Typing a digit and deleting it leaves an empty box that did hold a value once, which must
    // count as no value, not as 4 or 0.
    QTest::newRow("zero box cleared") << SessionStep([](Form1Session& session) {
        click(session.form->optMethod[int(marvek::SearchMethod::Zero) - 1]);
        QTest::keyClicks(session.form->txtZero, QStringLiteral("4"));
        QTest::keyClick(session.form->txtZero, Qt::Key_Backspace);
    }) << "Error: Choose value for zero";
    // The Exact method needs both values; with the second unset the comparison must not start.
    QTest::newRow("one exact value unset") << SessionStep([](Form1Session& session) {
        click(session.form->optMethod[int(marvek::SearchMethod::Exact) - 1]);
        QTest::keyClicks(session.form->txtExact[0], QStringLiteral("0"));
    }) << "Error: Choose values to search for";
}

// Runs one good scan first, so that there is a painted bar and a finished report which a refused
// click could spoil.
void Form1Test::refusedCompareLeavesBar()
{
    QFETCH(SessionStep, refusal);
    QFETCH(QString, message);
    Form1& form = *session->form;

    session->chooseFiles(file1Bytes(), file2Bytes());
    click(form.optMethod[2]);
    click(form.cmdDifference);
    const QImage painted = form.pic1->image();
    QVERIFY(fullBarMismatch(painted).isEmpty());
    const QByteArray report = readFile(session->path(QStringLiteral("report.txt")));
    QCOMPARE(report, ExpectedReport);
    session->dialogs.messages.clear();

    refusal(*session);
    // Failed checks inside the step end that step alone, so the test stops here by itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    // The step itself gives no message, so the one expected below comes from the click.
    QVERIFY(session->dialogs.messages.isEmpty());
    // Two of the steps change the method, so the button to press is looked up rather than fixed.
    click(session->enabledCompareButton());

    QCOMPARE(session->dialogs.messages, QStringList{message});
    // The refusal has to come before the bar is cleared and before the report is opened, because
    // opening it for writing would already lose the earlier one.
    QCOMPARE(form.pic1->image(), painted);
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), report);
}

// The slots 0 and 1 are the two inputs and 2 is the report, the same numbers that FilePaths()
// takes.
void Form1Test::cancelledDialogChangesNothing_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("File 1") << 0;
    QTest::newRow("File 2") << 1;
    QTest::newRow("report") << 2;
}

void Form1Test::cancelledDialogChangesNothing()
{
    QFETCH(int, slot);
    Form1& form = *session->form;
    session->chooseFiles(file1Bytes(), file2Bytes());

    ClickableLabel* labels[] = {form.lblFile[0], form.lblFile[1], form.lblOutput};
    QLineEdit* boxes[] = {form.txtFile[0], form.txtFile[1], form.txtOutput};
    const QString shown = boxes[slot]->text();
    // A copy made before the dialog, to compare with what the engine holds after it.
    const std::string path = form.comparer().FilePaths(slot);

    // A queued std::nullopt stands for a dialog that the user closed without choosing.
    session->dialogs.queueName(std::nullopt);
    QTest::mouseClick(labels[slot], Qt::LeftButton);
    // The queue is empty again, so the dialog was really opened; without this check a dead label
    // would pass the test.
    QVERIFY(session->dialogs.names.isEmpty());

    QCOMPARE(boxes[slot]->text(), shown);
    QCOMPARE(form.comparer().FilePaths(slot), path);
    QVERIFY(session->dialogs.messages.isEmpty());
    // The files stay open and the report path stays: a scan still works.
    click(form.optMethod[2]);
    click(form.cmdDifference);
    QCOMPARE(session->dialogs.messages, QStringList{Finished});
    QCOMPARE(readFile(session->path(QStringLiteral("report.txt"))), ExpectedReport);
}

// An input that cannot be opened gives no message at the time of the choice. The box keeps the
// last good name, while the engine takes the new path.
void Form1Test::failedInputChoiceIsSilent()
{
    Form1& form = *session->form;
    session->chooseFiles(file1Bytes(), file2Bytes());

    // The folder is missing as well as the file, so the path cannot be opened.
    const QString unreachable = session->path(QStringLiteral("no such folder/one.sav"));
    session->dialogs.queueName(unreachable);
    click(form.lblFile[0]);

    QVERIFY(session->dialogs.messages.isEmpty());
    QCOMPARE(form.txtFile[0]->text(), session->path(QStringLiteral("one.sav")));
    // The engine holds the path as encoded bytes, so they are decoded by Qt's file name rules
    // before the comparison. From here on the box and the engine differ until another file is
    // chosen.
    QCOMPARE(QFile::decodeName(QByteArray::fromStdString(form.comparer().FilePaths(0))), unreachable);
}

namespace {

// The controls of a file choice: 0 and 1 for File 1 and File 2, 2 for the
// report.
struct Slot {
    // A click on the label opens the dialog; the box beside it shows the chosen path and opens the
    // same dialog by key.
    ClickableLabel* label;
    QLineEdit* box;
};
// Any number from 2 upwards gives the report, since the input arrays have just the entries 0 and
// 1.
Slot slotOf(Form1& form, int slot)
{
    return slot < 2 ? Slot{form.lblFile[slot], form.txtFile[slot]} : Slot{form.lblOutput, form.txtOutput};
}

} // namespace

// Pins what the window asks of each dialog: title, filter, whether the file must exist, and the
// text of the accept button.
void Form1Test::fileDialogsSayWhatTheyChoose_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("mustExist");
    QTest::addColumn<QString>("acceptLabel");  // empty: the dialog's own "Open"
    QTest::newRow("File 1") << 0 << "File 1" << "All Files (*)" << true << "";
    QTest::newRow("File 2") << 1 << "File 2" << "All Files (*)" << true << "";
    QTest::newRow("output file") << 2 << "Output file" << "Text Files (*.txt)" << false << "Choose";
}

void Form1Test::fileDialogsSayWhatTheyChoose()
{
    QFETCH(int, slot);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(bool, mustExist);
    QFETCH(QString, acceptLabel);
    Form1& form = *session->form;

    // The request is what matters here, so the dialog is cancelled and no file has to exist.
    session->dialogs.queueName(std::nullopt);
    click(slotOf(form, slot).label);
    QCOMPARE(session->dialogs.requests.size(), 1);
    const FileRequest& request = session->dialogs.requests.constFirst();
    QCOMPARE(request.title, title);
    QCOMPARE(request.filter, filter);
    // A name typed wrong for an input is refused by the dialog itself; the
    // report may be a name that does not exist yet.
    QCOMPARE(request.mode, mustExist ? FileRequest::Mode::ExistingFile : FileRequest::Mode::AnyFile);
    QCOMPARE(request.acceptLabel, acceptLabel);
}

// Combines six keys with three boxes into 18 rows, each named after its box and key.
void Form1Test::pathBoxKeysOpenTheirDialog_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    // Keys and modifiers are kept as int so that they fit plain table columns, and are turned back
    // into Qt types in the test. Alt+F4 is in the list because it closes windows on many desktops,
    // so F4 must count without Alt alone.
    const struct {
        const char* name;
        int key;
        int modifiers;
        bool opens;
    } keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"F4", Qt::Key_F4, Qt::NoModifier, true},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier, false},
        {"a letter", Qt::Key_A, Qt::NoModifier, false},
    };
    const char* boxNames[] = {"txtFile(0)", "txtFile(1)", "txtOutput"};
    for (int slot = 0; slot < 3; ++slot) {
        for (const auto& key : keys) {
            QTest::addRow("%s, %s", boxNames[slot], key.name) << slot << key.key << key.modifiers << key.opens;
        }
    }
}

void Form1Test::pathBoxKeysOpenTheirDialog()
{
    QFETCH(int, slot);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    Form1& form = *session->form;
    const QString titles[] = {QStringLiteral("File 1"), QStringLiteral("File 2"), QStringLiteral("Output file")};
    const QString chosen = session->path(QStringLiteral("chosen.sav"));
    // The file has to exist, because an input box takes over the name after the file was opened.
    writeFile(chosen, QByteArray(8, '\x01'));

    // Queued in the rows without a dialog too: if one opened by mistake, the name would appear in
    // the box and the row would fail.
    session->dialogs.queueName(chosen);
    QLineEdit* box = slotOf(form, slot).box;
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (opens) {
        QCOMPARE(session->dialogs.requests.size(), 1);
        QCOMPARE(session->dialogs.requests.constFirst().title, titles[slot]);
        // An input box shows the name only once the file is open.
        QCOMPARE(box->text(), chosen);
    } else {
        QVERIFY(session->dialogs.requests.isEmpty());
        QCOMPARE(box->text(), QString());
    }
    QVERIFY(session->dialogs.messages.isEmpty());
}

// The boxes are described with the keys that open their dialog; the labels say what a click does.
// Names and descriptions are compared word for word.
void Form1Test::fileChoicesForScreenReaders_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const QString keys = QStringLiteral("; Enter, Space or F4 opens a file dialog to choose it");
    QTest::newRow("lblFile(0)") << "lblFile(0)" << "Choose File 1"
                                << "Opens a file dialog to choose File 1, the first file to compare";
    QTest::newRow("txtFile(0)") << "txtFile(0)" << "File 1"
                                << QStringLiteral("The path of File 1, the first file to compare") + keys;
    QTest::newRow("lblFile(1)") << "lblFile(1)" << "Choose File 2"
                                << "Opens a file dialog to choose File 2, the second file to compare";
    QTest::newRow("txtFile(1)") << "txtFile(1)" << "File 2"
                                << QStringLiteral("The path of File 2, the second file to compare") + keys;
    QTest::newRow("lblOutput") << "lblOutput" << "Choose output file"
                               << "Opens a file dialog to choose the output file, the report that the matches are "
                                  "written to";
    QTest::newRow("txtOutput") << "txtOutput" << "Output file"
                               << QStringLiteral("The path of the output file, the report that the matches are "
                                                 "written to") + keys;
}

void Form1Test::fileChoicesForScreenReaders()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    auto* widget = session->form->findChild<QWidget*>(control);
    QVERIFY(widget);

    // What an assistive tool is told.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);

    if (auto* label = qobject_cast<ClickableLabel*>(widget)) {
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        // Tab passes the labels by; their path boxes take the focus.
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // The buddy ties the label to its path box, which is the part that can be reached by
        // keyboard.
        QVERIFY(qobject_cast<QLineEdit*>(label->buddy()));
    } else {
        // Focus policies are sets of bits, so this tests for the Tab bit and lets a box take focus
        // by a click as well.
        QVERIFY(widget->focusPolicy() & Qt::TabFocus);
    }
}

// File 1, File 2 and the output file follow one another directly, with the labels between them
// passed over.
void Form1Test::pathBoxesTakeTabInOrder()
{
    Form1& form = *session->form;
    QApplication::setActiveWindow(&form);
    // Without an active window focusWidget() would be null and each comparison below would fail.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.txtFile[0]->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.txtFile[0]);
    QTest::keyClick(form.txtFile[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.txtFile[1]);
    QTest::keyClick(form.txtFile[1], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.txtOutput);
}

// The second column is the class name of the window, as the meta-object gives it.
void Form1Test::helpWindowsAreModal_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("window");
    QTest::newRow("Help, Tips") << false << "Form2";
    QTest::newRow("Help, About") << true << "frmAbout";
}

// The menu handler blocks while the help window is open, so the checks are made by a timer that
// fires inside that window's own event loop.
void Form1Test::helpWindowsAreModal()
{
    QFETCH(bool, about);
    QFETCH(QString, window);
    Form1& form = *session->form;

    // Watches for the window from inside its own event loop and closes it
    // through its close box; one that stays open is hidden, so that the test
    // ends and reports it.
    QString seen = QStringLiteral("no window");
    // What the timer sees is collected in `seen`. A good run leaves "Form2 modal open"; a window
    // that is still there at a later tick adds " and would not close".
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&seen] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The main window is a top-level widget too, but not a QDialog, so the cast passes it
            // by.
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            // The text already ends in " open", so an earlier tick asked this window to close and
            // it is still visible. Hiding it lets the blocked handler return.
            if (seen.endsWith(QStringLiteral(" open"))) {
                seen += QStringLiteral(" and would not close");
                dialog->hide();
                return;
            }
            // Compared with the active modal widget at this moment, while the window is open;
            // afterwards it could not be told whether it had been modal.
            seen = QString::fromLatin1(dialog->metaObject()->className()) +
                   (QApplication::activeModalWidget() == dialog ? QStringLiteral(" modal") : QStringLiteral(" modeless")) +
                   QStringLiteral(" open");
            dialog->close();
        }
    });
    // A tick every 10 milliseconds, started before the action, since the next statement does not
    // return until the window is gone.
    closer.start(10);
    // The handler returns only once the window is closed again.
    (about ? form.mnuAbout : form.mnuTips)->trigger();
    closer.stop();

    QCOMPARE(seen, window + QStringLiteral(" modal open"));
    // The windows must be gone, not just hidden, or one more would pile up under the main window
    // with each use of the menu.
    QVERIFY(form.findChildren<Form2*>().isEmpty());
    QVERIFY(form.findChildren<frmAbout*>().isEmpty());
    QVERIFY(form.isVisible());
}

void Form1Test::programEnds_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("File, Exit") << true;
    QTest::newRow("close box") << false;
}

// Runs the real event loop and expects it to end by itself with 0 once the main window is closed,
// by either way.
void Form1Test::programEnds()
{
    QFETCH(bool, byMenu);
    Form1& form = *session->form;
    FakeUserDialogs& dialogs = session->dialogs;

    // Ends a loop that would otherwise never end, and tells it apart.
    QTimer stuck;
    // Fires once after 60000 milliseconds and ends the loop with 2, so a program that does not end
    // fails the comparison with 0 instead of hanging.
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    stuck.start(60000);
    // Put off until the loop is running: a request to end made before exec() would be lost, and
    // the loop would run on until the timer above.
    QTimer::singleShot(0, &form, [&form, byMenu] {
        if (byMenu) {
            form.mnuExit->trigger();
        } else {
            form.close();
        }
    });

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form.isVisible());
    QVERIFY(dialogs.messages.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because classes with Q_OBJECT that are declared in a .cpp file have their generated code
// compiled there.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
