/*
 * Turns a line edit into a button-like box: a left click inside it or an opening key emits
 * chooseRequested, and other input goes to QLineEdit.
 */
#include "path_field.h"

#include <QKeyEvent>
#include <QMouseEvent>

PathField::PathField(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
}

void PathField::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A press dragged off the box before release is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit chooseRequested();
    }
}

void PathField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4: emit chooseRequested(); return;
    default: QLineEdit::keyPressEvent(event);
    }
}
