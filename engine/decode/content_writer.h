#pragma once

#include "decode/decode_options.h"
#include "decode/decoded_layer.h"
#include "decode/decode_outcome.h"
#include "io/memory_share.h"
#include "io/posix_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvek {

// Where one layer's decoded bytes go: an unnamed temporary file that grows
// up to the options' limit. Every reader writes through one, so the limit,
// the memory budget, the cancel request and write errors are handled
// alike. The file lies in memory while the budget has room for it; the
// byte that would take it past the budget moves it to an unnamed file on
// disk (TemporaryFolder()), and only when the disk cannot hold it either is
// the content refused.
class ContentWriter {
public:
    explicit ContentWriter(const DecodeOptions& options);

    // Creates the unnamed file. False with the failure recorded.
    bool Start();
    // Appends `size` bytes. False with the failure recorded when they would
    // take the content past the limit or cannot be written.
    bool Append(const void* data, std::size_t size);
    // True, with the failure recorded, when the caller asked to stop.
    bool CancelRequested();
    // For a size known before decoding: true when `size` bytes are within
    // the limit, else false with the failure recorded.
    bool WithinLimit(std::uint64_t size);
    // For a size known before decoding and within the memory budget:
    // decodes in one call into the content's `size` bytes, mapped into
    // memory, so that they are written once and never copied. `decode`
    // returns whether it filled them all; false (and a size the budget has
    // no room for) leaves the content empty, with no failure recorded, so
    // that the caller can take the slower path, which may go to disk.
    template <typename Decode>
    bool DecodeInPlace(std::uint64_t size, Decode decode)
    {
        if (size == 0 || size > Options.Limit || Written != 0 || size > std::uint64_t{1} << 40 || !InMemory ||
            !Share.Grow(size)) {
            return false;
        }
        bool filled = false;
        {
            MappedRegion room(File.Get(), static_cast<std::size_t>(size));
            filled = room.Data() != nullptr && decode(room.Data(), static_cast<std::size_t>(size));
        }
        if (!filled) {
            ResizeFile(File.Get(), 0);
            Share.Release();
            return false;
        }
        Written = size;
        return true;
    }

    std::uint64_t Size() const { return Written; }
    std::uint64_t Limit() const { return Options.Limit; }
    // The recorded failure is the limit.
    bool LimitReached() const { return OverLimit; }
    // Whether the content still lies in memory (else on disk).
    bool InMemoryFile() const { return InMemory; }

    // The content, with the layer it was taken out of.
    DecodeOutcome Finish(DecodedLayer layer);
    // The recorded failure (limit, write error or cancel request).
    DecodeOutcome Failure() const;

    static std::string LimitReason(std::uint64_t limit);

private:
    // Moves what was written so far to a file on disk and gives the
    // memory back. False with the failure recorded.
    bool MoveToDisk();

    const DecodeOptions& Options;
    MemoryBudget& Budget;
    UniqueFd File;
    MemoryShare Share;
    bool InMemory = false;
    std::uint64_t Written = 0;
    std::string Problem;
    bool OverLimit = false;
    bool Cancelled = false;
};

} // namespace marvek
