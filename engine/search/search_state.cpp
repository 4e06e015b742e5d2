#include "search/search_state.h"

#include "decode/state_decoder.h"

namespace marvek {

SearchState::SearchState(std::uint64_t id, std::string path, std::string member)
    : Identity(id), FilePath(std::move(path)), MemberName(std::move(member))
{
    Open();
}

// The one place where a state's content is chosen: the file's own bytes, or
// for a packed state its decoded content, with ReadAsText naming the format
// and Length the decoded size.
void SearchState::Open()
{
    if (!File.Open(FilePath, false)) {
        ProblemText = "cannot be read: " + File.Error();
        return;
    }
    Opened = File.CurrentStamp();
    Length = File.Length();
    if (!Opened || Length < 0) {
        ProblemText = "cannot be read: " + File.Error();
        File.Close();
        return;
    }
    DecodeOptions options;
    options.Member = MemberName;
    DecodeOutcome outcome = StateDecoder::Decode(File.Descriptor(), options);
    switch (outcome.GetKind()) {
    case DecodeOutcome::Kind::Raw: break;
    case DecodeOutcome::Kind::Decoded:
        Decoded.Adopt(std::move(outcome.Content()));
        ReadAsText = outcome.Description();
        Length = static_cast<std::int64_t>(outcome.Size());
        break;
    case DecodeOutcome::Kind::ChooseMember:
        // A search compares one member of each state: the caller chooses.
        Choices = outcome.Members();
        ProblemText = "cannot be decoded: " + outcome.ChoiceReason() + "; choose one of them";
        break;
    case DecodeOutcome::Kind::Failed: ProblemText = "cannot be decoded: " + outcome.Reason(); break;
    }
}

std::string SearchState::Name() const
{
    const auto slash = FilePath.find_last_of('/');
    return slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
}

bool SearchState::PathReplaced() const
{
    return Readable() && InputFile::PathStamp(FilePath) != Opened;
}

bool SearchState::IsFile(int fd) const
{
    return (File.IsOpen() && File.IsSameFileAsDescriptor(fd)) || (Decoded.IsOpen() && Decoded.IsSameFileAsDescriptor(fd));
}

std::optional<std::string> SearchState::Verify() const
{
    if (!Readable()) {
        return ProblemText;
    }
    const auto now = File.CurrentStamp();
    if (!now) {
        return std::string("cannot be read any more");
    }
    if (*now != *Opened) {
        return std::string("was changed by another program after it was added; add it again as a new state");
    }
    return std::nullopt;
}

bool SearchState::Check()
{
    if (auto problem = Verify()) {
        MarkUnreadable(*problem);
    }
    return Readable();
}

void SearchState::MarkUnreadable(const std::string& reason)
{
    if (ProblemText.empty()) {
        ProblemText = reason;
    }
}

} // namespace marvek
