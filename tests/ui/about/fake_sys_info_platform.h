#pragma once

#include "sys_info_platform.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

// A registry, a file system and a program start held in memory. It records
// what the caller asks for and notes every call that the real routines would
// refuse or that breaks their contract (a query on a key that is not open, a
// key closed twice, a buffer that is not the agreed one).
class FakeSysInfoPlatform : public SysInfoPlatform {
public:
    void addKey(const QByteArray& key);
    void addValue(const QByteArray& key, const QByteArray& name, std::uint32_t type, const QByteArray& data);
    void addFile(const QString& path) { files.insert(path); }
    void allowStart(const QString& path) { startable.insert(path); }

    long RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options, std::uint32_t samDesired,
                       KeyHandle& result) override;
    long RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t reserved, std::uint32_t& type,
                          unsigned char* data, std::uint32_t& size) override;
    long RegCloseKey(KeyHandle key) override;
    bool StartProgram(const QString& path) override;
    bool FileExists(const QString& path) override;

    // Keys opened and not closed yet.
    qsizetype keysStillOpen() const { return open.size(); }

    QList<QByteArray> openAttempts;
    QList<std::uint32_t> accessRights;
    QStringList fileChecks;
    QStringList startAttempts;
    QStringList contractBreaks;

private:
    struct Value {
        std::uint32_t type;
        QByteArray data;
    };

    QHash<QByteArray, QHash<QByteArray, Value>> keys;
    QHash<KeyHandle, QByteArray> open;
    KeyHandle nextHandle = 0x100;
    QSet<QString> files;
    QSet<QString> startable;
};
