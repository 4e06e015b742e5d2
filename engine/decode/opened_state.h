#pragma once

#include "decode/container_format.h"
#include "decode/container_kind.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/decoded_layer.h"
#include "decode/file_head.h"
#include "decode/streamed_content.h"
#include "io/input_file.h"
#include "io/range_checksums.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// One save state opened once for whoever reads it (the comparison, the
// search, the layouts): the file read-only with its stamp taken before
// anything was read, its head read once, and then its content, decoded
// whole, streamed, or the file itself, with the layers taken off as data.
// A front end that has opened a state hands it on, so that nothing is
// decoded twice a run.
class OpenedState {
public:
    enum class Kind { Closed, Raw, Decoded, Streamed, ChooseMember, Failed };

    // Opens `path` read-only and reads its head. False with the file's
    // reason in Error(), which does not name the file.
    bool Open(const std::string& path, bool createMissing = false);
    // The same for a file opened already (the comparer's input, watched
    // since it was chosen): a second descriptor of it, its head read. False
    // with the reason in Error() ("cannot read the file: ...").
    bool OpenSameAs(const InputFile& file);
    // Takes the content off: the file as it is, its decoded content, a zip
    // archive's members to choose from, or a failure (Outcome()). `sums`,
    // when given, records the whole packed file before it is decoded, for a
    // watch that must see a change its stamps do not show; false with errno
    // set when it cannot be read for that.
    bool Decode(const DecodeOptions& options, RangeChecksums* sums = nullptr);
    // The same, but a content that streams (StateDecoder::Stream) is
    // decoded on its own thread while it is read.
    bool DecodeOrStream(const DecodeOptions& options, RangeChecksums* sums = nullptr);
    // Only the stream: true when the content streams and its stream was
    // started; false, with nothing taken off, for every other content.
    bool StartStream(const DecodeOptions& options);

    Kind GetKind() const { return TheKind; }
    InputFile& File() { return TheFile; }
    const InputFile& File() const { return TheFile; }
    const std::string& Error() const { return Problem; }
    // Taken when the file was opened, before it was read.
    const std::optional<InputFile::Stamp>& Stamp() const { return OpenStamp; }
    std::uint64_t FileSize() const { return Head.Size; }
    // The outer format for a tooltip (StateDecoder::RecognizeFormat), from
    // the head read when the file was opened.
    const std::string& Format() const { return FormatText; }
    // Whether the head bids for a container format.
    bool Packed() const { return Outer != nullptr; }

    // What reads of the content go through: the decoded content (which it
    // then holds with its share of the memory budget), else the file.
    InputFile& Content();
    // Decoded, for an owner that accounts for its memory itself (the
    // search's store): the content's unnamed file, unless Content() took it.
    ContentFile TakeContentFile() { return std::move(TheOutcome.Content()); }
    // Streamed: the stream, until someone takes it.
    std::unique_ptr<StreamedContent>& Stream() { return Streamed; }
    // The content's length: decoded, streamed, or the file's own.
    std::uint64_t Size() const;
    // Decoded and Streamed: the layers taken off, outermost first; the
    // innermost one's kind (nothing for a file read as it is); their
    // descriptions joined ("zip member a.bin (zstd) → RASTATE MEM block").
    const std::vector<DecodedLayer>& Layers() const { return LayerList; }
    std::optional<ContainerKind> Innermost() const;
    const std::string& ReadAs() const { return ReadAsText; }
    // ChooseMember and Failed: the decoder's outcome (Members, Reason).
    DecodeOutcome& Outcome() { return TheOutcome; }
    const DecodeOutcome& Outcome() const { return TheOutcome; }

private:
    bool AddSums(RangeChecksums* sums) const;
    void ReadHead(std::uint64_t length);

    InputFile TheFile;
    std::optional<InputFile::Stamp> OpenStamp;
    FileHead Head;
    const ContainerFormat* Outer = nullptr;
    std::string FormatText;
    Kind TheKind = Kind::Closed;
    DecodeOutcome TheOutcome;
    InputFile DecodedInput;
    std::unique_ptr<StreamedContent> Streamed;
    std::vector<DecodedLayer> LayerList;
    std::string ReadAsText;
    std::string Problem;
};

} // namespace marvek
