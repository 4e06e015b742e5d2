#include "progress_bar_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ProgressBarPainter::ProgressBarPainter(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
}

QColor ProgressBarPainter::background() const
{
    return palette().color(QPalette::Window);
}

const QImage& ProgressBarPainter::image() const
{
    fitSurface();
    return surface;
}

void ProgressBarPainter::fitSurface() const
{
    const QSize logical = contentsRect().size();
    const qreal ratio = devicePixelRatioF();
    const QSize wanted(std::max(1, qRound(logical.width() * ratio)), std::max(1, qRound(logical.height() * ratio)));
    if (surface.size() == wanted) {
        return;
    }
    if (surface.isNull()) {
        surface = QImage(wanted, QImage::Format_RGB32);
        surface.fill(background());
    } else {
        surface = surface.scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
}

void ProgressBarPainter::BeginProgress()
{
    fitSurface();
    surface.fill(background());
    repaint(contentsRect());
}

void ProgressBarPainter::Tick(std::int64_t k)
{
    fitSurface();
    if (k < 1 || k > ScaleWidth) {
        return; // ticks past 255 fall right of the bar
    }
    // The columns whose centres lie between x = k - 1 and x = k of the scale,
    // so that neighbouring segments meet without a gap or an overlap.
    const double perUnit = static_cast<double>(surface.width()) / ScaleWidth;
    const int left = static_cast<int>(std::lround(static_cast<double>(k - 1) * perUnit));
    const int right = static_cast<int>(std::lround(static_cast<double>(k) * perUnit));
    {
        QPainter painter(&surface);
        painter.fillRect(QRect(left, 0, right - left, surface.height()), QColor(static_cast<int>(k), 0, 0));
    }
    // repaint(), not update(): the scan does not return to the event loop.
    repaint(contentsRect());
}

void ProgressBarPainter::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    fitSurface();
    QPainter painter(this);
    painter.drawImage(QRectF(contentsRect()), surface);
}
