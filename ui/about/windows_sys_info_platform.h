#pragma once

#include "sys_info_platform.h"

// The Windows layer: the registry routines of advapi32, CreateProcess and the
// file attributes.
class WindowsSysInfoPlatform : public SysInfoPlatform {
public:
    long RegOpenKeyExA(std::uint32_t root, const QByteArray& subKey, std::uint32_t options, std::uint32_t samDesired,
                       KeyHandle& result) override;
    long RegQueryValueExA(KeyHandle key, const QByteArray& valueName, std::uint32_t reserved, std::uint32_t& type,
                          unsigned char* data, std::uint32_t& size) override;
    long RegCloseKey(KeyHandle key) override;
    bool StartProgram(const QString& path) override;
    bool FileExists(const QString& path) override;
};
