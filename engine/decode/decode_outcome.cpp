/*
 * Builds the possible results of a decode through static functions, each filling just the fields
 * its kind uses. Decoded and Failed share Text, as the layers' description or as the reason, so
 * callers must check GetKind before reading either.
 */
#include "decode/decode_outcome.h"

#include "text/byte_count_text.h"

#include <utility>

namespace marvek {

DecodeOutcome DecodeOutcome::Raw() { return {}; }

DecodeOutcome DecodeOutcome::Decoded(ContentFile content, std::uint64_t size, std::vector<DecodedLayer> layers)
{
    DecodeOutcome outcome;
    outcome.TheKind = Kind::Decoded;
    outcome.TheContent = std::move(content);
    outcome.ContentSize = size;
    // Must run before the layers are moved away below; no layers leave an empty description.
    for (const DecodedLayer& layer : layers) {
        outcome.Text += (outcome.Text.empty() ? "" : " → ") + layer.Description;
    }
    outcome.LayerList = std::move(layers);
    return outcome;
}

DecodeOutcome DecodeOutcome::ChooseMember(std::vector<ArchiveMember> members)
{
    DecodeOutcome outcome;
    outcome.TheKind = Kind::ChooseMember;
    outcome.MemberList = std::move(members);
    return outcome;
}

DecodeOutcome DecodeOutcome::Failed(std::string reason, bool cancelled)
{
    DecodeOutcome outcome;
    outcome.TheKind = Kind::Failed;
    outcome.Text = std::move(reason);
    outcome.WasCancelled = cancelled;
    return outcome;
}

std::string DecodeOutcome::ChoiceReason() const
{
    // Meaningful for ChooseMember alone, since other kinds have an empty list.
    return "the zip archive holds several members: " + MemberListText(MemberList);
}

std::string DecodeOutcome::MemberListText(const std::vector<ArchiveMember>& members)
{
    constexpr std::size_t shown = 20;
    std::string text;
    for (std::size_t i = 0; i < members.size() && i < shown; ++i) {
        text += (i == 0 ? "" : ", ") + members[i].Name + " (" + ByteCountText(members[i].Size) + ")";
    }
    // With 23 members, 20 are listed and " and 3 more" follows.
    if (members.size() > shown) {
        text += " and " + std::to_string(members.size() - shown) + " more";
    }
    return text;
}

} // namespace marvek
