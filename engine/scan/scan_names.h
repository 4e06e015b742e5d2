#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marvek {

// A scan's messages name its inputs "File 1", "File 2", ...; a search shows
// them as the states they are. Replaces each "File k" outside quotes with
// "state N", N = stateNumbers[k - 1], and starts the text with a capital.
std::string NameScanFiles(const std::string& text, const std::vector<std::size_t>& stateNumbers);

} // namespace marvek
