/*
 * Runs one work function at a time on its own QThread and reports back on the job's thread. A
 * non-null `thread` marks the job as busy until finish() deletes it, reached either by the queued
 * finished signal or directly from waitForDone().
 */
#include "search_job.h"

#include <QThread>

// Passes the worker's progress on as signals of the job, which queue them to
// the job's thread.
class SearchJob::Relay : public marvek::ProgressSink {
public:
    explicit Relay(SearchJob& job) : owner(job) {}
    void BeginProgress() override { emit owner.progressed(0); }
    void Tick(std::int64_t k) override
    {
        std::function<void(std::int64_t)> hook;
        {
            std::lock_guard<std::mutex> lock(owner.hookLock);
            // Copied under the lock but called outside it, so a hook may call setTickHook()
            // without a deadlock.
            hook = owner.tickHook;
        }
        if (hook) {
            hook(k);
        }
        emit owner.progressed(static_cast<int>(k));
    }

private:
    SearchJob& owner;
};

SearchJob::SearchJob(QObject* parent) : QObject(parent) {}

SearchJob::~SearchJob()
{
    // The work uses this object, so it must have returned before the members go; `done` is not
    // run.
    cancel();
    if (thread != nullptr) {
        thread->wait();
        delete thread;
        thread = nullptr;
    }
}

bool SearchJob::start(Work work, std::function<void()> done)
{
    if (thread != nullptr) {
        return false;
    }
    cancelFlag = false;
    whenDone = std::move(done);
    thread = QThread::create([this, work = std::move(work)] {
        Relay relay(*this);
        work(relay, &cancelFlag);
    });
    // A job finished by waitForDone must not end the next one when its
    // queued signal arrives late: the generation tells them apart.
    const unsigned run = ++generation;
    connect(
        thread, &QThread::finished, this,
        [this, run] {
            if (run == generation) {
                finish();
            }
        },
        Qt::QueuedConnection);
    emit started();
    thread->start();
    return true;
}

void SearchJob::finish()
{
    if (thread == nullptr) {
        return;
    }
    // The finished signal comes shortly before the thread has really ended, and a running QThread
    // must not be deleted.
    thread->wait();
    delete thread;
    thread = nullptr;
    // Emptied before the call, so `done` may start the next job.
    const std::function<void()> done = std::move(whenDone);
    whenDone = nullptr;
    if (done) {
        done();
    }
    emit finished();
}

void SearchJob::waitForDone()
{
    if (thread != nullptr) {
        thread->wait();
        finish();
    }
}

void SearchJob::abandon()
{
    cancel();
    whenDone = nullptr;
    waitForDone();
}

void SearchJob::setTickHook(std::function<void(std::int64_t)> hook)
{
    std::lock_guard<std::mutex> lock(hookLock);
    tickHook = std::move(hook);
}
