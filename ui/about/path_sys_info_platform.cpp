/*
 * Answers registry-style calls from a search for installed programs. Opening the tool's key runs
 * the search and stores the path found under a new handle; querying that handle copies the path
 * out, and closing it drops the entry. A query therefore reports the program found at opening
 * time, even if the installed programs change in between.
 */
#include "path_sys_info_platform.h"

#include "sys_info_lookups.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

namespace {

// Registry names compare without regard to case.
bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList PathSysInfoPlatform::defaultPrograms()
{
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
            QStringLiteral("gnome-system-monitor")};
}

PathSysInfoPlatform::PathSysInfoPlatform(QStringList programs, QStringList searchPaths)
    : programs(std::move(programs))
    , searchPaths(std::move(searchPaths))
{
}

QString PathSysInfoPlatform::findProgram() const
{
    for (const QString& program : programs) {
        const QString found = QStandardPaths::findExecutable(program, searchPaths);
        // The first hit wins, so the order of the list decides which program is preferred.
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

long PathSysInfoPlatform::RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t, std::uint32_t,
                                        KeyHandle& result)
{
    if (root != sysInfoLookups::localMachine || !sameName(subKey, sysInfoLookups::toolKey)) {
        return errorFileNotFound;
    }
    const QString program = findProgram();
    // With no program installed the key itself counts as missing, so an open key always has a path
    // to give.
    if (program.isEmpty()) {
        return errorFileNotFound;
    }
    // Counting up before use makes the first handle 1, which keeps 0 free to mean no key.
    result = ++lastHandle;
    openKeys.insert(result, program);
    return errorSuccess;
}

long PathSysInfoPlatform::RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t,
                                           std::uint32_t& type, unsigned char* data, std::uint32_t& size)
{
    const auto open = openKeys.constFind(key);
    if (open == openKeys.constEnd()) {
        return errorInvalidHandle;
    }
    if (!sameName(valueName, sysInfoLookups::toolValue)) {
        return errorFileNotFound;
    }
    // Text values are stored with their final zero byte.
    QByteArray text = open.value().toLocal8Bit();
    text.append('\0');
    const auto needed = static_cast<std::uint32_t>(text.size());
    // The count includes the zero byte: "/usr/bin/hardinfo" has 17 characters and needs 18 bytes.
    // With room for 17, nothing is copied and size becomes 18, so the caller learns how much to
    // provide.
    if (needed > size) {
        size = needed;
        return errorMoreData;
    }
    std::memcpy(data, text.constData(), needed);
    size = needed;
    type = regSz;
    return errorSuccess;
}

long PathSysInfoPlatform::RegCloseKey(KeyHandle key)
{
    // Closing a handle a second time finds no entry and returns errorInvalidHandle.
    return openKeys.remove(key) ? errorSuccess : errorInvalidHandle;
}

bool PathSysInfoPlatform::StartProgram(const QString& path)
{
    return !path.isEmpty() && QProcess::startDetached(path, {});
}

bool PathSysInfoPlatform::FileExists(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo follows symbolic links, so a link to an ordinary file counts as one.
    return info.isFile() && !info.isHidden();
}
