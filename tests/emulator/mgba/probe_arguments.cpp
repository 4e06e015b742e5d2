/*
 * Turns one argument text into a 32-bit number, refusing partial reads: 12abc leaves `used` at 2
 * of 5 characters and throws.
 */
#include "probe_arguments.h"

#include <stdexcept>

std::uint32_t ProbeNumber(const std::string& what, const std::string& text)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value > 0xFFFFFFFFul) {
        throw std::runtime_error(what + " " + text + ": not a number");
    }
    return static_cast<std::uint32_t>(value);
}
