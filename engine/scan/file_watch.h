#pragma once

#include "io/range_checksums.h"
#include "io/input_file.h"
#include "text/message.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// Tells afterwards whether another program wrote, truncated or replaced any
// of a set of open input files: their stamps are taken when the watch
// starts and compared when it is checked. A file whose size, modification
// time or inode moved has changed; one whose status change time alone
// moved has changed only when its contents no longer read as they did:
// by the checksums of what was read, or by the owner's own test.
class FileWatch {
public:
    struct Watched {
        const InputFile* File;
        std::string Path;
        // What was read of the file while it was watched, to compare with
        // its contents when only its status change time moved. Null: the
        // test given to Check decides, and without one such a file counts
        // as changed.
        const RangeChecksums* Read = nullptr;
        // The file's stamp when it was opened, for a file read before the
        // watch starts; nothing: taken when it starts.
        std::optional<InputFile::Stamp> Since{};
    };

    // Actions.
    void Start(std::vector<Watched> files);
    // Whether the file of slot `slot`, whose status change time alone
    // moved, still reads as it did.
    using ReadsAsBefore = std::function<bool(std::size_t slot)>;
    // The failure to show, naming the first file that changed, if one did.
    std::optional<Message> Check(const ReadsAsBefore& readsAsBefore = nullptr) const;

private:
    std::vector<Watched> Files;
    std::vector<std::optional<InputFile::Stamp>> Before;
    std::vector<bool> PathNamedFile;
};

} // namespace marvek
