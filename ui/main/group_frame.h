#pragma once

#include <QGroupBox>

// A group frame drawn the classic way: an etched line around the frame whose
// top runs through the middle of the caption, the caption standing on the
// line near its left end. The controls inside keep the places they are given
// from the frame's top-left corner, caption included. Disabling the frame
// disables everything inside it.
class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupFrame(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
