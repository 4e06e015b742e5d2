#pragma once

#include "io/input_file.h"

#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// Watches one quick-save slot: tells when the emulator has written the file
// anew and the write has ended, that is when the file differs from the one
// last taken and its size and time stayed the same from one look to the
// next. The change itself comes from QFileSystemWatcher (the file, and its
// folder for an emulator that replaces the file); the looks follow on a
// timer while a change is pending, or when poll() is called.
class SlotWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int LookInterval = 250;  // ms between two looks at a changed file

    explicit SlotWatch(QObject* parent = nullptr);

    bool active() const { return !watched.isEmpty(); }
    const QString& path() const { return watched; }

    // Watches `path`; `taken` is the file as it was last taken, if it was.
    void start(const QString& path, std::optional<marvek::InputFile::Stamp> taken);
    void stop();
    // The file as the state just taken read it: the next write is awaited.
    void taken(std::optional<marvek::InputFile::Stamp> stamp);
    // The write was not usable (it did not decode): look again later.
    void retry();
    // Looks at the file now.
    void poll();

signals:
    // The file was written anew and the write has ended.
    void written(const QString& path);

private:
    void changed();

    QString watched;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* timer = nullptr;
    std::optional<marvek::InputFile::Stamp> last;     // the file as last taken
    std::optional<marvek::InputFile::Stamp> seen;     // the file at the look before
    bool waiting = false;  // told, until taken or retry
};
