#include "print_surface.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

PrintSurface::PrintSurface(QWidget* parent)
    : QWidget(parent)
{
    // The image covers the whole surface, so nothing behind it needs drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PrintSurface::setBackColor(const QColor& color)
{
    backColor = color;
    clear();
}

void PrintSurface::clear()
{
    const qreal ratio = devicePixelRatioF();
    picture = QImage(size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    // Fonts on the image come out at the size they have on the screen.
    picture.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    picture.fill(backColor);
    position = QPointF();
}

void PrintSurface::ensureImage()
{
    // A surface resized since the last clear starts over on a fresh image.
    if (picture.isNull() || picture.deviceIndependentSize().toSize() != size()) {
        clear();
    }
}

QFont PrintSurface::printFont() const
{
    QFont chosen = font();
    chosen.setBold(bold);
    chosen.setUnderline(underline);
    return chosen;
}

void PrintSurface::print(const QString& text, After after)
{
    ensureImage();
    const QFont chosen = printFont();
    const QFontMetricsF metrics(chosen, &picture);
    if (!text.isEmpty()) {
        QPainter painter(&picture);
        painter.setFont(chosen);
        painter.setPen(foreColor);
        painter.drawText(QPointF(position.x(), position.y() + metrics.ascent()), text);
        position.rx() += metrics.horizontalAdvance(text);
    }
    if (after == After::EndLine) {
        position = QPointF(0.0, position.y() + metrics.height());
    }
    update();
}

void PrintSurface::paintEvent(QPaintEvent* event)
{
    ensureImage();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPointF(0.0, 0.0), picture);
}
