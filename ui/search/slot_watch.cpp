/*
 * Turns file-system notices into a signal that a write has ended. A notice only starts the timer;
 * poll() then compares the file's stamp with the last one taken and with the previous look. After
 * written() is emitted, looks are held back until the receiver answers with taken() or retry().
 */
#include "slot_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

SlotWatch::SlotWatch(QObject* parent) : QObject(parent), watcher(new QFileSystemWatcher(this)), timer(new QTimer(this))
{
    timer->setInterval(LookInterval);
    connect(timer, &QTimer::timeout, this, &SlotWatch::poll);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &SlotWatch::changed);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &SlotWatch::changed);
}

void SlotWatch::start(const QString& path, std::optional<marvek::InputFile::Stamp> taken)
{
    stop();
    watched = path;
    last = taken;
    seen.reset();
    waiting = false;
    watcher->addPath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path)) {
        watcher->addPath(path);
    }
}

void SlotWatch::stop()
{
    if (!watcher->files().isEmpty()) {
        watcher->removePaths(watcher->files());
    }
    if (!watcher->directories().isEmpty()) {
        watcher->removePaths(watcher->directories());
    }
    timer->stop();
    watched.clear();
    last.reset();
    seen.reset();
    waiting = false;
}

void SlotWatch::taken(std::optional<marvek::InputFile::Stamp> stamp)
{
    last = stamp;
    seen.reset();
    waiting = false;
    // A write that came while the state was read is looked at now.
    poll();
}

void SlotWatch::retry()
{
    // Two matching looks are needed again, and since last is kept, even an unchanged file is
    // reported once more.
    seen.reset();
    waiting = false;
    if (active()) {
        timer->start();
    }
}

void SlotWatch::changed()
{
    if (!active()) {
        return;
    }
    // A file replaced by another is watched anew.
    if (!watcher->files().contains(watched) && QFileInfo::exists(watched)) {
        watcher->addPath(watched);
    }
    if (!waiting) {
        timer->start();
    }
}

void SlotWatch::poll()
{
    if (!active() || waiting) {
        return;
    }
    const auto now = marvek::InputFile::PathStamp(watched.toStdString());
    if (!now || now == last) {
        // Gone for a moment, or the file already taken.
        seen.reset();
        // A missing file equals last only if nothing was taken; otherwise the timer runs on until
        // it returns.
        if (now == last) {
            timer->stop();
        }
        return;
    }
    if (now != seen) {
        // Still being written, or just changed: look once more.
        seen = now;
        // Restarts the full interval: a stamp first seen at 250 ms is confirmed at about 500 ms.
        timer->start();
        return;
    }
    timer->stop();
    // Set before the signal, as a directly connected receiver may clear it through taken() or
    // retry().
    waiting = true;
    emit written(watched);
}
