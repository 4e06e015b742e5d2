#pragma once

#include "io/output_file.h"

#include <functional>
#include <optional>
#include <string>

namespace marvek {

// A copy written beside its target, read back and put in its place only
// when it holds what was meant (a patched state, a cheat file): where no
// temporary file can be made beside the target nothing is written, and a
// failure at any step leaves the earlier file as it was. Standard output, a
// FIFO or a device is written directly and not read back.
class CheckedPut {
public:
    // Where a put stopped; the front end words each.
    enum class Step { Refused, Open, Write, Check, LastLook, Commit };
    struct Failure {
        Step At;
        // Why, to follow the file's name (empty for Refused); for LastLook
        // the whole line the last look gave.
        std::string Reason;
    };
    // Writes the whole copy to a descriptor; false with `error` set.
    using Write = std::function<bool(int fd, std::string& error)>;
    // Whether the descriptor, read from its start, holds exactly the copy;
    // false with `error` saying what differs.
    using Check = std::function<bool(int fd, std::string& error)>;
    // The last look before the copy takes its place: why it must not (the
    // file it was made from changed meanwhile), or nothing.
    using LastLook = std::function<std::optional<std::string>()>;

    // Writes `path` so; nothing on success. `veto` refuses a file that must
    // not be written (one the copy is made from) before any byte is lost.
    static std::optional<Failure> Put(const std::string& path, const OutputFile::Veto& veto, const Write& write,
                                      const Check& check, const LastLook& lastLook = {});
};

} // namespace marvek
