// The how-to window on the offscreen platform: layout against the centring
// formulas, the printed text, its keys and modality.
#include "form2.h"
#include "modal_window_check.h"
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
    // frameGeometry() takes in the window's borders, which width() leaves out.
    return twips::fromPixels(window.frameGeometry().width());
}

bool isInk(QRgb pixel)
{
    // The grey background of 192, 192, 192 has a qGray of 192 and black has 0, so the limit of 96
    // lies halfway. Faint pixels at the smoothed edge of a glyph do not count as ink.
    return qGray(pixel) < 96;
}

// Whether any pixel of the rectangle (clipped to the image) is dark.
bool hasInk(const QImage& image, const QRect& area)
{
    // pixel() must not be asked for a point outside the image. When the area lies wholly outside,
    // the clipped rectangle is empty, the loops do not run and the answer is false.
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
    // The metrics are taken for the image, so its resolution counts and not the screen's.
    const double height = QFontMetricsF(surface.font(), &surface.image()).height();
    const int top = qCeil((line - 1) * height);
    const int bottom = qFloor(line * height) - 1;
    return QRect(0, top, surface.width(), bottom - top + 1);
}

} // namespace

// Checks Form2 as a window and, in the surface tests, a PrintSurface by itself. Each test makes
// its own objects, so none depends on what another left behind. Expected places are worked out
// from font metrics and from the real frame, since both vary with the platform.
class TestHowToWindow : public QObject {
    Q_OBJECT
private slots:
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
    void isModalAndCentred();
};

void TestHowToWindow::howToWindowFrame()
{
    QWidget owner;
    owner.show();
    Form2 window(&owner);
    window.show();

    QCOMPARE(window.objectName(), QStringLiteral("Form2"));
    // The blank at the end belongs to the title and is compared too.
    QCOMPARE(window.windowTitle(), QStringLiteral("How to Tips "));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(window.minimumSize(), QSize(496, 409));
    QCOMPARE(window.maximumSize(), QSize(496, 409));
    // The mask strips the hint bits and leaves only the window type, which must be a plain window
    // although an owner was passed in.
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Not owned by the main window's native window: its own task-bar entry.
    QVERIFY(window.windowHandle());
    // The native window is there only because show() has been called; before that windowHandle()
    // would be null.
    QCOMPARE(window.windowHandle()->transientParent(), nullptr);
}

void TestHowToWindow::howToControlsCentredOnOuterWidth_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("designTop");
    QTest::addColumn<QSize>("designSize");  // invalid: sized to its text
    // QSize() is invalid, which makes the test expect the label's size hint in place of a fixed
    // size.
    QTest::newRow("lblheader") << "lblheader" << twips::toPixels(240) << QSize();
    QTest::newRow("pic1") << "pic1" << twips::toPixels(840) << QSize(twips::toPixels(6615), twips::toPixels(4935));
}

void TestHowToWindow::howToControlsCentredOnOuterWidth()
{
    QFETCH(QString, name);
    QFETCH(int, designTop);
    QFETCH(QSize, designSize);
    Form2 window;
    window.show();
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);

    const double outer = outerTwips(window);
    // Without borders, centring on the outer and on the inner width would give the same place, and
    // the test could not tell them apart.
    QVERIFY(outer > twips::fromPixels(window.width()));  // the borders count
    QCOMPARE(window.outerWidthTwips(), outer);
    const QSize expectedSize = designSize.isValid() ? designSize : control->sizeHint();
    QCOMPARE(control->size(), expectedSize);
    // Half the space left over from the outer width, yet measured from the inner left edge, so the
    // control sits right of the inner centre by half the borders' total width. An outer width of
    // 7500 twips and a control of 6600 give a left edge at 450 twips.
    QCOMPARE(control->x(), twips::toPixels((outer - twips::fromPixels(control->width())) / 2.0));
    QCOMPARE(control->y(), designTop);
}

void TestHowToWindow::howToPrintsTwentyFourLinesFirstEmpty()
{
    Form2 window;
    // The window is never shown here: the text must already be on the surface once the constructor
    // is done.
    const QImage image = window.pic1->image();
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), qRgb(192, 192, 192));

    QVERIFY2(!hasInk(image, lineBand(*window.pic1, 1)), "line 1 is empty");
    for (int line = 2; line <= 24; ++line) {
        QVERIFY2(hasInk(image, lineBand(*window.pic1, line)), qPrintable(QStringLiteral("line %1").arg(line)));
    }
    const QRect band25 = lineBand(*window.pic1, 25);
    QVERIFY2(!hasInk(image, QRect(0, band25.top(), image.width(), image.height() - band25.top())),
             "nothing below line 24");
}

void TestHowToWindow::howToUnderlineCoversBlanksOnly_data()
{
    // Columns by the texts printed before them on the line, in the regular
    // font of the surface (underlining does not change advances).
    QTest::addColumn<int>("line");
    // The width of this text gives the column where the blanks start; an empty one means the start
    // of the line.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("blanks");
    QTest::addColumn<bool>("underlined");
    QTest::newRow("leading blanks, Zero method") << 12 << "" << "  " << true;
    QTest::newRow("trailing blank, Zero method") << 12 << "  The Zero method" << " " << true;
    QTest::newRow("leading blanks, Exact method") << 17 << "" << "  " << true;
    QTest::newRow("trailing blank, Difference method") << 22 << "  The Difference method" << " " << true;
    QTest::newRow("leading blanks after an underlined line") << 13 << "" << "  " << false;
    // The same line as in the row for the Difference method, further along: the underline must
    // stop within the line, not only at its end.
    QTest::newRow("trailing blank of the print after Difference")
        << 22 << "  The Difference method is just a basic record any difference in the 2 files." << " " << false;
    QTest::newRow("trailing blank of a regular line")
        << 15 << "  value of 0 then you get a new item it will have a value other then 0. Sometimes" << " " << false;
}

void TestHowToWindow::howToUnderlineCoversBlanksOnly()
{
    QFETCH(int, line);
    QFETCH(QString, before);
    QFETCH(QString, blanks);
    QFETCH(bool, underlined);
    Form2 window;
    const QImage& image = window.pic1->image();
    const QFontMetricsF metrics(window.pic1->font(), &image);

    const double left = metrics.horizontalAdvance(before);
    const double right = metrics.horizontalAdvance(before + blanks);
    // With less than two pixels between the edges, no whole column would be left after the
    // trimming below.
    QVERIFY(right - left >= 2.0);
    const QRect band = lineBand(*window.pic1, line);
    // Below the baseline, between the glyphs: only an underline can be there.
    const int baseline = band.top() + qRound(metrics.ascent());
    // A pixel at each side is left out so that neighbouring glyphs do not count. With left at 10.4
    // and right at 18.6, the rectangle starts at 12 and is 6 wide, covering columns 12 to 17.
    const QRect underBlanks(qCeil(left) + 1, baseline, qFloor(right) - qCeil(left) - 1, band.bottom() - baseline + 1);
    // Blanks beyond the right edge would be cut off and show no underline, whatever was printed.
    QVERIFY(right < image.width());
    QCOMPARE(hasInk(image, underBlanks), underlined);
}

void TestHowToWindow::howToTextSurvivesRepaint()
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
    // Handles the events that the cover and the move left pending before the second picture is
    // taken.
    QCoreApplication::processEvents();
    const QImage second = window.grab().toImage();

    QCOMPARE(second, first);
    // QImage finds pictures of different formats unequal, so both are brought to the same one
    // first.
    const QImage surface = window.pic1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(surface, window.pic1->image().convertToFormat(QImage::Format_RGB32));
    QVERIFY(hasInk(second, lineBand(*window.pic1, 2).translated(window.pic1->pos())));
}

void TestHowToWindow::howToSecondOpeningShowsSameText()
{
    // The picture outlives the first window, which is destroyed at the end of the inner block,
    // before the second one is made.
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

void TestHowToWindow::howToEscapeLeavesWindowOpen()
{
    Form2 window;
    window.show();
    // The key goes where a user's key press would arrive: to the widget with the focus, or to the
    // window when none has it.
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;

    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(window.isVisible());

    window.close();  // the close box
    QVERIFY(!window.isVisible());
}

void TestHowToWindow::surfacePrintPosition()
{
    PrintSurface surface;
    surface.resize(300, 100);
    surface.clear();
    const QFontMetricsF regular(surface.font(), &surface.image());
    QFont boldFont = surface.font();
    boldFont.setBold(true);
    const QFontMetricsF bold(boldFont, &surface.image());

    surface.setFontBold(true);
    surface.print(QStringLiteral("Step 1 -"), PrintSurface::After::StayOnLine);
    QCOMPARE(surface.currentPosition(), QPointF(bold.horizontalAdvance(QStringLiteral("Step 1 -")), 0.0));
    surface.setFontBold(false);
    surface.print(QStringLiteral("Click"), PrintSurface::After::StayOnLine);
    // Each piece adds its width in the font set when it was printed, so a change of font in
    // mid-line leaves the earlier part alone.
    QCOMPARE(surface.currentPosition().x(), bold.horizontalAdvance(QStringLiteral("Step 1 -"))
                                                + regular.horizontalAdvance(QStringLiteral("Click")));
    surface.print(QStringLiteral(" here"), PrintSurface::After::EndLine);
    // Ending the line takes x back to 0 and moves y down by one line of the current, regular font,
    // although the line began in bold.
    QCOMPARE(surface.currentPosition(), QPointF(0.0, regular.height()));
    surface.newLine();
    QCOMPARE(surface.currentPosition(), QPointF(0.0, 2 * regular.height()));
}

void TestHowToWindow::surfaceCutsLongLineWithoutWrapping()
{
    PrintSurface surface;
    // A light background, so that hasInk finds only the text.
    surface.setBackColor(QColor(192, 192, 192));
    surface.resize(60, 60);
    surface.print(QStringLiteral("WW WW WW WW WW WW WW WW WW WW WW WW WW WW"), PrintSurface::After::EndLine);

    const QImage& image = surface.image();
    QCOMPARE(image.size(), QSize(60, 60));
    QVERIFY(hasInk(image, QRect(image.width() - 4, 0, 4, lineBand(surface, 1).height())));
    QVERIFY(!hasInk(image, QRect(0, lineBand(surface, 2).top(), 60, 60)));
}

void TestHowToWindow::isModalAndCentred()
{
    // The check gets a function and not a window, so that it can supply the owner; the window it
    // receives belongs to it through the unique_ptr.
    checkModalAndCentred([](QWidget& owner) { return std::make_unique<Form2>(&owner); });
}

QTEST_MAIN(TestHowToWindow)
#include "howto_window_test.moc"
