#include "path_box.h"

#include <QKeyEvent>

PathBox::PathBox(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

void PathBox::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter comes with the keypad modifier; any other modifier
    // leaves the key to its usual meaning (Alt+F4 closes the window).
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4:
        if (modifiers == Qt::NoModifier) {
            event->accept();
            emit chooseRequested();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}
