/*
 * Decides whether an output path may be written and turns each failure into the line to print,
 * with nullopt for success. A caller takes Watching before it reads the state, asks Refusal before
 * the work, then hands the same Watch to Put. Put leaves the file work to CheckedPut and words its
 * failures by the step they came from.
 */
#include "output_writer.h"

#include "io/checked_put.h"
#include "io/output_file.h"
#include "io/posix_io.h"

#include <cerrno>

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

} // namespace

bool OutputWriter::IsStandardOutput() const { return Path == marvek::OutputFile::StandardOutput; }

std::optional<std::string> OutputWriter::Refusal(const marvek::InputFile& state) const
{
    const std::string out = "the output file " + Quoted(Path);
    // Standard output is settled first, so "-" never reaches the path checks below and needs no
    // --force.
    if (IsStandardOutput()) {
        if (!ToOutput) {
            return Option + " writes a file that is read back before it takes its name; OUT cannot be standard "
                            "output (-)";
        }
        return std::nullopt;
    }
    if (state.IsSameFileAs(Path)) {
        return out + " is STATE itself; choose another output file";
    }
    switch (marvek::KindOfPath(Path)) {
    case marvek::PathKind::Missing: return std::nullopt;
    case marvek::PathKind::Regular: break;
    case marvek::PathKind::Other: return out + " is not a regular file; choose another output file";
    case marvek::PathKind::Unknown: return out + " cannot be looked at: " + marvek::SystemReason(errno);
    }
    if (!Force) {
        return out + " exists; nothing was written (--force replaces it)";
    }
    return std::nullopt;
}

std::optional<std::string> OutputWriter::Watch::Changed(const marvek::InputFile& state,
                                                       const std::string& statePath) const
{
    // An empty File counts as changed, since there is nothing to compare with. The descriptor's
    // stamp shows writes into the open file; the path's stamp shows another file put under the
    // same name.
    if (!File || state.CurrentStamp() != File || marvek::InputFile::PathStamp(statePath) != Path) {
        return "STATE " + Quoted(statePath) + " changed while it was read; nothing was written";
    }
    return std::nullopt;
}

OutputWriter::Watch OutputWriter::Watching(const marvek::InputFile& state, const std::string& statePath)
{
    return {state.CurrentStamp(), marvek::InputFile::PathStamp(statePath)};
}

std::optional<std::string> OutputWriter::Put(const marvek::InputFile& state, const std::string& statePath,
                                             const Watch& before, const Write& write, const Check& check) const
{
    using Step = marvek::CheckedPut::Step;
    // Refusal looked at the path earlier; this test is on a descriptor, so an OUT that has become
    // STATE since then is still refused.
    const auto failure = marvek::CheckedPut::Put(
        Path, [&state](int fd) { return state.IsSameFileAsDescriptor(fd); }, write, check,
        [&] { return before.Changed(state, statePath); });
    if (!failure) {
        return std::nullopt;
    }
    const std::string out = "the output file " + Quoted(Path);
    switch (failure->At) {
    case Step::Refused: return out + " is STATE itself; choose another output file";
    case Step::Open:
    case Step::Write: return "cannot write " + out + ": " + failure->Reason + "; nothing was written";
    case Step::Check: return out + " was not put in place: " + failure->Reason + "; nothing was written";
    // The reason here is the full line from Changed, so it goes out without a prefix.
    case Step::LastLook: return failure->Reason;
    case Step::Commit: break;
    }
    return "cannot put " + out + " in place: " + failure->Reason + "; nothing was written";
}
