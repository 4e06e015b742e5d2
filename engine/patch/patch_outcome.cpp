#include "patch/patch_outcome.h"

#include "decode/decode_outcome.h"
#include "io/posix_io.h"

#include <cerrno>

namespace marvek {

PatchOutcome PatchOutcome::Patched(StateBytes bytes, std::string description)
{
    PatchOutcome outcome(Kind::Patched);
    outcome.Copy = std::move(bytes);
    outcome.Text = std::move(description);
    return outcome;
}

PatchOutcome PatchOutcome::ChooseMember(std::vector<ArchiveMember> members)
{
    PatchOutcome outcome(Kind::ChooseMember);
    outcome.MemberList = std::move(members);
    return outcome;
}

PatchOutcome PatchOutcome::Failed(std::string reason)
{
    PatchOutcome outcome(Kind::Failed);
    outcome.Text = std::move(reason);
    return outcome;
}

std::string PatchOutcome::ChoiceReason() const
{
    return "the zip archive holds several members: " + DecodeOutcome::MemberListText(MemberList);
}

bool PatchOutcome::WriteTo(int fd, std::string& error) const
{
    if (!WriteAll(fd, Copy.data(), Copy.size())) {
        error = "the patched copy cannot be written: " + SystemReason(errno);
        return false;
    }
    return true;
}

} // namespace marvek
