/*
 * Paints one hex dump per state, one block below another, on a grid counted in characters.
 * setBytes() stores the bytes and titles and raises the minimum size, and paintEvent() draws from
 * that copy. hexColumn() and textColumn() give a byte's column, blockTop() the top of its state's
 * block, and byteRect() turns these into pixels for the digits, the backgrounds and the frame.
 * sizeHint() rests on the same helpers, so a change to the line format belongs in them.
 */
#include "neighbourhood_view.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int Margin = 6;
constexpr int Rows = marvek::ByteNeighbourhood::Bytes / marvek::ByteNeighbourhood::RowBytes;

} // namespace

NeighbourhoodView::NeighbourhoodView(QWidget* parent) : QWidget(parent)
{
    // Columns are multiples of one digit's width, so they line up only in a fixed-width font.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void NeighbourhoodView::setBytes(const marvek::ByteNeighbourhood& bytes, const QStringList& stateTitles)
{
    // Stored first, because sizeHint() counts the blocks in `shown`.
    shown = bytes;
    titles = stateTitles;
    // In a scroll area: at least the size of the dump, so that it scrolls.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

void NeighbourhoodView::clear()
{
    shown.Clear();
    titles.clear();
    // Takes back the large minimum from setBytes(), which would otherwise keep an empty view
    // scrolling.
    setMinimumSize(minimumSizeHint());
    updateGeometry();
    update();
}

int NeighbourhoodView::charWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))); }

int NeighbourhoodView::lineHeight() const { return fontMetrics().height() + 2; }

int NeighbourhoodView::offsetDigits() const
{
    // The last offset sets the width for every row, so the columns stay aligned where the offsets
    // gain a digit: from 0xFFFFFFF0, the last of 64 bytes is at 0x10000002F, which takes nine.
    const std::int64_t last = shown.First() + marvek::ByteNeighbourhood::Bytes - 1;
    return std::max(8, static_cast<int>(QString::number(last, 16).size()));
}

// A title line, the byte rows and half a line of space: four rows with lines of 18 pixels make 99,
// so the second block starts at 105.
int NeighbourhoodView::blockHeight() const { return lineHeight() * (Rows + 1) + lineHeight() / 2; }

int NeighbourhoodView::blockTop(std::size_t state) const
{
    return Margin + static_cast<int>(state) * blockHeight();
}

// Columns in characters: the offset, two spaces, 16 bytes of three
// characters with one more space after the eighth, two spaces, the text.
int NeighbourhoodView::hexColumn(int index) const
{
    // With eight offset digits, byte 0 is at column 10, byte 7 at 31, byte 8 at 35 after the extra
    // space, and byte 17 at 13 in the next row.
    const int column = index % marvek::ByteNeighbourhood::RowBytes;
    return offsetDigits() + 2 + 3 * column + (column >= 8 ? 1 : 0);
}

int NeighbourhoodView::textColumn(int index) const
{
    // The first 1 is the space after the eighth byte. The second joins the blank that ends the
    // last byte's three characters to make the two spaces. With eight digits the text starts at
    // column 60.
    return offsetDigits() + 2 + 3 * marvek::ByteNeighbourhood::RowBytes + 1 + 1 + index % marvek::ByteNeighbourhood::RowBytes;
}

QRect NeighbourhoodView::byteRect(std::size_t state, int index) const
{
    const int row = index / marvek::ByteNeighbourhood::RowBytes;
    return QRect(Margin + charWidth() * hexColumn(index), blockTop(state) + lineHeight() * (1 + row), charWidth() * 2,
                 lineHeight());
}

bool NeighbourhoodView::darkBase() const { return palette().color(QPalette::Base).lightness() < 128; }

QColor NeighbourhoodView::differColour() const { return darkBase() ? QColor(120, 88, 0) : QColor(255, 221, 120); }

QColor NeighbourhoodView::changedColour() const { return darkBase() ? QColor(255, 140, 130) : QColor(176, 0, 0); }

QSize NeighbourhoodView::sizeHint() const
{
    const int columns = textColumn(marvek::ByteNeighbourhood::RowBytes - 1) + 1;
    const int blocks = std::max<int>(1, static_cast<int>(shown.Rows().size()));
    return QSize(2 * Margin + charWidth() * columns, 2 * Margin + blocks * blockHeight());
}

QSize NeighbourhoodView::minimumSizeHint() const { return QSize(charWidth() * 20, lineHeight() * 2); }

void NeighbourhoodView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void NeighbourhoodView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const int cw = charWidth();
    const int lh = lineHeight();
    // drawText() at a point takes the baseline, so the ascent is added to a line's top; the 1 is
    // half of lineHeight()'s two extra pixels.
    const int ascent = fontMetrics().ascent() + 1;
    if (shown.Empty()) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(Margin, Margin, -Margin, -Margin), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         tr("Select a candidate to see the bytes around it in every state."));
        return;
    }
    QFont bold = font();
    bold.setBold(true);
    const int digits = offsetDigits();
    for (std::size_t k = 0; k < shown.Rows().size(); ++k) {
        const int top = blockTop(k);
        painter.setFont(bold);
        painter.setPen(colours.color(QPalette::Text));
        const QString title = k < static_cast<std::size_t>(titles.size()) ? titles[static_cast<int>(k)] : QString();
        painter.drawText(Margin, top + ascent, title);
        painter.setFont(font());
        if (!shown.Errors()[k].empty()) {
            painter.setPen(changedColour());
            painter.drawText(Margin, top + lh + ascent,
                             tr("cannot be read: %1").arg(QString::fromStdString(shown.Errors()[k])));
            // The block keeps its full height, as blockTop() counts states, not painted lines.
            continue;
        }
        const auto& cells = shown.Rows()[k];
        for (int row = 0; row < Rows; ++row) {
            const int y = top + lh * (1 + row);
            const std::int64_t rowOffset = shown.First() + row * marvek::ByteNeighbourhood::RowBytes;
            painter.setPen(colours.color(QPalette::PlaceholderText));
            painter.drawText(Margin, y + ascent, QString::number(rowOffset, 16).toUpper().rightJustified(digits, QLatin1Char('0')));
            for (int c = 0; c < marvek::ByteNeighbourhood::RowBytes; ++c) {
                const int index = row * marvek::ByteNeighbourhood::RowBytes + c;
                const auto& cell = cells[static_cast<std::size_t>(index)];
                const QRect box = byteRect(k, index);
                if (cell.Differs) {
                    // Half a character more on either side makes the fill about three characters
                    // wide, the distance between bytes, so neighbours that differ join into one
                    // band.
                    painter.fillRect(box.adjusted(-cw / 2, 0, cw / 2, 0), differColour());
                }
                painter.setFont(cell.ChangedFromPrevious ? bold : font());
                painter.setPen(!cell.Present              ? colours.color(QPalette::PlaceholderText)
                               : cell.ChangedFromPrevious ? changedColour()
                                                          : colours.color(QPalette::Text));
                const QString hex = cell.Present ? QStringLiteral("%1").arg(cell.Byte, 2, 16, QLatin1Char('0')).toUpper()
                                                 : QStringLiteral("--");
                painter.drawText(box.left(), y + ascent, hex);
                const QChar shownChar = !cell.Present ? QLatin1Char(' ')
                                        : cell.Byte >= 0x20 && cell.Byte < 0x7F ? QLatin1Char(static_cast<char>(cell.Byte))
                                                                                : QLatin1Char('.');
                painter.drawText(Margin + cw * textColumn(index), y + ascent, QString(shownChar));
            }
            // The last byte may have left the bold font set, and the next row's offset is drawn in
            // the plain one.
            painter.setFont(font());
        }
        // The frame around the candidate's bytes, one box per row it spans.
        painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        int first = -1;
        // Runs one past the last byte, so that a window reaching the end is closed too. A change
        // of row also ends a box: for a window over bytes 14 to 17, index 16 closes the box for 14
        // and 15 and starts the next, which index 18 closes.
        for (int index = 0; index <= marvek::ByteNeighbourhood::Bytes; ++index) {
            const bool in = index < marvek::ByteNeighbourhood::Bytes && cells[static_cast<std::size_t>(index)].InWindow &&
                            (first < 0 || index / marvek::ByteNeighbourhood::RowBytes == first / marvek::ByteNeighbourhood::RowBytes);
            if (in && first < 0) {
                first = index;
            } else if (!in && first >= 0) {
                const QRect a = byteRect(k, first);
                const QRect b = byteRect(k, index - 1);
                painter.drawRect(QRect(a.topLeft(), b.bottomRight()).adjusted(-cw / 2 + 1, 1, cw / 2 - 1, -1));
                first = index < marvek::ByteNeighbourhood::Bytes && cells[static_cast<std::size_t>(index)].InWindow ? index : -1;
            }
        }
    }
}
