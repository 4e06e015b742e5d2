/*
 * Translates between the reference scan's settings, held as plain numbers, and those of a
 * Comparer, held largely as raw bits of a value type. ReferenceType supplies the type that the
 * other functions convert with; ReferenceBits and ReferenceNumber go from number to bits and back.
 * ApplyReferenceSettings passes on every operand and offset filter, so that both scans answer the
 * same question.
 */
#include "reference_settings.h"

#include <limits>

namespace {

using Kind = ReferenceScan::Kind;

// The argument is 128 bits wide so that an unsigned value above the signed 64-bit maximum arrives
// unchanged and can be told apart.
bool FitsInt64(__int128 value)
{
    return value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max();
}

} // namespace

marvek::ValueType ReferenceType(const ReferenceScan& reference)
{
    marvek::ValueType type;
    type.Width = reference.byteSize;
    type.Signed = reference.isSigned;
    type.BigEndian = reference.bigEndian;
    type.Number = reference.kind == Kind::Float ? marvek::ValueType::Kind::Float
                  : reference.kind == Kind::Bcd ? marvek::ValueType::Kind::Bcd
                                                : marvek::ValueType::Kind::Integer;
    return type;
}

std::uint64_t ReferenceBits(const ReferenceScan& reference, const ReferenceScan::Number& value)
{
    const marvek::ValueType type = ReferenceType(reference);
    switch (reference.kind) {
    case Kind::Float: return type.RawOfReal(value.real);
    case Kind::Bcd: return marvek::ValueType::BcdRaw(static_cast<std::uint64_t>(value.whole));
    case Kind::Integer: break;
    }
    // A value outside the type's range becomes bits no window holds.
    const __int128 span = static_cast<__int128>(type.Mask()) + 1;
    // For a signed single byte the span is 256 and low is -128, so -128 to 127 are accepted and -2
    // becomes FE under the mask. The mask is widened before 1 is added because at width 8 the sum
    // would wrap to 0.
    const __int128 low = reference.isSigned ? -span / 2 : 0;
    if (value.whole < low || value.whole >= low + span) {
        return ~std::uint64_t{0};
    }
    return static_cast<std::uint64_t>(value.whole) & type.Mask();
}

void ApplyReferenceSettings(const ReferenceScan& r, marvek::Comparer& comparer)
{
    const marvek::ValueType type = ReferenceType(r);
    comparer.SetValueType(type);
    comparer.SetSearchMethod(r.method);
    comparer.SetZeroFile(r.zeroFile);
    if (r.kind == Kind::Integer && FitsInt64(r.zeroValue.whole)) {
        comparer.SetZeroValue(static_cast<std::int64_t>(r.zeroValue.whole));
    } else {
        comparer.SetZeroBits(ReferenceBits(r, r.zeroValue));
    }
    comparer.SetExactValue(0, r.exact[0]);
    comparer.SetExactValue(1, r.exact[1]);
    // The amount becomes unsigned for integers and BCD, so it must not be negative; the direction
    // comes from the method.
    comparer.SetStepAmount(r.kind == Kind::Float ? marvek::MatchRule::Number::Fraction(r.amount.real)
                                                 : marvek::MatchRule::Number::Whole(static_cast<std::uint64_t>(r.amount.whole)));
    std::vector<std::optional<std::uint64_t>> wanted;
    for (const auto& value : r.wanted) {
        // An open entry stays in the list as an empty one, since the position in the list says
        // which file a value belongs to.
        wanted.push_back(value ? std::optional<std::uint64_t>(ReferenceBits(r, *value)) : std::nullopt);
    }
    comparer.SetWantedValues(std::move(wanted));
    // Below and above use only the low bound in the reference; the high one is passed along
    // regardless.
    comparer.SetBounds(ReferenceBits(r, r.low), ReferenceBits(r, r.high));
    comparer.SetTolerance(r.tolerance);
    comparer.SetCompareWithFirst(r.againstFirst);
    comparer.SetAlign(r.align);
    marvek::AlignmentPhases phases;
    for (const ReferenceScan::Addressed& stretch : r.addressed) {
        phases.Add(stretch.start, stretch.end, stretch.address);
    }
    comparer.SetAlignPhases(std::move(phases));
    comparer.SetRange(r.rangeStart, r.rangeEnd);
    comparer.SetCandidates(r.candidates);
}

ReferenceScan::Number ReferenceNumber(const ReferenceScan& reference, std::uint64_t raw)
{
    const marvek::ValueType type = ReferenceType(reference);
    switch (reference.kind) {
    case Kind::Float: return ReferenceScan::Number::Real(type.Real(raw));
    case Kind::Bcd: return ReferenceScan::Number(marvek::ValueType::BcdValue(raw));
    case Kind::Integer: break;
    }
    // An unsigned value is taken from the raw bits directly, so one with its top bit set at width
    // 8 stays positive in the 128-bit number.
    return reference.isSigned ? ReferenceScan::Number(type.Whole(raw)) : ReferenceScan::Number(raw);
}
