#pragma once

#include <QEvent>
#include <QObject>

// Counts the paint events that reach the watched widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject* watched)
        : QObject(watched)
    {
        watched->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};
