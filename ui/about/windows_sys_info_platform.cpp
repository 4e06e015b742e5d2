/*
 * Passes the registry calls through to advapi32 and handles program start and file tests with the
 * wide-character Windows calls. Registry results are gathered in local variables and copied to the
 * caller only on success, so a failed call leaves the caller's arguments as they were. Windows
 * error codes are returned unchanged.
 */
#include "windows_sys_info_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace {

// The predefined root keys are 32-bit values that Windows widens with their
// sign to the width of a handle (HKEY_LOCAL_MACHINE is (HKEY)(LONG)0x80000002).
HKEY rootKey(std::uint32_t root)
{
    // The cast to LONG makes the value negative before it is widened: in a 64-bit build 0x80000002
    // becomes 0xFFFFFFFF80000002. Widening the unsigned value directly would fill the upper half
    // with zeros.
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

HKEY openKey(SysInfoPlatform::KeyHandle key)
{
    return reinterpret_cast<HKEY>(key);
}

} // namespace

long WindowsSysInfoPlatform::RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options,
                                           std::uint32_t samDesired, KeyHandle& result)
{
    HKEY key = nullptr;
    // The leading :: selects the Windows function; without it the name would resolve to this
    // method.
    const LONG rc = ::RegOpenKeyExA(rootKey(root), subKey.constData(), options, samDesired, &key);
    if (rc == ERROR_SUCCESS) {
        result = reinterpret_cast<KeyHandle>(key);
    }
    return rc;
}

long WindowsSysInfoPlatform::RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t,
                                              std::uint32_t& type, unsigned char* data, std::uint32_t& size)
{
    DWORD valueType = 0;
    // DWORD is a different type from std::uint32_t, so the call needs its own variable. It carries
    // the room in the buffer going in and the byte count coming out.
    DWORD valueSize = size;
    const LONG rc = ::RegQueryValueExA(openKey(key), valueName.constData(), nullptr, &valueType, data, &valueSize);
    if (rc == ERROR_SUCCESS) {
        type = valueType;
        size = valueSize;
    }
    return rc;
}

long WindowsSysInfoPlatform::RegCloseKey(KeyHandle key)
{
    return ::RegCloseKey(openKey(key));
}

bool WindowsSysInfoPlatform::StartProgram(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const std::wstring application = path.toStdWString();
    // The quotes keep a path with spaces together as the program's first argument. The string is
    // not const because CreateProcessW may write to its command line buffer.
    std::wstring commandLine = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Windows ignores wShowWindow unless this flag is set.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    // The tool runs on by itself; nothing waits for it.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool WindowsSysInfoPlatform::FileExists(const QString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.toStdWString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Any one of the three attributes rules the path out, so system files are refused as well as
    // folders and hidden files.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}
