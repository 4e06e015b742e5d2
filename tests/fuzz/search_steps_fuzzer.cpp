// Runs a search round (RunSearchRound) whose every choice comes from the
// input: the value type, the alignment and the regions it counts from, the
// range and chosen stretches, a start from listed offsets, and a sequence of
// steps, undos, redos and changes of the settings, each checked against the
// naive reference scan. The states are mostly small, now and then past the
// kernel's first chunk. Stops at the first difference.

#include "search_round.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int64_t Chunk = std::int64_t{1} << 20;  // ScanKernel::ChunkWindows

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteChoices choices(data, size);
    const bool large = choices.Pick(0, 49) == 49;
    const std::int64_t bytes = large ? choices.Pick(Chunk - 64, Chunk + 4096) : choices.Pick(0, 4096);
    const std::string fault = RunSearchRound(choices, bytes, static_cast<int>(choices.Pick(1, 10)));
    if (!fault.empty()) {
        std::fprintf(stderr, "difference, states of %lld bytes: %s\n", static_cast<long long>(bytes), fault.c_str());
        std::abort();
    }
    return 0;
}
