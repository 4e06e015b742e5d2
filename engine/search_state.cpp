#include "search_state.h"

namespace marvek {

SearchState::SearchState(std::uint64_t id, std::string path) : Identity(id), FilePath(std::move(path)) { Open(); }

// The one place where a state's content is chosen. Today the scans read the
// file's own bytes; a decoded state will read a decoded copy instead, with
// ReadAsText naming the format and Length its decoded size.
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

bool SearchState::IsFile(int fd) const { return File.IsOpen() && File.IsSameFileAsDescriptor(fd); }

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
