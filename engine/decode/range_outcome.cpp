/*
 * Translates the way a range decode ended into the outcome a reader returns, and words the reason
 * for leftover bytes; it keeps no state, as everything comes from the arguments.
 */
#include "decode/range_outcome.h"

namespace marvek {

std::optional<DecodeOutcome> RangeOutcome::Failure(const RangeDecodeResult& result, const ContentWriter& writer,
                                                   const Texts& texts)
{
    using End = RangeDecodeResult::End;
    // Has to come before the switch, which would report the same three endings as failures.
    if (texts.DamageMeansRaw &&
        (result.Status == End::Damaged || result.Status == End::CutShort || result.Status == End::TooLong)) {
        return DecodeOutcome::Raw();
    }
    switch (result.Status) {
    case End::Complete: return std::nullopt;
    case End::Damaged: return DecodeOutcome::Failed(texts.Damaged + result.Message);
    case End::CutShort: return DecodeOutcome::Failed(texts.CutShort);
    case End::TooLong: return DecodeOutcome::Failed(texts.TooLong);
    case End::ReadFailed:
    case End::Stray: return DecodeOutcome::Failed(result.Message);
    case End::WriterStopped: return writer.Failure();
    }
    // Reached only if Status holds none of the values listed above.
    return writer.Failure();
}

std::string RangeOutcome::StrayBytes(const std::string& format, std::uint64_t offset, std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " stray byte follows the " : " stray bytes follow the ") + format +
           " data at offset " + std::to_string(offset);
}

} // namespace marvek
