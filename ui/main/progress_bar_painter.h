#pragma once

#include "scan/progress_sink.h"

#include <QFrame>
#include <QImage>

#include <cstdint>

// The progress bar of the main window: a sunken surface with a persistent
// image whose scale runs from 0 to 255 across and 0 to 5 down. A scan clears
// it with BeginProgress and fills segment k, from x = k - 1 to x = k, in red
// k with every Tick(k). Each segment reaches the screen at once, since the
// scan keeps the event loop waiting until it ends.
class ProgressBarPainter : public QFrame, public marvek::ProgressSink {
    Q_OBJECT
public:
    static constexpr int ScaleWidth = marvek::ProgressSink::BarTicks;
    static constexpr int ScaleHeight = 5;

    explicit ProgressBarPainter(QWidget* parent = nullptr);

    void BeginProgress() override;
    void Tick(std::int64_t k) override;

    // The picture as it stands, in device pixels, without the border.
    const QImage& image() const;
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the image the size of the inside of the frame in device pixels.
    // Made on first use, when the bar has its place and palette; a later
    // change of the screen's scale stretches what is drawn.
    void fitSurface() const;

    mutable QImage surface;
};
