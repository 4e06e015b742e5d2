#include "scan/lane_matches.h"

#include <algorithm>
#include <array>

namespace marvek {

void LaneMatches::OnMatch(std::int64_t offset, std::span<const std::uint64_t> values)
{
    if (Target != nullptr) {
        if (!Target->Stopped()) {
            Target->OnTypedMatch(offset, Current, values);
        }
        return;
    }
    Entries.push_back({offset, static_cast<std::uint32_t>(Current), static_cast<std::uint32_t>(Entries.size())});
    ValueList.insert(ValueList.end(), values.begin(), values.end());
}

void LaneMatches::Order(std::size_t from, std::int64_t first)
{
    // By offset alone, keeping the order the lanes came in: a count of the
    // matches at each of the 64 offsets, then each put in its place.
    std::array<std::size_t, 65> starts{};
    for (std::size_t i = from; i < Entries.size(); ++i) {
        ++starts[static_cast<std::size_t>(Entries[i].Offset - first) + 1];
    }
    for (std::size_t k = 1; k < starts.size(); ++k) {
        starts[k] += starts[k - 1];
    }
    Sorted.resize(Entries.size() - from);
    for (std::size_t i = from; i < Entries.size(); ++i) {
        Sorted[starts[static_cast<std::size_t>(Entries[i].Offset - first)]++] = Entries[i];
    }
    std::copy(Sorted.begin(), Sorted.end(), Entries.begin() + static_cast<std::ptrdiff_t>(from));
}

void LaneMatches::MergeRuns()
{
    // Runs that hold no match take no part; the others, each in (offset,
    // lane) order, are merged two by two.
    Runs.erase(std::unique(Runs.begin(), Runs.end()), Runs.end());
    while (!Runs.empty() && Runs.back() >= Entries.size()) {
        Runs.pop_back();
    }
    if (Runs.empty() || Runs.front() != 0) {
        Runs.insert(Runs.begin(), 0);
    }
    Runs.push_back(Entries.size());
    const auto before = [](const Entry& a, const Entry& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Lane < b.Lane;
    };
    while (Runs.size() > 2) {
        Joined.assign(1, 0);
        for (std::size_t r = 0; r + 2 < Runs.size(); r += 2) {
            std::inplace_merge(Entries.begin() + static_cast<std::ptrdiff_t>(Runs[r]),
                               Entries.begin() + static_cast<std::ptrdiff_t>(Runs[r + 1]),
                               Entries.begin() + static_cast<std::ptrdiff_t>(Runs[r + 2]), before);
            Joined.push_back(Runs[r + 2]);
        }
        if (Runs.size() % 2 == 0) {
            // An odd count of runs: the last goes on as it is.
            Joined.push_back(Runs.back());
        }
        Runs.swap(Joined);
    }
}

void LaneMatches::Deliver(MatchSink& sink)
{
    if (Entries.empty()) {
        Runs.clear();
        return;
    }
    MergeRuns();
    for (const Entry& entry : Entries) {
        if (sink.Stopped()) {
            break;
        }
        const std::span<const std::uint64_t> values(ValueList.data() + std::size_t{entry.Index} * FileCount, FileCount);
        sink.OnTypedMatch(entry.Offset, entry.Lane, values);
    }
    Entries.clear();
    ValueList.clear();
    Runs.clear();
}

} // namespace marvek
