/*
 * Rewrites "File N" in a message to "state X", where X is entry N - 1 of stateNumbers, leaves such
 * names inside double quotes as they are, and capitalises the first character of the result.
 */
#include "scan/scan_names.h"

#include <cctype>

namespace marvek {

std::string NameScanFiles(const std::string& text, const std::vector<std::size_t>& stateNumbers)
{
    static const std::string Word = "File ";
    std::string out;
    bool quoted = false;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            quoted = !quoted;
        }
        if (!quoted && text.compare(at, Word.size(), Word) == 0) {
            std::size_t end = at + Word.size();
            std::size_t slot = 0;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
                slot = slot * 10 + static_cast<std::size_t>(text[end] - '0');
                ++end;
            }
            // With two state numbers, "File 0", "File 3" and "File " without digits fail here and
            // are copied unchanged, one character at a time.
            if (end > at + Word.size() && slot >= 1 && slot <= stateNumbers.size()) {
                out += "state " + std::to_string(stateNumbers[slot - 1]);
                at = end;
                continue;
            }
        }
        out += text[at++];
    }
    if (!out.empty()) {
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    }
    return out;
}

} // namespace marvek
