#pragma once

// What the search session and window tests share: files, the four states of
// a made-up hunt, the real hunt's states, and waiting for the worker.

#include "search_job.h"
#include "search_session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <random>
#include <vector>

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void put16(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Four states of a hunt: the HP at 0x1230 goes 50, 45, 40, then 80 after a
// potion; at 0x4000 another value goes 60, 45, 40, 90 alike; decoys at
// 0x2000 and 0x3000 drop out on the way. 5% of the other bytes change from
// one state to the next.
inline QList<QByteArray> huntStates()
{
    std::mt19937 rng(20240611);
    QByteArray state(64 * 1024, '\0');
    for (auto& b : state) {
        b = static_cast<char>(rng() & 0xFF);
    }
    const int hp[] = {50, 45, 40, 80};
    const int other[] = {60, 45, 40, 90};
    const int flat[] = {50, 45, 40, 40};
    const int off[] = {50, 45, 39, 80};
    QList<QByteArray> states;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            for (auto& b : state) {
                if (rng() % 20 == 0) {
                    b = static_cast<char>(rng() & 0xFF);
                }
            }
        }
        put16(state, 0x1230, hp[k]);
        put16(state, 0x4000, other[k]);
        put16(state, 0x2000, flat[k]);
        put16(state, 0x3000, off[k]);
        states << state;
    }
    return states;
}

// Until no job runs, nor one that a finished job queued.
inline bool waitIdle(const SearchSession& session)
{
    for (int round = 0; round < 600; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!session.busy()) {
            QCoreApplication::processEvents();
            if (!session.busy()) {
                return true;
            }
        }
        QTest::qWait(20);
    }
    return false;
}

inline std::vector<std::int64_t> candidatesOf(const SearchSession& session)
{
    const auto& list = session.search().Candidates();
    return list ? list->ToVector() : std::vector<std::int64_t>();
}

// The folder of the real hunt's states, in the source tree.
inline QString realHuntFolder() { return QStringLiteral(MARVEK_HUNT_DATA); }

// The state K (1 to 7) of the real hunt, as the emulator wrote it.
// The paths of the seven states, in the order they were saved.
inline QStringList realHuntStates()
{
    QStringList states;
    for (int k = 1; k <= 7; ++k) {
        states << realHuntFolder() + QStringLiteral("/hunt-%1.png").arg(k);
    }
    return states;
}

inline QByteArray realHuntState(int k) { return readFile(realHuntFolder() + QStringLiteral("/hunt-%1.png").arg(k)); }

// Where the health is, and how it goes from one state to the next as a
// player sees it.
constexpr std::int64_t HealthOffset = 0x21A4C;

// The offsets a report of this tool lists, in its order.
inline std::vector<std::int64_t> reportOffsets(const QString& path)
{
    std::vector<std::int64_t> offsets;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        if (fields.size() >= 2) {
            offsets.push_back(fields[1].toLongLong());
        }
    }
    return offsets;
}

#ifdef MARVEK_SCAN_PATH
// marvek-scan run to the end: its exit status, or -1 when it took too long.
inline int scan(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(MARVEK_SCAN_PATH), args);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    return process.exitCode();
}
#endif
