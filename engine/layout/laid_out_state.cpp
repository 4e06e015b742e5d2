/*
 * Opens a state file, decodes it when it is packed, and looks up the memory layout of the result.
 * Length, the text of how it was read and the choice made by Content() all describe the same
 * bytes, raw or decoded, and the layout search relies on them, so it comes last.
 */
#include "layout/laid_out_state.h"

#include "decode/state_decoder.h"
#include "layout/layout_table.h"

namespace marvek {

bool LaidOutState::Open(const std::string& path, const DecodeOptions& options)
{
    // The hint is set before Open and must outlast the reset, which clears what an earlier Open
    // left behind.
    std::string hint = std::move(MemberHint);
    *this = LaidOutState();
    MemberHint = std::move(hint);
    if (!File.Open(path, false)) {
        Problem = "cannot be read: " + File.Error();
        return false;
    }
    const std::int64_t length = File.Length();
    if (length < 0) {
        Problem = "cannot be read: " + File.Error();
        return false;
    }
    Length = static_cast<std::uint64_t>(length);
    DecodeOutcome outcome = StateDecoder::Decode(File.Descriptor(), options);
    switch (outcome.GetKind()) {
    case DecodeOutcome::Kind::Raw:
        break;
    case DecodeOutcome::Kind::Decoded:
        // Once this is open, Content() returns it in place of the file, so Length must change with
        // it.
        Decoded.Adopt(std::move(outcome.Content()));
        Length = outcome.Size();
        ReadAsText = outcome.Description();
        break;
    case DecodeOutcome::Kind::ChooseMember:
        Problem = "cannot be decoded: " + outcome.ChoiceReason() + "; " + MemberHint;
        return false;
    case DecodeOutcome::Kind::Failed:
        Problem = "cannot be decoded: " + outcome.Reason();
        return false;
    }
    // An unknown layout is no failure: Found stays empty and Open still returns true.
    Found = LayoutTable::Find(Content(), Length, ReadAsText);
    return true;
}

} // namespace marvek
