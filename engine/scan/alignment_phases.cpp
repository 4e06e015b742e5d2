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

} // namespace marvek
