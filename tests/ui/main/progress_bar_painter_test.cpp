/*
 * Checks that the progress bar fills one of 255 equal segments per tick, in a colour whose red
 * part is the tick number, and shows it at once. A new bar is made and shown before each test and
 * each data row, and deleted afterwards. The tests drive it with BeginProgress and Tick, then
 * compare the pixels of its image with colours worked out from the segment arithmetic.
 */
#include "paint_counter.h"
#include "progress_bar_painter.h"

#include <QTest>

#include <cmath>

namespace {

// The segment (1 to 255) that holds the centre of pixel column x.
int segmentOfColumn(int x, int width) { return static_cast<int>(std::floor((x + 0.5) * 255.0 / width)) + 1; }

} // namespace

class ProgressBarPainterTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imageCoversTheInside();
    void tickFillsItsSegment_data();
    void tickFillsItsSegment();
    void ticksPast255FallOutside();
    void beginProgressClears();
    void paintsWithoutTheEventLoop();

private:
    ProgressBarPainter* bar = nullptr;
};

void ProgressBarPainterTest::init()
{
    bar = new ProgressBarPainter;
    bar->setGeometry(100, 100, 393, 17);
    bar->show();
    // Qt does not paint a widget that is not visible, so the tests start only once the window is
    // on screen; the paint counts depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(bar));
}

void ProgressBarPainterTest::cleanup()
{
    delete bar;
    bar = nullptr;
}

void ProgressBarPainterTest::imageCoversTheInside()
{
    // The picture fills the bar inside its sunken border.
    QCOMPARE(bar->image().size(), bar->contentsRect().size() * bar->devicePixelRatioF());
    QVERIFY(bar->contentsRect().width() < bar->width());
    for (int x = 0; x < bar->image().width(); ++x) {
        QCOMPARE(bar->image().pixelColor(x, 0), bar->background());
    }
}

void ProgressBarPainterTest::tickFillsItsSegment_data()
{
    QTest::addColumn<int>("k");
    for (int k : {1, 2, 128, 254, 255}) {
        QTest::addRow("tick %d", k) << k;
    }
}

void ProgressBarPainterTest::tickFillsItsSegment()
{
    QFETCH(int, k);
    bar->BeginProgress();
    bar->Tick(k);

    const QImage& image = bar->image();
    int painted = 0;
    for (int x = 0; x < image.width(); ++x) {
        // At a pixel ratio of 1 a segment is about one and a half columns wide, so a tick fills
        // one or two columns.
        const QColor expected = segmentOfColumn(x, image.width()) == k ? QColor(k, 0, 0) : bar->background();
        for (int y = 0; y < image.height(); ++y) {
            QCOMPARE(image.pixelColor(x, y), expected);
        }
        painted += expected != bar->background() ? 1 : 0;
    }
    // Keeps the test from passing with nothing to find: in an image narrower than 255 columns some
    // segments would hold no column centre.
    QVERIFY(painted >= 1);
}

void ProgressBarPainterTest::ticksPast255FallOutside()
{
    bar->BeginProgress();
    for (int k = 1; k <= 255; ++k) {
        bar->Tick(k);
    }
    const QImage full = bar->image();
    // The last column's centre lies half a column before the right edge, which puts it in segment
    // 255.
    QCOMPARE(full.pixelColor(full.width() - 1, 2), QColor(255, 0, 0));
    bar->Tick(256);
    bar->Tick(300);
    QCOMPARE(bar->image(), full);
}

void ProgressBarPainterTest::beginProgressClears()
{
    bar->BeginProgress();
    for (int k = 1; k <= 300; ++k) {
        bar->Tick(k);
    }
    bar->BeginProgress();
    const QImage& image = bar->image();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            QCOMPARE(image.pixelColor(x, y), bar->background());
        }
    }
}

void ProgressBarPainterTest::paintsWithoutTheEventLoop()
{
    // A scan never returns to the event loop, so each call must paint the
    // widget before it returns, not merely schedule a paint.
    PaintCounter paints(bar);
    bar->BeginProgress();
    QCOMPARE(paints.count, 1);
    bar->Tick(1);
    QCOMPARE(paints.count, 2);
    bar->Tick(2);
    QCOMPARE(paints.count, 3);
    // What reaches the screen is the image.
    const QImage shown = bar->grab(bar->contentsRect()).toImage();
    // Column 0 belongs to segment 1, so it still has the colour of tick 1 after tick 2.
    QCOMPARE(shown.pixelColor(0, 0), QColor(1, 0, 0));
}

QTEST_MAIN(ProgressBarPainterTest)
#include "progress_bar_painter_test.moc"
