/*
 * Builds the three kinds of patch result and, for a patched copy, moves its bytes to and from a
 * descriptor. Success keeps its layer description in the same text member that a failure uses for
 * its reason, so the kind must be looked at before either is read. WriteTo and MatchesFile form a
 * pair: the copy is written first and then compared with what the descriptor really holds.
 */
#include "patch/patch_outcome.h"

#include "decode/decode_outcome.h"
#include "io/posix_io.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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

bool PatchOutcome::MatchesFile(int fd, std::string& error) const
{
    const std::int64_t length = FileLength(fd);
    if (length < 0) {
        error = "the written copy cannot be read back: " + SystemReason(errno);
        return false;
    }
    // The length is compared first because the loop below reads only as far as the copy goes:
    // extra bytes at the end of the file would otherwise pass unnoticed.
    if (static_cast<std::uint64_t>(length) != Copy.size()) {
        error = "the written copy holds " + std::to_string(length) + " bytes, not " + std::to_string(Copy.size());
        return false;
    }
    // Compared a block at a time: the copy may be as large as the budget.
    std::vector<unsigned char> block(std::min<std::size_t>(Copy.size(), std::size_t{1} << 20));
    // A copy of 2.5 MiB is compared as 1, 1 and 0.5 MiB. An empty copy gets an empty block and no
    // pass at all, and matches an empty file.
    for (std::size_t at = 0; at < Copy.size();) {
        const std::size_t want = std::min(block.size(), Copy.size() - at);
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(at), block.data(), want);
        if (got < 0) {
            error = "the written copy cannot be read back: " + SystemReason(errno);
            return false;
        }
        // A read shorter than asked means that the file ended early, so it counts as a difference,
        // and memcmp never looks at bytes that were not read.
        if (static_cast<std::size_t>(got) != want || std::memcmp(block.data(), Copy.data() + at, want) != 0) {
            error = "the written copy differs from the patched bytes";
            return false;
        }
        at += want;
    }
    return true;
}

} // namespace marvek
