#pragma once

#include <QLineEdit>

// A read-only box that shows a chosen path. Enter, Space or F4 on it asks
// for its file choice, so that the choice can be made from the keyboard.
class PathBox : public QLineEdit {
    Q_OBJECT
public:
    explicit PathBox(QWidget* parent = nullptr);

signals:
    void chooseRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
