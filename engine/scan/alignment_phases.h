#pragma once

#include <cstdint>
#include <vector>

namespace marvek {

// Where the alignment of an offset is counted from. Offsets are counted
// from the file's start, but a state holds the console's memory in regions
// whose first byte need not lie at an aligned offset (a decoded FCEUX state
// holds the NES RAM from the odd offset 0x4D): within such a region a value
// is aligned when its bus address is, so its offset is shifted by the
// region's phase, its offset less its address, modulo 8. An offset in no
// stretch counts from the file's start. With `Align` N (1, 2, 4 or 8), an
// offset is aligned when (offset - phase) % N is 0.
class AlignmentPhases {
public:
    // Offsets Start <= offset < End, whose phase is not 0.
    struct Stretch {
        std::int64_t Start = 0;
        std::int64_t End = 0;
        int Phase = 0;  // 1 to 7
        bool operator==(const Stretch&) const = default;
    };

    // The offsets from `start` to `end` (not included) hold the bus
    // addresses from `address` on. Stretches are added in increasing order
    // and apart; one whose addresses are aligned as its offsets are is
    // left out, as it shifts nothing.
    void Add(std::int64_t start, std::int64_t end, std::uint64_t address);

    bool Empty() const { return List.empty(); }
    const std::vector<Stretch>& Stretches() const { return List; }
    // The phase of `offset`: 0 in no stretch.
    int PhaseAt(std::int64_t offset) const;
    bool Aligned(std::int64_t offset, int align) const
    {
        return align <= 1 || ((offset - PhaseAt(offset)) & (align - 1)) == 0;
    }
    // How many offsets from `from` to `to` (not included) are aligned.
    std::int64_t CountAligned(std::int64_t from, std::int64_t to, int align) const;
    bool operator==(const AlignmentPhases&) const = default;

private:
    std::vector<Stretch> List;
};

} // namespace marvek
