#pragma once

#include <QLineEdit>

// A read-only box that shows a path the search window uses (the watched
// slot, the report the search starts from). A click on it, or Enter, Space
// or F4 while it has the focus, opens its file dialog.
class PathField : public QLineEdit {
    Q_OBJECT
public:
    explicit PathField(QWidget* parent = nullptr);

signals:
    void chooseRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
