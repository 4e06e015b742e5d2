/*
 * Sorts and joins the ranges once, at construction, so that Covers can find the one stretch that
 * matters by binary search.
 */
#include "layout/region_selection.h"

#include <algorithm>

namespace marvek {

RegionSelection RegionSelection::Refused(std::string reason)
{
    RegionSelection selection;
    selection.Problem = std::move(reason);
    return selection;
}

RegionSelection::RegionSelection(std::vector<std::string> names, std::vector<Range> ranges) : Chosen(std::move(names))
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.Start < b.Start; });
    for (const Range& range : ranges) {
        // Ranges that merely touch are joined too: [0x19000, 0x21000) and [0x21000, 0x61000)
        // become one, so a value across their border is covered.
        if (!Stretches.empty() && range.Start <= Stretches.back().End) {
            Stretches.back().End = std::max(Stretches.back().End, range.End);
        } else {
            Stretches.push_back(range);
        }
    }
}

bool RegionSelection::Covers(std::uint64_t offset, int width) const
{
    // The last stretch that starts at or before the offset.
    const auto after = std::upper_bound(Stretches.begin(), Stretches.end(), offset,
                                        [](std::uint64_t value, const Range& range) { return value < range.Start; });
    if (after == Stretches.begin()) {
        return false;
    }
    const Range& range = *(after - 1);
    // The first test keeps the subtraction from wrapping, as offset + width could.
    return offset < range.End && static_cast<std::uint64_t>(width) <= range.End - offset;
}

} // namespace marvek
