#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Counts the paint events that reach the watched widget, and runs `action`
// (if given) at the paint numbered `at`, as another program might act while
// a scan paints the progress bar.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject* watched, int at = 0, std::function<void()> action = {})
        : QObject(watched)
        , at(at)
        , action(std::move(action))
    {
        watched->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ++count == at && action) {
            action();
        }
        return false;
    }

private:
    int at;
    std::function<void()> action;
};
