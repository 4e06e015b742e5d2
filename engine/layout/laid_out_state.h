#pragma once

#include "decode/decode_options.h"
#include "decode/opened_state.h"
#include "io/input_file.h"
#include "io/range_checksums.h"
#include "layout/memory_layout.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// One save state opened for its memory layout (--where, --region, --cheat):
// the file read-only, its decoded content, and the layout found for it.
class LaidOutState {
public:
    // Opens `path` and decodes it (`options`: the decoder's limit, the
    // member of a zip archive with several; `sums`: see OpenedState::Decode).
    // False with the reason in Error(), which does not name the file.
    bool Open(const std::string& path, const DecodeOptions& options = {}, RangeChecksums* sums = nullptr);
    // The same for the layout alone: a packed state whose content streams
    // (StateDecoder::Stream) is decoded only as far as its first bytes, and
    // its content is not at hand; a damaged one is then not refused here.
    // One whose first bytes are of a format that reads its regions from the
    // state (LayoutTable::HeadNeedsContent) is decoded whole, as by Open.
    bool OpenForLayout(const std::string& path, const DecodeOptions& options = {}, RangeChecksums* sums = nullptr);
    // The state's file itself, as it lies on the disk.
    const InputFile& StateFile() const { return State.File(); }
    // What a refusal to choose among a zip archive's members ends with
    // ("choose one of them" unless set).
    void SetMemberHint(std::string hint) { MemberHint = std::move(hint); }
    const std::string& Error() const { return Problem; }

    // What every read of the state's bytes goes through (not at hand for a
    // content that streams).
    InputFile& Content() { return State.Content(); }
    std::uint64_t Size() const { return State.Size(); }
    // How the content was decoded; empty for a file read as it is.
    const std::string& ReadAs() const { return State.ReadAs(); }
    // Nothing for a state whose layout is not known (see
    // LayoutTable::NoLayoutReason).
    const std::optional<MemoryLayout>& Layout() const { return Found; }
    // Why it has none: LayoutTable::BrokenReason for a state that begins as
    // a format and breaks it, else LayoutTable::NoLayoutReason.
    std::string NoLayoutReason() const;
    // The state as it was opened, its content decoded or streaming, for a
    // reader that takes it on (the comparison) instead of opening it again.
    OpenedState& Opened() { return State; }

private:
    bool OpenFile(const std::string& path);
    // Decodes whole a state opened to stream, then finds its layout.
    bool Finish(const DecodeOptions& options, RangeChecksums* sums);

    OpenedState State;
    std::optional<MemoryLayout> Found;
    std::string Broken;
    std::string Problem;
    std::string MemberHint = "choose one of them";
};

} // namespace marvek
