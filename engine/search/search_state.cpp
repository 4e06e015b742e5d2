/*
 * Holds one state's origin beside its bytes, and compares the file now at the path with the one
 * that was read.
 */
#include "search/search_state.h"

namespace marvek {

SearchState::SearchState(std::uint64_t id, std::string path, std::string member, std::string readAs,
                         std::shared_ptr<const StateSnapshot> bytes, std::optional<InputFile::Stamp> taken)
    : Identity(id), FilePath(std::move(path)), MemberName(std::move(member)), ReadAsText(std::move(readAs)),
      Bytes(std::move(bytes)), Stamp(taken)
{
}

std::string SearchState::Name() const
{
    const auto slash = FilePath.find_last_of('/');
    return slash == std::string::npos ? FilePath : FilePath.substr(slash + 1);
}

// A state without a stamp gives false, as does a path that no longer yields one.
bool SearchState::FileStillHoldsIt() const { return Stamp && InputFile::PathStamp(FilePath) == Stamp; }

bool SearchState::IsFileAt(const std::string& path) const
{
    // Device and inode are compared, not the text of the paths, so two spellings of one file
    // match. If either stamp cannot be had, the answer is false.
    const auto mine = InputFile::PathStamp(FilePath);
    const auto theirs = InputFile::PathStamp(path);
    return mine && theirs && mine->Device == theirs->Device && mine->Inode == theirs->Inode;
}

} // namespace marvek
