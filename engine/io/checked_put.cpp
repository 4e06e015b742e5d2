/*
 * Drives an OutputFile through open, write, check, last look and commit, stopping at the first
 * step that fails. Each early return happens before Commit and names its step.
 */
#include "io/checked_put.h"

#include "io/posix_io.h"

#include <cerrno>

namespace marvek {

std::optional<CheckedPut::Failure> CheckedPut::Put(const std::string& path, const OutputFile::Veto& veto,
                                                   const Write& write, const Check& check, const LastLook& lastLook)
{
    OutputFile out;
    out.SetCheckedCopy(true);
    switch (out.Open(path, veto)) {
    case OutputFile::Opened::Yes: break;
    case OutputFile::Opened::Refused: return Failure{Step::Refused, {}};
    case OutputFile::Opened::Failed: return Failure{Step::Open, out.FailureReason()};
    }
    std::string error;
    if (!write(out.Descriptor(), error)) {
        return Failure{Step::Write, error};
    }
    // Only a copy that will replace the target is read back; other ways of output skip `check`.
    if (out.GetWay() == OutputFile::Way::Replace && !check(out.Descriptor(), error)) {
        return Failure{Step::Check, error};
    }
    // An empty function, the default, means no last look.
    if (lastLook) {
        if (auto refusal = lastLook()) {
            return Failure{Step::LastLook, *refusal};
        }
    }
    if (!out.Commit()) {
        return Failure{Step::Commit, SystemReason(errno)};
    }
    return std::nullopt;
}

} // namespace marvek
