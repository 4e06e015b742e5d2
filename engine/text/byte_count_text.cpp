/*
 * Writes counts as text for messages, either in the largest binary unit that divides them exactly
 * or with commas between the digits.
 */
#include "text/byte_count_text.h"

namespace marvek {

std::string ByteCountText(std::uint64_t bytes)
{
    if (bytes == 1) {
        return "1 byte";
    }
    static constexpr const char* Units[] = {"TiB", "GiB", "MiB", "KiB"};
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t scale = std::uint64_t{1} << (10 * (4 - i));
        // The first test keeps 0 from becoming "0 TiB"; 1536 is no whole number of KiB and stays
        // "1536 bytes".
        if (bytes >= scale && bytes % scale == 0) {
            return std::to_string(bytes / scale) + " " + Units[i];
        }
    }
    return std::to_string(bytes) + " bytes";
}

std::string GroupedCount(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets commas before 2 and 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

} // namespace marvek
