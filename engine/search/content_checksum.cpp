/*
 * Computes 128-bit XXH3 checksums, either in one call over a whole block or piece by piece through
 * ChecksumBuilder, and turns them into text and back. Both ways give the same sum for the same
 * bytes, however they were cut into pieces.
 */
#include "search/content_checksum.h"

#include <xxhash.h>

#include <cstdio>

namespace marvek {

// Owns the xxHash state and keeps the library's types out of the header.
struct ChecksumBuilder::State {
    XXH3_state_t* Hash = XXH3_createState();
    ~State() { XXH3_freeState(Hash); }
};

ChecksumBuilder::ChecksumBuilder() : Hash(std::make_unique<State>()) { XXH3_128bits_reset(Hash->Hash); }

ChecksumBuilder::~ChecksumBuilder() = default;

void ChecksumBuilder::Add(const void* data, std::size_t size) { XXH3_128bits_update(Hash->Hash, data, size); }

// Taking the digest leaves the state as it is, so more bytes may be added afterwards.
ContentChecksum ChecksumBuilder::Finish() const
{
    const XXH128_hash_t sum = XXH3_128bits_digest(Hash->Hash);
    return {sum.high64, sum.low64};
}

ContentChecksum ContentChecksum::Of(const void* data, std::size_t size)
{
    const XXH128_hash_t sum = XXH3_128bits(data, size);
    return {sum.high64, sum.low64};
}

std::string ContentChecksum::Text() const
{
    // Two halves of 16 digits and the closing zero.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(High),
                  static_cast<unsigned long long>(Low));
    return text;
}

std::optional<ContentChecksum> ContentChecksum::FromText(const std::string& text)
{
    if (text.size() != 32) {
        return std::nullopt;
    }
    ContentChecksum sum;
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        // Lower-case digits only, as Text writes them: 'b' gives 11, 'B' gives -1.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        std::uint64_t& half = i < 16 ? sum.High : sum.Low;
        half = half << 4 | static_cast<std::uint64_t>(digit);
    }
    return sum;
}

} // namespace marvek
