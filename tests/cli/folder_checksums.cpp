/*
 * Turns a folder into a map from entry name to a text of mode, size and either a content hash or a
 * modification time, so two states of the folder compare with one map equality.
 */
#include "folder_checksums.h"

#include "temp_dir.h"

#include <dirent.h>
#include <functional>
#include <sys/stat.h>

std::map<std::string, std::string> Checksums(const std::string& folder)
{
    std::map<std::string, std::string> sums;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return sums;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info {};
        ::lstat(path.c_str(), &info);
        std::string& sum = sums[name];
        sum.append(std::to_string(info.st_mode)).append(1, ':').append(std::to_string(info.st_size)).append(1, ':');
        // lstat does not follow links, so a symbolic link takes the time branch, as does a file of
        // 64 MiB or more.
        if (S_ISREG(info.st_mode) && info.st_size < (64 << 20)) {
            sum.append(std::to_string(std::hash<std::string>{}(TempDir::read(path))));
        } else {
            sum.append(std::to_string(info.st_mtim.tv_sec)).append(1, '.').append(std::to_string(info.st_mtim.tv_nsec));
        }
    }
    ::closedir(dir);
    return sums;
}

