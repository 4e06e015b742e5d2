#include "layout/laid_out_state.h"

#include "decode/state_decoder.h"
#include "layout/layout_table.h"

#include <algorithm>
#include <memory>

namespace marvek {

bool LaidOutState::OpenFile(const std::string& path)
{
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
    return true;
}

bool LaidOutState::OpenForLayout(const std::string& path, const DecodeOptions& options)
{
    if (!OpenFile(path)) {
        return false;
    }
    const std::unique_ptr<StreamedContent> stream = StateDecoder::Stream(File.Descriptor(), options);
    if (!stream) {
        return Open(path, options);
    }
    Length = static_cast<std::uint64_t>(stream->Length());
    ReadAsText = stream->Layer().Description;
    Container = ContainerOfLayers({stream->Layer()});
    unsigned char head[LayoutFormat::HeadSize] = {};
    std::string error;
    const std::int64_t got =
        stream->ReadAt(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, Length)), error);
    if (got < 0) {
        return Open(path, options);
    }
    Found = LayoutTable::FindByHead(std::span<const unsigned char>(head, static_cast<std::size_t>(got)), Length,
                                    Container);
    return true;
}

bool LaidOutState::Open(const std::string& path, const DecodeOptions& options)
{
    if (!OpenFile(path)) {
        return false;
    }
    DecodeOutcome outcome = StateDecoder::Decode(File.Descriptor(), options);
    switch (outcome.GetKind()) {
    case DecodeOutcome::Kind::Raw:
        break;
    case DecodeOutcome::Kind::Decoded:
        Decoded.Adopt(std::move(outcome.Content()));
        Length = outcome.Size();
        ReadAsText = outcome.Description();
        Container = ContainerOfLayers(outcome.Layers());
        break;
    case DecodeOutcome::Kind::ChooseMember:
        Problem = "cannot be decoded: " + outcome.ChoiceReason() + "; " + MemberHint;
        return false;
    case DecodeOutcome::Kind::Failed:
        Problem = "cannot be decoded: " + outcome.Reason();
        return false;
    }
    Found = LayoutTable::Find(Content(), Length, Container);
    return true;
}

} // namespace marvek
