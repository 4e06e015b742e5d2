#pragma once

// What a user does to the windows' controls, for the window tests.

#include <QLineEdit>
#include <QTest>
#include <QWidget>

inline void click(QWidget* widget)
{
    // Near the left edge, where an option button has its circle.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
}

// Replaces the whole text in one change, as a paste over a selection does.
inline void paste(QLineEdit* box, const QString& text)
{
    box->selectAll();
    box->insert(text);
}
