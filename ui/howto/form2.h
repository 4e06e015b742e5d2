#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;
class QShowEvent;
class PrintSurface;

// The how-to window: a header over a grey surface on which the usage
// instructions are printed once, when the window is built. It has no
// buttons; only its close box closes it. It is a top-level window of its own
// (not a transient of the main window) so that it gets its own task-bar entry.
class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);

    QLabel* lblheader = nullptr;
    PrintSurface* pic1 = nullptr;

    // The window's outer width in twips used for centring: the client width
    // plus the left and right borders.
    double outerWidthTwips() const { return outerWidth; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Print;

    void layOut();
    void printText();

    double outerWidth = 0.0;
};
