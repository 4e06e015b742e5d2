/*
 * Recognises zip files by their first four bytes and unpacks one member into a ContentWriter.
 * ZipArchive chooses the member and goes to its entry, then ArchiveSource copies the data; each
 * step that fails returns its outcome at once.
 */
#include "decode/formats/zip_reader.h"

#include "decode/content_writer.h"
#include "decode/formats/zip_archive.h"
#include "decode/range_outcome.h"

#include <string>
#include <string_view>
#include <utility>

namespace marvek {

bool ZipReader::Bids(const FileHead& head)
{
    return head.StartsWith(std::string_view("PK\x03\x04", 4)) || head.StartsWith(std::string_view("PK\x05\x06", 4));
}

std::string ZipReader::Describe(const FileHead&) { return "zip archive"; }

DecodeOutcome ZipReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // First the list of members, then the chosen one's data in a new pass.
    ZipArchive archive(fd, size);
    ZipArchive::Choice choice;
    if (auto outcome = archive.Choose(options, choice)) {
        return std::move(*outcome);
    }
    ContentWriter writer(options);
    // Turns down a member listed as too large before the second pass begins.
    if (!writer.WithinLimit(choice.Member.Size) || !writer.Start()) {
        return writer.Failure();
    }
    if (auto failure = archive.OpenAt(choice)) {
        return std::move(*failure);
    }
    // Taken before the copy, while the reader stands at the chosen entry, since the method's name
    // comes from the reader.
    const DecodedLayer layer = archive.Layer(choice);
    const RangeDecodeResult copied = ArchiveSource::CopyData(archive.Get(), writer);
    if (auto failure =
            RangeOutcome::Failure(copied, writer, {.Damaged = "the zip member " + choice.Member.Name + " is damaged: "})) {
        return std::move(*failure);
    }
    return writer.Finish(layer);
}

} // namespace marvek
