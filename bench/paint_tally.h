/*
 * Watches a widget as its child object and event filter, tallying paints while letting every event
 * through; the widget deletes it.
 */
#pragma once

#include <QEvent>
#include <QObject>

// Counts the paint events a widget receives.
class PaintTally : public QObject {
public:
    explicit PaintTally(QObject* widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};
