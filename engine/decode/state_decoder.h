#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"
#include "decode/streamed_content.h"

#include <memory>
#include <string>

namespace marvek {

// Takes the packing off a save state so that its content can be compared:
// gzip, zstd, xz, bzip2, LZ4 frames, zip archives, RetroArch's RZIP and
// RASTATE containers, DuckStation's DUCC files, mGBA's PNG states and bare
// zlib streams, recognised by their content and unwrapped layer after layer
// (at most four) until raw bytes remain. The input is only read, with
// pread, so its file offset does not move.
class StateDecoder {
public:
    static constexpr int MaxLayers = 4;

    // The outer format for a tooltip ("gzip", "zip archive", "RetroArch RZIP
    // v1 (zlib chunks)", ...), or empty for a file compared as it is. Reads
    // only the first few KiB (of a PNG, its chunk headers), so a file that
    // starts like a bare zlib stream may be named one and still turn out raw
    // when Decode reads it to its end.
    static std::string RecognizeFormat(int fd);
    static std::string RecognizeFormat(const FileHead& head);

    // Raw for a file to compare as it is, else its decoded content in an
    // unnamed temporary file with the layers taken off, the members of a zip
    // archive to choose from, or the reason it cannot be decoded. Each layer
    // is the first format of the FormatTable that bids for its bytes.
    static DecodeOutcome Decode(int fd, const DecodeOptions& options);
    // The same from the file's head, read already (FileHead::Read on the
    // file's descriptor and length), so that it is not read again.
    static DecodeOutcome Decode(const FileHead& head, const DecodeOptions& options);
    // The content of a file of one layer whose decoded size is known before
    // decoding (see ContainerFormat::Stream), decoding on a thread of its
    // own while it is read; null for every other file, which Decode takes.
    // A stream that fails later is no verdict: Decode names the reason.
    static std::unique_ptr<StreamedContent> Stream(int fd, const DecodeOptions& options);
    static std::unique_ptr<StreamedContent> Stream(const FileHead& head, const DecodeOptions& options);
};

} // namespace marvek
