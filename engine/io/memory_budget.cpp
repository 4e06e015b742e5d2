/*
 * Works out how many bytes decoded content may hold in memory and counts them as they are taken
 * and given back. The total comes from an environment variable or from the smaller of the
 * machine's available memory and the cgroup's room, and is fixed at the first call of Shared.
 * After that only the atomic counter changes, through Take and Give.
 */
#include "io/memory_budget.h"

#include "text/byte_count_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

namespace marvek {

namespace {

// The whole text must be one decimal number in range: "4096" gives 4096, while "max", "12k", an
// empty text or an overflow gives `otherwise`.
std::uint64_t Number(std::string_view text, std::uint64_t otherwise)
{
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : otherwise;
}

// A file that cannot be opened gives an empty line, which Number turns into its fallback.
std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// What the process's memory cgroup lets it take beyond what the group
// holds, or the largest number when it sets no limit or cannot be read.
// Version 2 ("0::/path") and version 1 ("4:memory:/path") alike.
std::uint64_t CgroupRoom()
{
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        std::string folder;
        std::string limitFile;
        std::string usageFile;
        if (line.rfind("0::", 0) == 0) {
            folder = "/sys/fs/cgroup" + line.substr(3);
            limitFile = "/memory.max";
            usageFile = "/memory.current";
        } else if (const auto at = line.find(":memory:"); at != std::string::npos) {
            // The 8 skips ":memory:" itself: in "4:memory:/a" it is found at 1, and the rest from
            // 9 is "/a".
            folder = "/sys/fs/cgroup/memory" + line.substr(at + 8);
            limitFile = "/memory.limit_in_bytes";
            usageFile = "/memory.usage_in_bytes";
        } else {
            continue;
        }
        // A limit in the exbibytes (version 1 writes "none" so) is none.
        const std::uint64_t limit = Number(FirstLine(folder + limitFile), unlimited);
        // "max" and an unreadable limit arrive here as the largest number, so the search goes on
        // to the next line.
        if (limit >= std::uint64_t{1} << 62) {
            continue;
        }
        const std::uint64_t used = Number(FirstLine(folder + usageFile), 0);
        // Usage can stand above a limit; the test keeps the unsigned difference from wrapping to a
        // huge room.
        return limit > used ? limit - used : 0;
    }
    return unlimited;
}

// MemAvailable of /proc/meminfo: what the system can give without swapping,
// in bytes; nothing where it cannot be read.
std::optional<std::uint64_t> MemAvailable()
{
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    char line[256];
    std::optional<std::uint64_t> found;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            found = static_cast<std::uint64_t>(kib) * 1024;
            break;
        }
    }
    std::fclose(file);
    return found;
}

const char* TestSetting() { return std::getenv(MemoryBudget::TestVariable); }

// A variable that is set but empty counts as not given.
bool TestSettingGiven() { return TestSetting() != nullptr && *TestSetting() != '\0'; }

} // namespace

MemoryBudget& MemoryBudget::Shared()
{
    // A local static is initialised once even when several threads arrive together, so later
    // changes in free memory do not move the total.
    static MemoryBudget budget([] {
        if (TestSettingGiven()) {
            return Number(TestSetting(), FallbackTotal);
        }
        const std::uint64_t available = AvailableMemory();
        return available == 0 ? FallbackTotal : available / DefaultShareDenominator * DefaultShareNumerator;
    }());
    return budget;
}

std::uint64_t MemoryBudget::AvailableMemory()
{
    const std::uint64_t machine = MemAvailable().value_or(0);
    const std::uint64_t group = CgroupRoom();
    // Without a machine figure the cgroup's room stands alone; if that is unlimited too, 0 tells
    // Shared to use FallbackTotal.
    if (machine == 0) {
        return group == std::numeric_limits<std::uint64_t>::max() ? 0 : group;
    }
    return std::min(machine, group);
}

std::string MemoryBudget::SharedTotalText()
{
    const std::uint64_t total = Shared().Total();
    if (TestSettingGiven()) {
        return ByteCountText(total) + " (set by " + TestVariable + ")";
    }
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    // A total that is no whole number of MiB is rounded down: 1,572,864 bytes are shown as 1 MiB.
    return "half the available memory (" +
           (total < mib || total % mib == 0 ? ByteCountText(total) : GroupedCount(total / mib) + " MiB") + ")";
}

bool MemoryBudget::Take(std::uint64_t bytes)
{
    std::uint64_t used = Used.load(std::memory_order_relaxed);
    do {
        // Testing `bytes` against Limit first keeps the subtraction from wrapping. With a limit of
        // 100 and 70 used, 30 fits (70 is not above 70) but 40 does not (70 is above 60).
        if (bytes > Limit || used > Limit - bytes) {
            return false;
        }
    } while (!Used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

// Give back only what Take granted: more would wrap the unsigned counter, and later calls of Take
// would be refused.
void MemoryBudget::Give(std::uint64_t bytes) { Used.fetch_sub(bytes, std::memory_order_relaxed); }

} // namespace marvek
