#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace marvek {

// The bytes that decoded content may hold in memory at once, all files and
// threads together. Content is kept in memory files (memfd) while the
// budget lasts and goes to a temporary file on disk beyond it, so that a
// few states that decode to gigabytes cannot take the machine's memory
// (MemoryShare is one content's part). Safe on several threads at once.
class MemoryBudget {
public:
    // The part of the available memory the process's budget takes.
    static constexpr std::uint64_t DefaultShareNumerator = 1;
    static constexpr std::uint64_t DefaultShareDenominator = 2;
    // The part of a budget that the snapshots of a search may hold in memory
    // (SnapshotStore), half, so a quarter of the available memory by default.
    // They count it apart from decoded content, so that a state the decoder
    // hands over to them is not counted twice meanwhile.
    static constexpr std::uint64_t SnapshotShareDenominator = 2;
    // What the budget takes when the available memory cannot be read.
    static constexpr std::uint64_t FallbackTotal = std::uint64_t{1} << 30;
    // The environment variable that sets the process's budget in bytes
    // instead: for tests, which show its effects on a few KiB.
    static constexpr const char* TestVariable = "MARVEK_MEMORY_BUDGET";

    explicit MemoryBudget(std::uint64_t total) : Limit(total) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The process's budget: half the memory available when it is first
    // asked for (AvailableMemory), or TestVariable's bytes when that is set.
    static MemoryBudget& Shared();
    // The memory the machine can give without swapping: MemAvailable of
    // /proc/meminfo, or less where the process's memory cgroup leaves less.
    // 0 when neither can be read.
    static std::uint64_t AvailableMemory();
    // The process's budget for the help and messages: "half the available
    // memory (3,946 MiB)".
    static std::string SharedTotalText();

    std::uint64_t Total() const { return Limit; }
    std::uint64_t SnapshotShare() const { return Limit / SnapshotShareDenominator; }
    std::uint64_t Held() const { return Used.load(std::memory_order_relaxed); }

    // Takes `bytes`: false, taking nothing, when they would go past the total.
    bool Take(std::uint64_t bytes);
    void Give(std::uint64_t bytes);

private:
    const std::uint64_t Limit;
    std::atomic<std::uint64_t> Used{0};
};

} // namespace marvek
