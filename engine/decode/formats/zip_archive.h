#pragma once

#include "decode/archive_member.h"
#include "decode/compression.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/streams/archive_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// A zip archive read by libarchive's seekable reader, which follows the
// central directory (it holds the sizes that data descriptors leave out of
// local headers): its members, the one the options choose, and that
// member's entry, ready for its data. Shared by the whole-file decode
// (ZipReader) and the stream (ZipStream), so that both choose alike.
class ZipArchive {
public:
    // The member the options chose and where it stands among the entries.
    struct Choice {
        ArchiveMember Member;
        std::size_t Entry = 0;
    };
    // The compression of the current entry, as users know it and as data.
    struct Method {
        std::string Name;
        Compression Packing = Compression::Unknown;
    };

    ZipArchive(int fd, std::uint64_t size);

    // Lists the members and picks the only one or the one the options name:
    // nothing with `choice` set, else the outcome to return (a failure, or
    // the members to choose from where the options name none).
    std::optional<DecodeOutcome> Choose(const DecodeOptions& options, Choice& choice);
    // Opens the archive afresh and reads the headers up to the chosen
    // entry, which is encrypted or not: nothing, else the failure.
    std::optional<DecodeOutcome> OpenAt(const Choice& choice);
    // The chosen entry's compression, once OpenAt has reached it.
    Method EntryMethod() const;
    // The layer the chosen member is as data: "zip member a.bin (deflate)".
    DecodedLayer Layer(const Choice& choice) const;

    struct archive* Get() const { return Reader.get(); }

private:
    bool Open(std::string& error);
    struct archive_entry* Next(std::string& error);

    ArchiveSource Source;
    ArchiveSource::Reader Reader;
};

} // namespace marvek
