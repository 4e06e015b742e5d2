/*
 * Paints a group box by hand in place of the style's frame: two offset rectangles make the etched
 * line, then the caption's background is cleared and its text drawn over the gap.
 */
#include "group_frame.h"

#include <QPainter>
#include <QStyle>

namespace {

constexpr int CaptionLeft = 8;  // pixels from the frame's left edge
constexpr int CaptionGap = 2;   // line left open on each side of the caption

const QColor EtchShadow(128, 128, 128);
const QColor EtchLight(255, 255, 255);

} // namespace

GroupFrame::GroupFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
{
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineTop = metrics.height() / 2;
    const int right = width() - 2;
    const int bottom = height() - 2;

    // drawRect reaches one pixel past a QRect's size, hence the 2 taken off above. At a width of
    // 100 the dark line spans columns 0 to 98 and the light one 1 to 99.
    painter.setPen(EtchShadow);
    painter.drawRect(QRect(QPoint(0, lineTop), QPoint(right - 1, bottom - 1)));
    painter.setPen(EtchLight);
    painter.drawRect(QRect(QPoint(1, lineTop + 1), QPoint(right, bottom)));

    if (title().isEmpty()) {
        return;
    }
    const int captionWidth = metrics.horizontalAdvance(title());
    const QRect caption(CaptionLeft, 0, captionWidth, metrics.height());
    painter.fillRect(caption.adjusted(-CaptionGap, 0, CaptionGap, 0), palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}
