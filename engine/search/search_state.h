#pragma once

#include "decode/archive_member.h"
#include "io/input_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// One save state of a search: its path, the open file the scans read and
// what it was read as. A state that can no longer be read, or that another
// program changed after it was opened, stays in the search marked with the
// reason, so that the steps made with it keep their meaning.
class SearchState {
public:
    // Opens `path` read-only; when that fails the state is marked with the
    // reason (see Problem()).
    // `member` names the member to take from a zip archive with several.
    SearchState(std::uint64_t id, std::string path, std::string member = {});

    // Status.
    std::uint64_t Id() const { return Identity; }
    const std::string& Path() const { return FilePath; }
    // The file name without its folder.
    std::string Name() const;
    // How the content was decoded; empty while the file is read as it is.
    const std::string& ReadAs() const { return ReadAsText; }
    // The zip member asked for, and, for an archive with several when none
    // was asked for, the members to choose from.
    const std::string& Member() const { return MemberName; }
    const std::vector<ArchiveMember>& MemberChoices() const { return Choices; }
    bool Readable() const { return ProblemText.empty(); }
    // Why the state can no longer be read; empty while it can.
    const std::string& Problem() const { return ProblemText; }
    // The content's length when it was opened, or -1.
    std::int64_t Size() const { return Length; }
    // True when the path now names another file than the one opened; the
    // state keeps reading the one it opened.
    bool PathReplaced() const;

    // What every scan and every displayed value of this state reads.
    InputFile& Content() { return Decoded.IsOpen() ? Decoded : File; }
    const InputFile& Content() const { return Decoded.IsOpen() ? Decoded : File; }
    // True when `fd` is this state's file or its content.
    bool IsFile(int fd) const;

    // Why the state cannot be used now, without marking it: it cannot be
    // read, or its file was changed since it was opened.
    std::optional<std::string> Verify() const;

    // Actions.
    // Marks the state when its file cannot be read any more or was changed
    // since it was opened. Returns whether it is still readable.
    bool Check();
    void MarkUnreadable(const std::string& reason);

private:
    void Open();

    std::uint64_t Identity;
    std::string FilePath;
    std::string ReadAsText;
    std::string MemberName;
    std::vector<ArchiveMember> Choices;
    std::string ProblemText;
    InputFile File;
    InputFile Decoded;  // the decoded content of a packed state, else closed
    std::optional<InputFile::Stamp> Opened;
    std::int64_t Length = -1;
};

} // namespace marvek
