#pragma once

#include "scan/progress_sink.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QThread;

// Runs one piece of work at a time on a worker thread: a step, a sort, an
// export. Its progress ticks arrive as queued signals; `done` runs on this
// object's thread once the work has returned. The work gets the cancel flag
// that cancel() raises.
class SearchJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(marvek::ProgressSink& progress, const std::atomic<bool>* cancel)>;

    explicit SearchJob(QObject* parent = nullptr);
    ~SearchJob() override;

    bool busy() const { return thread != nullptr; }
    bool cancelRequested() const { return cancelFlag.load(); }

    // Starts `work`; false (and nothing started) while another runs.
    bool start(Work work, std::function<void()> done);
    // Asks the running work to stop at its next chunk; safe from any thread.
    void cancel() { cancelFlag = true; }
    // Blocks until the running work has returned and `done` has run.
    void waitForDone();
    // Cancels the running work and waits for it without running its `done`
    // (the window is going).
    void abandon();

    // Called on the worker thread at each tick before it is passed on; tests
    // use it to act in the middle of a job.
    void setTickHook(std::function<void(std::int64_t)> hook);

signals:
    void started();
    // 0 when the work begins, then the scan's ticks 1 to 255.
    void progressed(int tick);
    void finished();

private:
    class Relay;
    void finish();

    QThread* thread = nullptr;
    unsigned generation = 0;
    std::function<void()> whenDone;
    std::atomic<bool> cancelFlag{false};
    std::mutex hookLock;
    std::function<void(std::int64_t)> tickHook;
};
