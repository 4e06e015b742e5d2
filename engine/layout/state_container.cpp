/*
 * Derives a state's container from its "read as" text by matching the innermost layer against
 * known descriptions.
 */
#include "layout/state_container.h"

#include <string_view>

namespace marvek {

StateContainer ContainerOfReadAs(const std::string& readAs)
{
    if (readAs.empty()) {
        return StateContainer::File;
    }
    // Layers are joined by " → "; the innermost one comes last.
    static constexpr std::string_view Arrow = " → ";
    const std::size_t arrow = readAs.rfind(Arrow);
    // Arrow.size() counts bytes, so the arrow and its spaces are skipped whole.
    const std::string_view inner =
        arrow == std::string::npos ? std::string_view(readAs) : std::string_view(readAs).substr(arrow + Arrow.size());
    // A prefix is enough here, so further details may follow; the MEM block must match exactly.
    if (inner.starts_with("PNG gbAs chunk")) {
        return StateContainer::PngChunk;
    }
    if (inner == "RASTATE MEM block") {
        return StateContainer::RastateMem;
    }
    if (inner.starts_with("FCEUX state")) {
        return StateContainer::Fcsx;
    }
    return StateContainer::Other;
}

} // namespace marvek
