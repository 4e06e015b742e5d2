#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPaintEvent;

// A drawing surface that prints text from a current position onto a
// persistent image, which it shows whenever it is painted. So text printed
// before the surface is visible is there when it appears, and covering or
// moving the window never loses it.
//
// Printing draws the text at the current position in the surface's font with
// the bold and underline switches as they stand; a text that stays on the
// line moves the position to its right end, one that ends the line moves it
// to the left edge one line lower. Nothing wraps: the image ends at the
// surface's right edge.
class PrintSurface : public QWidget {
    Q_OBJECT
public:
    explicit PrintSurface(QWidget* parent = nullptr);

    void setBackColor(const QColor& color);
    void setForeColor(const QColor& color) { foreColor = color; }
    void setFontBold(bool on) { bold = on; }
    void setFontUnderline(bool on) { underline = on; }
    bool fontBold() const { return bold; }
    bool fontUnderline() const { return underline; }

    enum class After { StayOnLine, EndLine };
    void print(const QString& text, After after);
    // An empty print: to the left edge, one line lower.
    void newLine() { print(QString(), After::EndLine); }
    // Fills the image with the background colour and returns to the top-left.
    void clear();

    QPointF currentPosition() const { return position; }
    // The persistent image, at the surface's size.
    const QImage& image() const { return picture; }
    // The font a print is made in right now.
    QFont printFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureImage();

    QImage picture;
    QColor backColor = Qt::white;
    QColor foreColor = Qt::black;
    QPointF position;
    bool bold = false;
    bool underline = false;
};
