/*
 * Places a line widget so that its rectangle just encloses the stroke, then fills or strokes the
 * line inside it. The end points stay in the container's pixels and are shifted to the widget's
 * own origin at each paint.
 */
#include "line_control.h"

#include "twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

LineControl::LineControl(double x1, double y1, double x2, double y2, const QColor& color, int width, QWidget* parent)
    : QWidget(parent)
    , ends(twips::toPixels(x1), twips::toPixels(y1), twips::toPixels(x2), twips::toPixels(y2))
    , color(color)
    , penWidth(std::max(1, width))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // QRect built from two corners includes both. From (10, 20) to (110, 20) with width 2, the box
    // spans columns 10 to 111 and rows 20 to 21.
    const QRect box(QPoint(std::min(ends.x1(), ends.x2()), std::min(ends.y1(), ends.y2())),
                    QPoint(std::max(ends.x1(), ends.x2()) + penWidth - 1, std::max(ends.y1(), ends.y2()) + penWidth - 1));
    setGeometry(box);
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QLine local = ends.translated(-pos());
    if (local.y1() == local.y2() || local.x1() == local.x2()) {
        // Level and upright lines fill their rows or columns exactly.
        const QRect span = local.y1() == local.y2()
                               ? QRect(std::min(local.x1(), local.x2()), local.y1(), std::abs(local.dx()), penWidth)
                               : QRect(local.x1(), std::min(local.y1(), local.y2()), penWidth, std::abs(local.dy()));
        painter.fillRect(span, color);
        return;
    }
    painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(local);
}
