#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// What the About window needs from the operating system to find and start the
// system information tool: the three registry routines of advapi32 in their
// single-byte forms (names and text data in the system's code page), starting
// a program without waiting for it, and testing for an ordinary file.
class SysInfoPlatform {
public:
    // An open key, as the registry hands it out; 0 is no key.
    using KeyHandle = std::uintptr_t;

    static constexpr long errorSuccess = 0;
    static constexpr long errorFileNotFound = 2;
    static constexpr long errorInvalidHandle = 6;
    static constexpr long errorMoreData = 234;

    static constexpr std::uint32_t regSz = 1;
    static constexpr std::uint32_t regDword = 4;

    virtual ~SysInfoPlatform() = default;

    // 0 when the key is open, then `result` holds it; any other result means
    // no key was opened and `result` is left alone. `root` is a predefined
    // root key as its 32-bit value (HKEY_LOCAL_MACHINE is 0x80000002).
    virtual long RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options,
                               std::uint32_t samDesired, KeyHandle& result) = 0;
    // 0 when the value was read: `type` is set and `size` holds the number of
    // bytes written to `data`. `size` gives the room in `data` going in. Any
    // other result means nothing was read.
    virtual long RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t reserved,
                                  std::uint32_t& type, unsigned char* data, std::uint32_t& size) = 0;
    virtual long RegCloseKey(KeyHandle key) = 0;

    // Starts the executable at `path` in a normal window and returns at once;
    // false when it cannot be started.
    virtual bool StartProgram(const QString& path) = 0;
    // True when an ordinary file (not a folder, not hidden) exists at `path`.
    virtual bool FileExists(const QString& path) = 0;

    // The layer of the system the program runs on.
    static std::unique_ptr<SysInfoPlatform> createDefault();
};
