#pragma once

#include <cstdint>

// Where the About window looks for the system information tool: two values
// under HKEY_LOCAL_MACHINE, tried in this order.
namespace sysInfoLookups {

// HKEY_LOCAL_MACHINE as its 32-bit value.
constexpr std::uint32_t localMachine = 0x80000002u;

// The full path of the tool's executable.
constexpr const char* toolKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* toolValue = "PATH";

// The folder of the tool, to which its file name is appended.
constexpr const char* folderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr const char* folderValue = "MSINFO";
constexpr const char* programFile = "\\MSINFO32.EXE";

} // namespace sysInfoLookups
