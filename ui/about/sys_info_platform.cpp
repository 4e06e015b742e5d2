/*
 * Picks the platform layer at compile time, so each build includes and creates just one of them.
 */
#include "sys_info_platform.h"

#ifdef _WIN32
#include "windows_sys_info_platform.h"
#else
#include "path_sys_info_platform.h"
#endif

std::unique_ptr<SysInfoPlatform> SysInfoPlatform::createDefault()
{
#ifdef _WIN32
    return std::make_unique<WindowsSysInfoPlatform>();
#else
    return std::make_unique<PathSysInfoPlatform>();
#endif
}
