#include "decode/formats/zip_stream.h"

#include "decode/formats/zip_archive.h"

#include <string>

namespace marvek {

namespace {

// The archive stands at the chosen entry, its data not read yet.
std::optional<std::string> Unpack(StreamedContent& stream, ZipArchive& archive, const DecodeOptions& options)
{
    std::uint64_t produced = 0;
    for (;;) {
        if (options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed)) {
            return "the decoding was cancelled";
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = Archive().read_data_block(archive.Get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        // A warning is damage too: a CRC mismatch comes as one.
        if (status != ARCHIVE_OK) {
            return "the zip member is damaged: " + ArchiveSource::ErrorText(archive.Get());
        }
        if (offset < 0 || static_cast<std::uint64_t>(offset) != produced) {
            return "the zip member's data blocks are out of order";
        }
        if (!stream.Put(static_cast<const unsigned char*>(block), size)) {
            return "the decoding was stopped";
        }
        produced += size;
    }
}

} // namespace

std::unique_ptr<StreamedContent> ZipStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // The archive lives as long as the decoder that reads it.
    auto archive = std::make_shared<ZipArchive>(fd, size);
    ZipArchive::Choice choice;
    if (archive->Choose(options, choice) || choice.Member.Size == 0 || choice.Member.Size > options.Limit) {
        return nullptr;
    }
    // The layer names the method, which the member's own header gives; the
    // decoder reads on from that header.
    if (archive->OpenAt(choice)) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(choice.Member.Size, archive->Layer(choice));
    const DecodeOptions copy = options;
    if (!stream->Start([archive, copy](StreamedContent& into) { return Unpack(into, *archive, copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
