#pragma once

#include "decode/container_kind.h"
#include "io/input_file.h"
#include "search/state_snapshot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marvek {

// One save state of a search: where it came from (the path, the zip member,
// how it was decoded, the file's stamp when it was read) and its bytes,
// which the search keeps (StateSnapshot). The file may be overwritten or
// removed afterwards: the state keeps what it took, so a quick-save slot can
// be added again and again.
class SearchState {
public:
    SearchState(std::uint64_t id, std::string path, std::string member, std::string readAs,
                std::shared_ptr<const StateSnapshot> bytes, std::optional<InputFile::Stamp> taken);

    std::uint64_t Id() const { return Identity; }
    const std::string& Path() const { return FilePath; }
    // The file name without its folder.
    std::string Name() const;
    const std::string& Member() const { return MemberName; }
    // How the content was decoded; empty for a file read as it is.
    const std::string& ReadAs() const { return ReadAsText; }
    // The kind of the innermost layer the decoder took off, which the
    // state's layout is found by; nothing for a file read as it is.
    const std::optional<ContainerKind>& Innermost() const { return InnermostKind; }
    void SetInnermost(std::optional<ContainerKind> kind) { InnermostKind = kind; }
    std::int64_t Size() const { return Bytes->Size(); }
    const StateSnapshot& Content() const { return *Bytes; }
    const std::shared_ptr<const StateSnapshot>& SharedContent() const { return Bytes; }
    // The stamp of the file when the state was read; nothing for a state
    // restored from a saved search.
    const std::optional<InputFile::Stamp>& Taken() const { return Stamp; }
    // True while the file at the path is still the one read, unchanged.
    bool FileStillHoldsIt() const;
    // True when `path` names the state's file, also through a link.
    bool IsFileAt(const std::string& path) const;

private:
    std::uint64_t Identity;
    std::string FilePath;
    std::string MemberName;
    std::string ReadAsText;
    std::optional<ContainerKind> InnermostKind;
    std::shared_ptr<const StateSnapshot> Bytes;
    std::optional<InputFile::Stamp> Stamp;
};

} // namespace marvek
