#pragma once

#include "decode/container_kind.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>
#include <string>

namespace marvek {

// One row of the format table (FormatTable): a container a save state may
// be packed in, told by its content, never by the file's name. Each format's
// functions live in its reader's file.
struct ContainerFormat {
    ContainerKind Kind;
    // Whether the start of the file is this format's. Reads nothing but the
    // head, except where a format walks its own headers (PNG).
    bool (*Bids)(const FileHead& head);
    // The format as users know it, for a tooltip before decoding: "gzip",
    // "zip archive", "RetroArch RZIP v1 (zlib chunks)".
    std::string (*Describe)(const FileHead& head);
    // Takes the layer off: its content as one DecodedLayer, raw when the
    // whole file shows it is not this format after all, the members of a
    // zip archive to choose from, or the failure's reason.
    DecodeOutcome (*Decode)(int fd, std::uint64_t size, const DecodeOptions& options);
    // Where the decoded size is known before decoding: the layer's content
    // streamed on a thread of its own (StreamedContent), or null for a file
    // to Decode whole. Null for formats that are never streamed.
    std::unique_ptr<StreamedContent> (*Stream)(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
