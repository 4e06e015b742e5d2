/*
 * Lets libarchive read an open file through callbacks that keep their own position, and copies
 * unpacked data to a writer. A caller makes a reader, configures it, opens it on the source, steps
 * to an entry and then copies that entry's data. Open registers the source's address and Read
 * lends out its buffer, so the source must stay alive and in place for as long as the reader uses
 * it.
 */
#include "decode/streams/archive_source.h"

#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace marvek {

namespace {

constexpr std::size_t ReadBlockSize = std::size_t{1} << 20;

} // namespace

ArchiveSource::ArchiveSource(int fd, std::uint64_t size) : Fd(fd), Size(size), Buffer(ReadBlockSize) {}

ArchiveSource::Reader ArchiveSource::NewReader(std::string& error)
{
    if (ArchiveLibrary::Get(error) == nullptr) {
        return Reader(nullptr);
    }
    Reader reader(Archive().read_new());
    if (!reader) {
        error = "out of memory";
    }
    return reader;
}

bool ArchiveSource::Open(struct archive* reader, std::string& error)
{
    // The position and the callbacks are set before opening, since read_open1 may already read
    // through them.
    Position = 0;
    Archive().read_set_callback_data(reader, this);
    Archive().read_set_read_callback(reader, &ArchiveSource::Read);
    Archive().read_set_skip_callback(reader, &ArchiveSource::Skip);
    Archive().read_set_seek_callback(reader, &ArchiveSource::Seek);
    if (Archive().read_open1(reader) != ARCHIVE_OK) {
        error = ErrorText(reader);
        return false;
    }
    return true;
}

RangeDecodeResult ArchiveSource::CopyData(struct archive* reader, ContentWriter& writer)
{
    using End = RangeDecodeResult::End;
    RangeDecodeResult result;
    for (;;) {
        if (writer.CancelRequested()) {
            return result.Ending(End::WriterStopped);
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = Archive().read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return result.Ending(End::Complete);
        }
        // A warning here is damage too: the zip reader reports a CRC
        // mismatch as one.
        if (status != ARCHIVE_OK) {
            return result.Ending(End::Damaged, ErrorText(reader));
        }
        // The formats read here are never sparse: a gap is a damaged entry.
        if (offset < 0 || static_cast<std::uint64_t>(offset) != writer.Size()) {
            // Each block must start where the writer stands: after 1000 bytes the next offset must
            // be 1000. The writer must therefore be empty when an entry begins.
            return result.Ending(End::Damaged, "the data blocks are out of order");
        }
        if (size > 0 && !writer.Append(block, size)) {
            return result.Ending(End::WriterStopped);
        }
        result.Produced += size;
    }
}

std::string ArchiveSource::ErrorText(struct archive* reader)
{
    const char* text = Archive().error_string(reader);
    if (text == nullptr || *text == '\0') {
        return "unknown error";
    }
    // Some of the library's messages hold doubled spaces.
    std::string tidy;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!(*c == ' ' && !tidy.empty() && tidy.back() == ' ')) {
            tidy += *c;
        }
    }
    return tidy;
}

la_ssize_t ArchiveSource::Read(struct archive* reader, void* self, const void** block)
{
    auto& source = *static_cast<ArchiveSource*>(self);
    *block = source.Buffer.data();
    // Seek may leave the position past the end; this test also keeps the subtraction below from
    // wrapping. Zero tells libarchive that the data is over.
    if (source.Position >= source.Size) {
        return 0;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(source.Buffer.size(), source.Size - source.Position));
    const std::int64_t got = ReadFullAt(source.Fd, static_cast<std::int64_t>(source.Position), source.Buffer.data(), want);
    if (got < 0) {
        // Saved first because the calls that follow may change errno.
        const int error = errno;
        Archive().set_error(reader, error, "cannot read the file: %s", SystemReason(error).c_str());
        return -1;
    }
    // A short read advances by what arrived, and the next call goes on from there.
    source.Position += static_cast<std::uint64_t>(got);
    return static_cast<la_ssize_t>(got);
}

la_int64_t ArchiveSource::Skip(struct archive*, void* self, la_int64_t request)
{
    auto& source = *static_cast<ArchiveSource*>(self);
    if (request <= 0) {
        return 0;
    }
    // Size 1000, position 900 and a request of 500 skip 100; libarchive reads on for whatever was
    // not skipped. The inner min guards against a position past the end.
    const std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), source.Size - std::min(source.Position, source.Size));
    source.Position += step;
    return static_cast<la_int64_t>(step);
}

la_int64_t ArchiveSource::Seek(struct archive* reader, void* self, la_int64_t offset, int whence)
{
    auto& source = *static_cast<ArchiveSource*>(self);
    la_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<la_int64_t>(source.Position);
    } else if (whence == SEEK_END) {
        base = static_cast<la_int64_t>(source.Size);
    } else if (whence != SEEK_SET) {
        Archive().set_error(reader, EINVAL, "bad seek");
        return ARCHIVE_FATAL;
    }
    // With base at zero or above, only a positive offset can overflow, so that is tested before
    // the sum is formed.
    if ((offset > 0 && offset > INT64_MAX - base) || base + offset < 0) {
        Archive().set_error(reader, EINVAL, "seek before the start of the file");
        return ARCHIVE_FATAL;
    }
    // From SEEK_END with size 1000, offset -22 gives 978. A target past the end is accepted; Read
    // then reports the end of the data.
    const la_int64_t target = base + offset;
    source.Position = static_cast<std::uint64_t>(target);
    return target;
}

} // namespace marvek
