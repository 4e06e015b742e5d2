#pragma once

#include "io/memory_share.h"
#include "io/posix_io.h"

#include <memory>

namespace marvek {

// An unnamed temporary file that holds decoded content, with the share of
// the memory budget it takes while it lies in memory (none once it is on
// disk). Whoever keeps the file keeps the share: InputFile::Adopt takes
// both, and a second descriptor of the file (InputFile::AdoptSameAs) holds
// the same share, given back when the last of them closes.
struct ContentFile {
    ContentFile() = default;
    ContentFile(UniqueFd fd, MemoryShare share, bool inMemory)
        : Fd(std::move(fd)), Share(std::make_shared<MemoryShare>(std::move(share))), InMemory(inMemory)
    {
    }

    // For a caller that keeps the descriptor alone and accounts for its
    // memory itself (the search's store of snapshots): the share is given
    // back when this object goes.
    operator UniqueFd() && { return std::move(Fd); }

    bool Valid() const { return Fd.Valid(); }
    int Get() const { return Fd.Get(); }
    // The bytes of the budget the content holds.
    std::uint64_t HeldInMemory() const { return Share ? Share->Size() : 0; }

    UniqueFd Fd;
    std::shared_ptr<MemoryShare> Share;
    // A memory file (memfd); else a file on disk.
    bool InMemory = false;
};

} // namespace marvek
