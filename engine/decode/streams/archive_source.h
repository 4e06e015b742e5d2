#pragma once

#include "decode/content_writer.h"
#include "decode/streams/archive_library.h"
#include "io/range_decode_result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marvek {

// Feeds libarchive from a byte range of an open file through pread, so that
// the file's own offset never moves, and copies what it unpacks into a
// ContentWriter.
class ArchiveSource {
public:
    struct ReaderFree {
        void operator()(struct archive* reader) const { Archive().read_free(reader); }
    };
    using Reader = std::unique_ptr<struct archive, ReaderFree>;

    ArchiveSource(int fd, std::uint64_t size);

    // A new libarchive reader, loading the library first; null with the
    // reason in `error` when it cannot be loaded or memory is short.
    static Reader NewReader(std::string& error);
    // Opens `reader`, configured with its formats and filters, on the file.
    // False with the library's message in `error`.
    bool Open(struct archive* reader, std::string& error);

    // Copies the current entry's data to `writer`, checking for a cancel
    // request between blocks: Complete, Damaged with the library's message,
    // or WriterStopped.
    static RangeDecodeResult CopyData(struct archive* reader, ContentWriter& writer);

    // The library's last message, or a general one when it has none.
    static std::string ErrorText(struct archive* reader);

private:
    static la_ssize_t Read(struct archive* reader, void* self, const void** block);
    static la_int64_t Skip(struct archive* reader, void* self, la_int64_t request);
    static la_int64_t Seek(struct archive* reader, void* self, la_int64_t offset, int whence);

    int Fd;
    std::uint64_t Size;
    std::uint64_t Position = 0;
    std::vector<unsigned char> Buffer;
};

} // namespace marvek
