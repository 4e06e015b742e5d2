#pragma once

#include "sys_info_platform.h"

#include <QHash>
#include <QStringList>

// The layer for systems without a registry. It answers the one lookup that
// names the tool's executable (toolKey and toolValue of sys_info_lookups.h)
// with the first system information program found on the search path, as
// text; every other key is missing. Programs start detached.
class PathSysInfoPlatform : public SysInfoPlatform {
public:
    // System information programs of the common desktops, best first.
    static QStringList defaultPrograms();

    // `searchPaths` empty means the PATH of the environment.
    explicit PathSysInfoPlatform(QStringList programs = defaultPrograms(), QStringList searchPaths = {});

    long RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options, std::uint32_t samDesired,
                       KeyHandle& result) override;
    long RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t reserved, std::uint32_t& type,
                          unsigned char* data, std::uint32_t& size) override;
    long RegCloseKey(KeyHandle key) override;
    bool StartProgram(const QString& path) override;
    bool FileExists(const QString& path) override;

private:
    QString findProgram() const;

    QStringList programs;
    QStringList searchPaths;
    // Open keys and the program path each one answers with.
    QHash<KeyHandle, QString> openKeys;
    KeyHandle lastHandle = 0;
};
