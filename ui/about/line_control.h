#pragma once

#include <QColor>
#include <QLine>
#include <QWidget>

class QPaintEvent;

// A line drawn on its container between two end points given in twips, in a
// colour and a width in pixels. A horizontal line of width w at y covers the
// pixel rows y to y + w - 1, and the end point itself is not drawn.
class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(double x1, double y1, double x2, double y2, const QColor& color, int width, QWidget* parent);

    QColor borderColor() const { return color; }
    int borderWidth() const { return penWidth; }
    // The end points in the container's pixels.
    QLine line() const { return ends; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine ends;
    QColor color;
    int penWidth;
};
