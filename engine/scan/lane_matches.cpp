#include "scan/lane_matches.h"

#include <algorithm>

namespace marvek {

void LaneMatches::OnMatch(std::int64_t offset, std::span<const std::uint64_t> values)
{
    if (Direct != nullptr) {
        Direct->OnTypedMatch(offset, Current, values);
        return;
    }
    Entries.push_back({offset, static_cast<std::uint32_t>(Current), static_cast<std::uint32_t>(Entries.size())});
    ValueList.insert(ValueList.end(), values.begin(), values.end());
}

void LaneMatches::Deliver(MatchSink& sink)
{
    if (Entries.empty()) {
        return;
    }
    // Each lane's run is in offset order and the lanes follow one another:
    // merging the runs two by two keeps (offset, lane) order.
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < Entries.size(); ++i) {
        if (Entries[i].Lane != Entries[i - 1].Lane) {
            runs.push_back(i);
        }
    }
    runs.push_back(Entries.size());
    const auto before = [](const Entry& a, const Entry& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Lane < b.Lane;
    };
    while (runs.size() > 2) {
        std::vector<std::size_t> joined{0};
        for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
            std::inplace_merge(Entries.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                               Entries.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                               Entries.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]), before);
            joined.push_back(runs[r + 2]);
        }
        if (runs.size() % 2 == 0) {
            // An odd count of runs: the last goes on as it is.
            joined.push_back(runs.back());
        }
        runs = std::move(joined);
    }
    for (const Entry& entry : Entries) {
        if (sink.Stopped()) {
            break;
        }
        const std::span<const std::uint64_t> values(ValueList.data() + std::size_t{entry.Index} * FileCount, FileCount);
        sink.OnTypedMatch(entry.Offset, entry.Lane, values);
    }
    Entries.clear();
    ValueList.clear();
}

} // namespace marvek
