#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

// A new folder for a benchmark's files under $TMPDIR (or /tmp), named after
// the program; nothing when it cannot be made, after saying why.
inline std::optional<std::string> MakeScratchFolder(const std::string& program)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + program + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror((program + ": cannot create a temporary folder").c_str());
        return std::nullopt;
    }
    return pattern;
}
