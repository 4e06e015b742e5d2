/*
 * Picks the per-user cache folder and creates unnamed files in it. CacheFolder only builds a path
 * from the environment; CreateCacheFile makes that folder through MakeFolders, then opens a file
 * there. The caller receives the sole descriptor, so the bytes vanish once it and its duplicates
 * are closed.
 */
#include "io/cache_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvek {

namespace {

// Makes `folder` and its parents, private to the user where made.
bool MakeFolders(const std::string& folder)
{
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b".
    for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST also comes back for a plain file, so only this check proves that the path is a
    // folder.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string CacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache != nullptr && cache[0] == '/') {
        base = cache;
    } else {
        // An unset or empty HOME gives /tmp/.cache/marvek-win.
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.cache";
    }
    return base + "/marvek-win";
}

UniqueFd CreateCacheFile(const std::string& folder, std::string& error)
{
    if (!MakeFolders(folder)) {
        error = "cannot make the folder \"" + folder + "\": " + SystemReason(errno);
        return UniqueFd();
    }
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.Valid()) {
        return fd;
    }
    // A filesystem without unnamed files: a name that lives only until the
    // unlink right after.
    std::string name = folder + "/state-XXXXXX";
    // mkostemp writes the chosen name into `name`, which the unlink needs.
    fd.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        error = "cannot create a file in \"" + folder + "\": " + SystemReason(errno);
        return fd;
    }
    ::unlink(name.c_str());
    return fd;
}

} // namespace marvek
