#pragma once

#include "search/byte_neighbourhood.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

// The bytes around the selected candidate in every state, painted as a hex
// dump: a title line per state, then four rows of 16 bytes with their
// offsets and their characters. Bytes where the states disagree have a
// coloured background, bytes that differ from the state before are bold in
// another colour, and the candidate's own bytes are framed.
class NeighbourhoodView : public QWidget {
    Q_OBJECT
public:
    explicit NeighbourhoodView(QWidget* parent = nullptr);

    void setBytes(const marvek::ByteNeighbourhood& bytes, const QStringList& stateTitles);
    void clear();
    const marvek::ByteNeighbourhood& bytes() const { return shown; }

    // Where the two hex digits of a byte are painted.
    QRect byteRect(std::size_t state, int index) const;
    // The background of a byte where the states disagree, and the text of a
    // byte that differs from the state before.
    QColor differColour() const;
    QColor changedColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int charWidth() const;
    int lineHeight() const;
    int offsetDigits() const;
    int blockTop(std::size_t state) const;
    int blockHeight() const;
    int hexColumn(int index) const;
    int textColumn(int index) const;
    bool darkBase() const;

    marvek::ByteNeighbourhood shown;
    QStringList titles;
};
