#include "decode/opened_state.h"

#include "decode/format_table.h"
#include "decode/state_decoder.h"

namespace marvek {

bool OpenedState::Open(const std::string& path, bool createMissing)
{
    *this = OpenedState();
    if (!TheFile.Open(path, createMissing)) {
        Problem = TheFile.Error();
        return false;
    }
    OpenStamp = TheFile.CurrentStamp();
    const std::int64_t length = TheFile.Length();
    if (!OpenStamp || length < 0) {
        Problem = TheFile.Error();
        return false;
    }
    Head = FileHead::Read(TheFile.Descriptor(), static_cast<std::uint64_t>(length));
    return true;
}

std::string OpenedState::Format() const { return TheFile.IsOpen() ? StateDecoder::RecognizeFormat(Head) : std::string(); }

bool OpenedState::Packed() const { return Head.Size > 0 && FormatTable::Find(Head) != nullptr; }

bool OpenedState::AddSums(RangeChecksums* sums) const
{
    return sums == nullptr || !Packed() || sums->AddWholeFile(TheFile.Descriptor());
}

bool OpenedState::DecodeOrStream(const DecodeOptions& options, RangeChecksums* sums)
{
    if (!AddSums(sums)) {
        return false;
    }
    Streamed = StateDecoder::Stream(Head, options);
    if (!Streamed) {
        return Decode(options);
    }
    TheKind = Kind::Streamed;
    TheOutcome = DecodeOutcome::Raw();
    LayerList = {Streamed->Layer()};
    ReadAsText = Streamed->Layer().Description;
    return true;
}

bool OpenedState::Decode(const DecodeOptions& options, RangeChecksums* sums)
{
    if (!AddSums(sums)) {
        return false;
    }
    Streamed.reset();
    DecodedInput.Close();
    LayerList.clear();
    ReadAsText.clear();
    TheOutcome = StateDecoder::Decode(Head, options);
    switch (TheOutcome.GetKind()) {
    case DecodeOutcome::Kind::Raw: TheKind = Kind::Raw; break;
    case DecodeOutcome::Kind::Decoded:
        TheKind = Kind::Decoded;
        LayerList = TheOutcome.Layers();
        ReadAsText = TheOutcome.Description();
        break;
    case DecodeOutcome::Kind::ChooseMember: TheKind = Kind::ChooseMember; break;
    case DecodeOutcome::Kind::Failed: TheKind = Kind::Failed; break;
    }
    return true;
}

InputFile& OpenedState::Content()
{
    if (TheKind == Kind::Decoded && !DecodedInput.IsOpen()) {
        DecodedInput.Adopt(std::move(TheOutcome.Content()));
    }
    return DecodedInput.IsOpen() ? DecodedInput : TheFile;
}

std::uint64_t OpenedState::Size() const
{
    switch (TheKind) {
    case Kind::Decoded: return TheOutcome.Size();
    case Kind::Streamed: return static_cast<std::uint64_t>(Streamed->Length());
    default: return Head.Size;
    }
}

std::optional<ContainerKind> OpenedState::Innermost() const
{
    return LayerList.empty() ? std::nullopt : std::optional<ContainerKind>(LayerList.back().Kind);
}

} // namespace marvek
