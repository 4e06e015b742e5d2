#include "scan/alignment_phases.h"

#include <algorithm>

namespace marvek {

void AlignmentPhases::Add(std::int64_t start, std::int64_t end, std::uint64_t address)
{
    const int phase = static_cast<int>((static_cast<std::uint64_t>(start) - address) & 7);
    if (phase == 0 || end <= start) {
        return;
    }
    if (!List.empty() && List.back().End == start && List.back().Phase == phase) {
        List.back().End = end;
        return;
    }
    List.push_back({start, end, phase});
}

int AlignmentPhases::PhaseAt(std::int64_t offset) const
{
    // The last stretch that starts at or before the offset.
    const auto after = std::upper_bound(List.begin(), List.end(), offset,
                                        [](std::int64_t at, const Stretch& stretch) { return at < stretch.Start; });
    if (after == List.begin()) {
        return 0;
    }
    const Stretch& stretch = *(after - 1);
    return offset < stretch.End ? stretch.Phase : 0;
}

namespace {

// The multiples of `align` from `from` to `to` (not included), either of
// which may be negative.
std::int64_t Multiples(std::int64_t from, std::int64_t to, std::int64_t align)
{
    const auto floorDiv = [align](std::int64_t n) { return n >= 0 ? n / align : -((-n + align - 1) / align); };
    return to > from ? floorDiv(to - 1) - floorDiv(from - 1) : 0;
}

} // namespace

std::int64_t AlignmentPhases::CountAligned(std::int64_t from, std::int64_t to, int align) const
{
    if (align <= 1) {
        return std::max<std::int64_t>(to - from, 0);
    }
    std::int64_t count = 0;
    std::int64_t at = from;
    for (const Stretch& stretch : List) {
        if (stretch.End <= at) {
            continue;
        }
        if (stretch.Start >= to) {
            break;
        }
        // The offsets before the stretch count from the file's start.
        count += Multiples(at, std::min(stretch.Start, to), align);
        const std::int64_t start = std::max(stretch.Start, at);
        const std::int64_t end = std::min(stretch.End, to);
        count += Multiples(start - stretch.Phase, end - stretch.Phase, align);
        at = end;
    }
    return count + Multiples(at, to, align);
}

} // namespace marvek
