/*
 * Plays the registry, the file system and the program start from tables that a test fills
 * beforehand. An open hands out a number that stands for the key until it is closed, and a query
 * finds its values through that number. Calls are logged before they are answered, so refused ones
 * show up too. Broken rules are collected as text and do not stop the test, which is expected to
 * compare the list with an empty one at the end.
 */
#include "fake_sys_info_platform.h"

#include <algorithm>
#include <cstring>

void FakeSysInfoPlatform::addKey(const QByteArray& key)
{
    // Indexing alone creates the entry: the key then exists without values, so it can be opened
    // while a query finds nothing.
    keys[key];
}

void FakeSysInfoPlatform::addValue(const QByteArray& key, const QByteArray& name, std::uint32_t type,
                                   const QByteArray& data)
{
    keys[key].insert(name, Value{type, data});
}

long FakeSysInfoPlatform::RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options,
                                        std::uint32_t samDesired, KeyHandle& result)
{
    openAttempts.append(subKey);
    accessRights.append(samDesired);
    if (root != 0x80000002u) {
        contractBreaks.append(QStringLiteral("root key %1").arg(root, 0, 16));
    }
    if (options != 0) {
        contractBreaks.append(QStringLiteral("options %1").arg(options));
    }
    if (!keys.contains(subKey)) {
        return errorFileNotFound;
    }
    // Handles are never reused, so a stale one cannot match a key opened later. On failure above,
    // result is left as the caller set it.
    result = nextHandle++;
    open.insert(result, subKey);
    return errorSuccess;
}

long FakeSysInfoPlatform::RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t reserved,
                                           std::uint32_t& type, unsigned char* data, std::uint32_t& size)
{
    if (!open.contains(key)) {
        contractBreaks.append(QStringLiteral("query on a key that is not open"));
        return errorInvalidHandle;
    }
    if (reserved != 0) {
        contractBreaks.append(QStringLiteral("reserved %1").arg(reserved));
    }
    if (size != 1024) {
        contractBreaks.append(QStringLiteral("buffer size %1").arg(size));
    }
    // Runs before the size is changed, while it still tells the length of the caller's buffer.
    if (!std::all_of(data, data + size, [](unsigned char byte) { return byte == 0; })) {
        contractBreaks.append(QStringLiteral("buffer not cleared"));
    }
    const auto& values = keys[open.value(key)];
    const auto found = values.constFind(valueName);
    if (found == values.constEnd()) {
        return errorFileNotFound;
    }
    const auto needed = static_cast<std::uint32_t>(found->data.size());
    if (needed > size) {
        // The needed size is reported but no data is copied: 1025 bytes for a buffer of 1024 give
        // errorMoreData.
        size = needed;
        return errorMoreData;
    }
    std::memcpy(data, found->data.constData(), needed);
    size = needed;
    type = found->type;
    return errorSuccess;
}

long FakeSysInfoPlatform::RegCloseKey(KeyHandle key)
{
    // Handle 0 is refused without being noted as a break, unlike a handle that was closed before
    // or never given out.
    if (key == 0) {
        return errorInvalidHandle;
    }
    if (!open.remove(key)) {
        contractBreaks.append(QStringLiteral("close of a key that is not open"));
        return errorInvalidHandle;
    }
    return errorSuccess;
}

bool FakeSysInfoPlatform::StartProgram(const QString& path)
{
    startAttempts.append(path);
    return startable.contains(path);
}

bool FakeSysInfoPlatform::FileExists(const QString& path)
{
    fileChecks.append(path);
    return files.contains(path);
}
