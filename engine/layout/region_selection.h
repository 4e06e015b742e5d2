#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvek {

// The regions of a layout that a search is limited to (--region), as the
// stretches of decoded offsets they cover, in increasing order, adjacent
// regions joined. Made by MemoryLayout::Select; when that refused the names,
// Error() tells why and nothing is covered.
class RegionSelection {
public:
    struct Range {
        std::uint64_t Start = 0;
        std::uint64_t End = 0; // one past the last offset
        bool operator==(const Range&) const = default;
    };

    RegionSelection() = default;
    static RegionSelection Refused(std::string reason);
    // `ranges` in any order; they are sorted and joined here.
    RegionSelection(std::vector<std::string> names, std::vector<Range> ranges);

    bool Valid() const { return Problem.empty(); }
    const std::string& Error() const { return Problem; }
    // The names chosen, spelled as the layout spells them, each once.
    const std::vector<std::string>& Names() const { return Chosen; }
    const std::vector<Range>& Ranges() const { return Stretches; }
    // Whether a value of `width` bytes at `offset` lies wholly inside the
    // selection.
    bool Covers(std::uint64_t offset, int width) const;

private:
    std::vector<std::string> Chosen;
    std::vector<Range> Stretches;
    std::string Problem;
};

} // namespace marvek
