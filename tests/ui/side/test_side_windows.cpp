// The how-to window and the About window on the offscreen platform: layout
// against the centring formulas, the printed text, keys and modality.
#include "app_info.h"
#include "fake_sys_info_platform.h"
#include "fake_user_dialogs.h"
#include "form2.h"
#include "frm_about.h"
#include "line_control.h"
#include "print_surface.h"
#include "twips.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// The outer width of a shown window, in twips, as the window system has it.
double outerTwips(const QWidget& window)
{
    // Frame geometry includes the borders and title bar only once the window is shown, so callers
    // show the window before they measure.
    return twips::fromPixels(window.frameGeometry().width());
}

bool isInk(QRgb pixel)
{
    // On the 192 grey background, black text blended at the glyph edges drops below 96 only where
    // it covers more than half the pixel. The background itself and the 128 grey do not count as
    // ink.
    return qGray(pixel) < 96;
}

// Whether any pixel of the rectangle (clipped to the image) is dark.
bool hasInk(const QImage& image, const QRect& area)
{
    // An area wholly outside the image intersects to an empty rectangle whose bottom is above its
    // top. The loops then run zero times and the answer is false.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (isInk(image.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// The band of text line `line` (from 1) on the surface.
QRect lineBand(const PrintSurface& surface, int line)
{
    // Font metrics depend on the resolution of the paint device, so the height is taken against
    // the surface's own image and not against the screen.
    const double height = QFontMetricsF(surface.font(), &surface.image()).height();
    const int top = qCeil((line - 1) * height);
    const int bottom = qFloor(line * height) - 1;
    return QRect(0, top, surface.width(), bottom - top + 1);
}

// Selects which window a row of the modality test opens.
enum class Side { HowTo, About };

} // namespace

// Needed so that the enum can be a test data column, which is stored in a QVariant. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Side)

class TestSideWindows : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
    // is not a test itself: it fills the table for the slot of the same name without the ending,
    // so the two names must be changed together.
    void howToWindowFrame();
    void howToControlsCentredOnOuterWidth_data();
    void howToControlsCentredOnOuterWidth();
    void howToPrintsTwentyFourLinesFirstEmpty();
    void howToUnderlineCoversBlanksOnly_data();
    void howToUnderlineCoversBlanksOnly();
    void howToTextSurvivesRepaint();
    void howToSecondOpeningShowsSameText();
    void howToEscapeLeavesWindowOpen();
    void surfacePrintPosition();
    void surfaceCutsLongLineWithoutWrapping();

    void aboutWindowFrame();
    void aboutLabelsCentredOnOuterWidth();
    void aboutSeparatorIsEngraved_data();
    void aboutSeparatorIsEngraved();
    void aboutFocusAndTabOrder();
    void aboutKeys_data();
    void aboutKeys();

    void sideWindowIsModalAndCentred_data();
    void sideWindowIsModalAndCentred();
};

void TestSideWindows::howToWindowFrame()
{
    // Declared before the window because locals are destroyed in reverse order: the owner is still
    // alive when the window that was given its address goes away.
    QWidget owner;
    owner.show();
    Form2 window(&owner);
    window.show();

    QCOMPARE(window.objectName(), QStringLiteral("Form2"));
    QCOMPARE(window.windowTitle(), QStringLiteral("How to Tips "));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    QCOMPARE(window.minimumSize(), QSize(496, 409));
    QCOMPARE(window.maximumSize(), QSize(496, 409));
    // Qt::Dialog contains the Qt::Window bit, so testing that bit alone would also accept a
    // dialog. Masking out the whole type and comparing it exactly tells the two apart.
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Not owned by the main window's native window: its own task-bar entry.
    QVERIFY(window.windowHandle());
    QCOMPARE(window.windowHandle()->transientParent(), nullptr);
}

void TestSideWindows::howToControlsCentredOnOuterWidth_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("designTop");
    QTest::addColumn<QSize>("designSize");  // invalid: sized to its text
    // A default QSize is -1 by -1 and so not valid, which makes the test expect the control's size
    // hint instead.
    QTest::newRow("lblheader") << "lblheader" << twips::toPixels(240) << QSize();
    // At 96 dpi a pixel is 15 twips, so 6615 by 4935 twips is 441 by 329 pixels.
    QTest::newRow("pic1") << "pic1" << twips::toPixels(840) << QSize(twips::toPixels(6615), twips::toPixels(4935));
}

void TestSideWindows::howToControlsCentredOnOuterWidth()
{
    QFETCH(QString, name);
    QFETCH(int, designTop);
    QFETCH(QSize, designSize);
    Form2 window;
    window.show();
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);

    const double outer = outerTwips(window);
    // If the two widths were equal, centring on the inner width would give the same position and
    // the test could not tell the formulas apart.
    QVERIFY(outer > twips::fromPixels(window.width()));  // the borders count
    QCOMPARE(window.outerWidthTwips(), outer);
    const QSize expectedSize = designSize.isValid() ? designSize : control->sizeHint();
    QCOMPARE(control->size(), expectedSize);
    // The position counts from the inner left edge while the width is the outer one, so the
    // control sits right of the inner centre by half the border total. With an inner width of 496,
    // an outer width of 500 and a control of 440 pixels, x is 30 where inner centring would give
    // 28.
    QCOMPARE(control->x(), twips::toPixels((outer - twips::fromPixels(control->width())) / 2.0));
    QCOMPARE(control->y(), designTop);
}

void TestSideWindows::howToPrintsTwentyFourLinesFirstEmpty()
{
    Form2 window;
    const QImage image = window.pic1->image();
    // The far corner has to show the plain background, so that the empty bands below are compared
    // with a known light colour.
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), qRgb(192, 192, 192));

    QVERIFY2(!hasInk(image, lineBand(*window.pic1, 1)), "line 1 is empty");
    for (int line = 2; line <= 24; ++line) {
        // The message names the line, since the loop would otherwise report the same source
        // position for each of the 23 lines.
        QVERIFY2(hasInk(image, lineBand(*window.pic1, line)), qPrintable(QStringLiteral("line %1").arg(line)));
    }
    const QRect band25 = lineBand(*window.pic1, 25);
    QVERIFY2(!hasInk(image, QRect(0, band25.top(), image.width(), image.height() - band25.top())),
             "nothing below line 24");
}

void TestSideWindows::howToUnderlineCoversBlanksOnly_data()
{
    // Columns by the texts printed before them on the line, in the regular
    // font of the surface (underlining does not change advances).
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("blanks");
    QTest::addColumn<bool>("underlined");
    // With nothing printed before the blanks, the measured span starts at x = 0.
    QTest::newRow("leading blanks, Zero method") << 12 << "" << "  " << true;
    QTest::newRow("trailing blank, Zero method") << 12 << "  The Zero method" << " " << true;
    QTest::newRow("leading blanks, Exact method") << 17 << "" << "  " << true;
    QTest::newRow("trailing blank, Difference method") << 22 << "  The Difference method" << " " << true;
    QTest::newRow("leading blanks after an underlined line") << 13 << "" << "  " << false;
    QTest::newRow("trailing blank of the print after Difference")
        << 22 << "  The Difference method is just a basic record any difference in the 2 files." << " " << false;
    QTest::newRow("trailing blank of a regular line")
        << 15 << "  value of 0 then you get a new item it will have a value other then 0. Sometimes" << " " << false;
}

void TestSideWindows::howToUnderlineCoversBlanksOnly()
{
    QFETCH(int, line);
    QFETCH(QString, before);
    QFETCH(QString, blanks);
    QFETCH(bool, underlined);
    Form2 window;
    const QImage& image = window.pic1->image();
    const QFontMetricsF metrics(window.pic1->font(), &image);

    // Both edges are advances of the whole text from the start of the line, so the blanks' place
    // is computed as the printing would reach it and not from single character widths.
    const double left = metrics.horizontalAdvance(before);
    const double right = metrics.horizontalAdvance(before + blanks);
    // A span narrower than 2 pixels would leave no whole column for the probe below. An empty
    // probe finds no ink, so the rows that expect no underline would pass without testing
    // anything.
    QVERIFY(right - left >= 2.0);
    const QRect band = lineBand(*window.pic1, line);
    // Below the baseline, between the glyphs: only an underline can be there.
    const int baseline = band.top() + qRound(metrics.ascent());
    // One column is left out at each side to keep clear of the neighbouring glyphs. With left =
    // 10.5 and right = 14.2 the probe covers columns 12 and 13, from the baseline down to the last
    // row of the band.
    const QRect underBlanks(qCeil(left) + 1, baseline, qFloor(right) - qCeil(left) - 1, band.bottom() - baseline + 1);
    // Past the right edge the probe would be clipped away and report no ink for the wrong reason.
    QVERIFY(right < image.width());
    QCOMPARE(hasInk(image, underBlanks), underlined);
}

void TestSideWindows::howToTextSurvivesRepaint()
{
    QWidget owner;
    owner.setGeometry(100, 100, 640, 480);
    owner.show();
    Form2 window(&owner);
    window.show();
    const QImage first = window.grab().toImage();

    // Cover it with another window, take that away, move it and repaint.
    QWidget cover;
    cover.setGeometry(window.frameGeometry());
    cover.show();
    cover.hide();
    window.move(window.pos() + QPoint(37, 23));
    window.repaint();
    // Pending move and paint events are handled before the second grab, so that it shows the
    // settled window.
    QCoreApplication::processEvents();
    const QImage second = window.grab().toImage();

    QCOMPARE(second, first);
    // Images of different pixel formats need not compare equal even if they look alike, so both
    // sides are converted to the same format first.
    const QImage surface = window.pic1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(surface, window.pic1->image().convertToFormat(QImage::Format_RGB32));
    // Two blank grabs would also be equal, so this proves that text is there. The band is in
    // surface coordinates and is shifted by the surface's position to fit the picture of the whole
    // window.
    QVERIFY(hasInk(second, lineBand(*window.pic1, 2).translated(window.pic1->pos())));
}

void TestSideWindows::howToSecondOpeningShowsSameText()
{
    // Declared outside the block so that the picture outlives the first window. QImage shares its
    // pixels by reference count, which keeps them valid after the window is gone.
    QImage first;
    {
        Form2 window;
        window.show();
        first = window.pic1->image();
    }
    Form2 again;
    again.show();
    QCOMPARE(again.pic1->image(), first);
}

void TestSideWindows::howToEscapeLeavesWindowOpen()
{
    Form2 window;
    window.show();
    // The key goes where a user's key press would go: to the focused widget, or to the window
    // itself if nothing in it has the focus.
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;

    QTest::keyClick(target, Qt::Key_Escape);
    // A QDialog rejects itself on Escape by default, so staying visible depends on the window
    // overriding that.
    QVERIFY(window.isVisible());

    window.close();  // the close box
    QVERIFY(!window.isVisible());
}

void TestSideWindows::surfacePrintPosition()
{
    PrintSurface surface;
    surface.resize(300, 100);
    surface.clear();
    // Taken while the surface still has its regular font. The bold metrics come from a copy, which
    // leaves the surface's own font alone.
    const QFontMetricsF regular(surface.font(), &surface.image());
    QFont boldFont = surface.font();
    boldFont.setBold(true);
    const QFontMetricsF bold(boldFont, &surface.image());

    surface.setFontBold(true);
    surface.print(QStringLiteral("Step 1 -"), PrintSurface::After::StayOnLine);
    // Printing without ending the line moves x by the advance of the text in the current font and
    // leaves y at 0.
    QCOMPARE(surface.currentPosition(), QPointF(bold.horizontalAdvance(QStringLiteral("Step 1 -")), 0.0));
    surface.setFontBold(false);
    surface.print(QStringLiteral("Click"), PrintSurface::After::StayOnLine);
    // Each piece counts with the font it was printed in. Measuring the joined text in one font
    // would give another sum.
    QCOMPARE(surface.currentPosition().x(), bold.horizontalAdvance(QStringLiteral("Step 1 -"))
                                                + regular.horizontalAdvance(QStringLiteral("Click")));
    surface.print(QStringLiteral(" here"), PrintSurface::After::EndLine);
    // Ending the line returns x to 0 and moves y down by one regular line height, and the bare new
    // line after it adds a second one.
    QCOMPARE(surface.currentPosition(), QPointF(0.0, regular.height()));
    surface.newLine();
    QCOMPARE(surface.currentPosition(), QPointF(0.0, 2 * regular.height()));
}

void TestSideWindows::surfaceCutsLongLineWithoutWrapping()
{
    PrintSurface surface;
    surface.setBackColor(QColor(192, 192, 192));
    surface.resize(60, 60);
    surface.print(QStringLiteral("WW WW WW WW WW WW WW WW WW WW WW WW WW WW"), PrintSurface::After::EndLine);

    const QImage& image = surface.image();
    QCOMPARE(image.size(), QSize(60, 60));
    // Ink in the last four columns shows that the text runs up to the edge and is cut there,
    // rather than being left out as a whole.
    QVERIFY(hasInk(image, QRect(image.width() - 4, 0, 4, lineBand(surface, 1).height())));
    QVERIFY(!hasInk(image, QRect(0, lineBand(surface, 2).top(), 60, 60)));
}

void TestSideWindows::aboutWindowFrame()
{
    QWidget owner;
    owner.show();
    // The fakes are declared before the window that is handed them, so they are destroyed after
    // it.
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform, &owner);
    window.show();

    QCOMPARE(window.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(window.windowTitle(), QStringLiteral("About ") + QString::fromUtf8(AppInfo::Name));
    // The separator's two lines by their indexed name: the white one of
    // width 2 is Line1(0), the grey one above it Line1(1).
    QCOMPARE(window.findChild<LineControl*>(QStringLiteral("Line1(0)")), window.Line1[0]);
    QCOMPARE(window.findChild<LineControl*>(QStringLiteral("Line1(1)")), window.Line1[1]);
    QCOMPARE(window.Line1[0]->borderColor(), QColor(255, 255, 255));
    QCOMPARE(window.Line1[0]->borderWidth(), 2);
    QCOMPARE(window.Line1[1]->borderColor(), QColor(128, 128, 128));
    QCOMPARE(window.minimumSize(), QSize(382, 207));
    QCOMPARE(window.maximumSize(), QSize(382, 207));
    // The exact type again: a dialog here, where the how-to window is a plain window. This goes
    // with the transient parent checked below.
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Owned by the main window: no task-bar entry of its own.
    QCOMPARE(window.windowHandle()->transientParent(), owner.windowHandle());
    const QImage picture = window.grab().toImage();
    QCOMPARE(picture.pixel(3, picture.height() - 3), qRgb(192, 192, 192));
}

void TestSideWindows::aboutLabelsCentredOnOuterWidth()
{
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    QCOMPARE(window.lblTitle->text(), QString::fromUtf8(AppInfo::Name));
    QCOMPARE(window.lblVersion->text(), QStringLiteral("Version ") + QString::fromUtf8(AppInfo::Version));
    QCOMPARE(window.lblCredit->text(), QStringLiteral("Dorvin!"));
    for (QLabel* label : {window.lblTitle, window.lblVersion, window.lblCredit}) {
        // The labels must fit their text exactly, because the centring below is computed from
        // their widths.
        QCOMPARE(label->size(), label->sizeHint());
    }

    const double outer = outerTwips(window);
    QVERIFY(outer > twips::fromPixels(window.width()));
    QCOMPARE(window.outerWidthTwips(), outer);
    const double title = twips::fromPixels(window.lblTitle->width());
    const double version = twips::fromPixels(window.lblVersion->width());
    // Title and version are centred as one group with a gap of 100 twips. With outer = 6000, title
    // = 1500 and version = 900, the left is 1750, the version starts at 3350 and ends at 4250,
    // which leaves 1750 on the right as well.
    const double titleLeft = (outer - title - version - 100.0) / 2.0;
    QCOMPARE(window.lblTitle->pos(), QPoint(twips::toPixels(titleLeft), 0));
    // The position is summed in twips and converted once. Adding up pixel values already rounded
    // could land one pixel off.
    QCOMPARE(window.lblVersion->pos(), QPoint(twips::toPixels(titleLeft + title + 100.0), 0));
    const double credit = twips::fromPixels(window.lblCredit->width());
    QCOMPARE(window.lblCredit->pos(), QPoint(twips::toPixels((outer - credit) / 2.0), twips::toPixels(480)));

    QVERIFY(window.lblDescription->wordWrap());
    QCOMPARE(window.lblDescription->text(),
             QStringLiteral("A program that will compare 2 files by various methods to determine the location of any "
                            "differences in the 2 files. This can be used to hack savestates, which is what it was in "
                            "fact created for."));
    QCOMPARE(window.lblDescription->geometry().topLeft(), QPoint(twips::toPixels(960), twips::toPixels(1080)));
    QCOMPARE(window.lblDescription->width(), twips::toPixels(4215));
    QCOMPARE(window.lblDescription->height(), window.lblDescription->heightForWidth(twips::toPixels(4215)));
    // More than two line heights proves that the text really wraps at this width. The check
    // against heightForWidth alone would also hold for a single line.
    QVERIFY(window.lblDescription->height() > 2 * window.lblDescription->fontMetrics().height());
}

void TestSideWindows::aboutSeparatorIsEngraved_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QRgb>("color");
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb surface = qRgb(192, 192, 192);
    // Column 200 lies well inside both lines, so the rows at this column step down through the
    // separator: background, one grey row, two white rows, background.
    QTest::newRow("above the grey line") << 162 << 200 << surface;
    QTest::newRow("grey line") << 163 << 200 << grey;
    QTest::newRow("grey line, left end") << 163 << 6 << grey;
    QTest::newRow("left of the grey line") << 163 << 5 << surface;
    QTest::newRow("white line, first row") << 164 << 200 << white;
    QTest::newRow("white line, second row") << 165 << 200 << white;
    QTest::newRow("below the white line") << 166 << 200 << surface;
    // The white line starts one column further right than the grey one: column 6 is still
    // background in row 164, and column 7 is white.
    QTest::newRow("grey line's corner, left of the white") << 164 << 6 << surface;
    QTest::newRow("white line, left end") << 164 << 7 << white;
    QTest::newRow("white line, right end") << 165 << 376 << white;
    QTest::newRow("right of both lines") << 164 << 377 << surface;
}

void TestSideWindows::aboutSeparatorIsEngraved()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QRgb, color);
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    const QImage picture = window.grab().toImage();
    // Wrapped in QColor, which ignores the alpha byte of a QRgb, so only red, green and blue are
    // compared.
    QCOMPARE(QColor(picture.pixel(column, row)), QColor(color));
}

void TestSideWindows::aboutFocusAndTabOrder()
{
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();

    QCOMPARE(window.focusWidget(), window.cmdOK);
    QVERIFY(window.cmdOK->isDefault());
    QCOMPARE(window.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), window.cmdSysInfo);
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    // The second Tab comes back to the first button, so these two are the only stops in the tab
    // order.
    QCOMPARE(window.focusWidget(), window.cmdOK);
}

void TestSideWindows::aboutKeys_data()
{
    QTest::addColumn<bool>("onSysInfo");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("runsSysInfo");
    QTest::newRow("Escape at opening") << false << int(Qt::Key_Escape) << true << false;
    QTest::newRow("Enter at opening") << false << int(Qt::Key_Return) << true << false;
    // The keypad key has its own code in Qt, different from the main Enter key, and is therefore
    // tested separately.
    QTest::newRow("keypad Enter at opening") << false << int(Qt::Key_Enter) << true << false;
    QTest::newRow("Escape on System Info") << true << int(Qt::Key_Escape) << true << false;
    // In a dialog, Enter presses the focused push button if it is an auto-default one, instead of
    // the button that was the default at opening. Here that must run System Info and leave the
    // window open.
    QTest::newRow("Enter on System Info") << true << int(Qt::Key_Return) << false << true;
}

void TestSideWindows::aboutKeys()
{
    QFETCH(bool, onSysInfo);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(bool, runsSysInfo);
    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    frmAbout window(dialogs, platform);
    window.show();
    if (onSysInfo) {
        window.cmdSysInfo->setFocus();
    }
    // Confirms the starting point, since the expected result of Enter depends on which button has
    // the focus.
    QCOMPARE(window.focusWidget(), onSysInfo ? window.cmdSysInfo : window.cmdOK);

    QTest::keyClick(window.focusWidget(), Qt::Key(key));

    QCOMPARE(window.isVisible(), !closes);
    // The fake registry is empty: running System Info looks and says so.
    QCOMPARE(!platform.openAttempts.isEmpty(), runsSysInfo);
    // Exactly one message is expected after a run, and none when the key merely closes the window.
    QCOMPARE(dialogs.messages.size(), runsSysInfo ? 1 : 0);
}

void TestSideWindows::sideWindowIsModalAndCentred_data()
{
    QTest::addColumn<Side>("side");
    QTest::newRow("Form2") << Side::HowTo;
    QTest::newRow("frmAbout") << Side::About;
}

void TestSideWindows::sideWindowIsModalAndCentred()
{
    QFETCH(Side, side);
    QWidget owner;
    owner.setGeometry(120, 90, 640, 480);
    auto* button = new QPushButton(QStringLiteral("Menu"), &owner);
    button->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    owner.show();
    // The button's geometry is relative to the owner, a top-level window, so its centre can serve
    // directly as a position in the owner's native window.
    const QPoint onButton = button->geometry().center();

    FakeUserDialogs dialogs;
    FakeSysInfoPlatform platform;
    // Both branches of the conditional need a common type. The first is converted to a pointer to
    // QDialog explicitly, and the second then converts to it by itself.
    const std::unique_ptr<QDialog> opened = side == Side::HowTo
                                                ? std::unique_ptr<QDialog>(std::make_unique<Form2>(&owner))
                                                : std::make_unique<frmAbout>(dialogs, platform, &owner);
    QDialog* window = opened.get();
    bool wasModal = false;
    QWidget* modal = nullptr;
    // Starts at -1 so that a callback that never ran cannot be mistaken for one that counted no
    // clicks.
    int clicksWhileOpen = -1;
    QPoint centreOffset;
    bool closedByCloseBox = false;
    // exec blocks until the dialog closes, so the checks are queued beforehand and run inside its
    // event loop. They only store results: a failing QVERIFY in here would return from the lambda
    // alone, leave the dialog open and hang the test.
    QTimer::singleShot(0, window, [&] {
        wasModal = window->isModal();
        modal = QApplication::activeModalWidget();
        // The click is sent to the native window and not to the button, so that it passes through
        // Qt's blocking of input by modal windows. Sent straight to the widget, it could reach the
        // button in spite of the dialog.
        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
        clicksWhileOpen = clicks;
        centreOffset = window->frameGeometry().center() - owner.frameGeometry().center();
        window->close();  // the close box
        closedByCloseBox = !window->isVisible();
        if (!closedByCloseBox) {
            // Ends exec even if the window refused to close, so that the test fails on
            // closedByCloseBox instead of hanging.
            window->done(QDialog::Rejected);
        }
    });
    window->exec();

    QVERIFY(closedByCloseBox);
    QVERIFY(wasModal);
    QCOMPARE(modal, window);
    QCOMPARE(clicksWhileOpen, 0);
    // Halving odd sizes can shift each centre by a pixel, so a combined offset of 2 is accepted:
    // 1,-1 passes and 2,1 does not.
    QVERIFY2(centreOffset.manhattanLength() <= 2, qPrintable(QStringLiteral("offset %1,%2")
                                                                 .arg(centreOffset.x())
                                                                 .arg(centreOffset.y())));
    QVERIFY(!window->isVisible());
    // Once it is closed the main window takes input again.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    // The total is 1 and not 2, because the click made while the dialog was open must not be
    // delivered late.
    QCOMPARE(clicks, 1);
}

// Supplies main with a QApplication, which widgets need. The generated moc code is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSideWindows)
#include "test_side_windows.moc"
