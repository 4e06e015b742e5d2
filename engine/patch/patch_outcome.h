#pragma once

#include "decode/archive_member.h"
#include "patch/byte_fields.h"

#include <string>
#include <utility>
#include <vector>

namespace marvek {

// What patching one state gave: the patched copy's bytes, packed as the
// state was and checked by decoding them again; or the members of a zip
// archive to choose from; or a failure with its reason. Reasons never name
// the file: the caller puts its name in front.
class PatchOutcome {
public:
    enum class Kind { Patched, ChooseMember, Failed };

    static PatchOutcome Patched(StateBytes bytes, std::string description);
    static PatchOutcome ChooseMember(std::vector<ArchiveMember> members);
    static PatchOutcome Failed(std::string reason);

    Kind GetKind() const { return TheKind; }

    // Patched: the whole patched copy.
    const StateBytes& Bytes() const { return Copy; }
    // Patched: the layers it is packed in, as the decoder names them
    // ("RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block"); empty for a
    // raw state.
    const std::string& Description() const { return Text; }
    // ChooseMember: the archive's members (folders left out), in its order.
    const std::vector<ArchiveMember>& Members() const { return MemberList; }
    // ChooseMember: "the zip archive holds several members: a.bin (123
    // bytes), b.bin (4 bytes)".
    std::string ChoiceReason() const;
    // Failed: what is wrong, to be read after the file's name.
    const std::string& Reason() const { return Text; }

    // Patched: writes the copy to `fd` from its current offset. False with
    // `error` when the write fails.
    bool WriteTo(int fd, std::string& error) const;
    // Patched: whether `fd` holds exactly the copy (read with pread from
    // its start), so that a file written with WriteTo can be checked before
    // it is put in place. False with `error` saying what differs.
    bool MatchesFile(int fd, std::string& error) const;

private:
    explicit PatchOutcome(Kind kind) : TheKind(kind) {}

    Kind TheKind;
    StateBytes Copy;
    std::string Text;
    std::vector<ArchiveMember> MemberList;
};

} // namespace marvek
