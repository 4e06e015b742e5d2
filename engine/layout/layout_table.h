#pragma once

#include "io/input_file.h"
#include "layout/layout_format.h"
#include "layout/memory_layout.h"
#include "layout/state_container.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marvek {

// The state formats whose memory layout is known, one row a format. A row
// is here only once states written by the emulator itself confirmed it; a
// state of any other format gets no layout, rather than a guessed one.
class LayoutTable {
public:
    static const std::vector<LayoutFormat>& Formats();

    // The layout of a decoded state of `size` bytes, read from `content`;
    // `container` is what held them (ContainerOfLayers of the decoder's
    // layers). Nothing for a state the table does not know.
    static std::optional<MemoryLayout> Find(InputFile& content, std::uint64_t size, StateContainer container);
    // The same from the content's first bytes alone (up to
    // LayoutFormat::HeadSize), for a content not at hand as a file: a
    // format that reads its regions from the state is then not found.
    static std::optional<MemoryLayout> FindByHead(std::span<const unsigned char> head, std::uint64_t size,
                                                  StateContainer container, InputFile* content = nullptr);
    // Whether a format that reads its regions from the state itself (as
    // FCEUX's and Mednafen's) takes these first bytes: its layout, and the
    // byte order it gives the values, are then found only in the content.
    static bool HeadNeedsContent(std::span<const unsigned char> head, std::uint64_t size, StateContainer container);

    // Why a state without a layout has no addresses, naming the formats
    // that have one.
    static std::string NoLayoutReason();
    // Why a state that got no layout from Find has none when it begins as
    // one of the formats whose regions are read from the state and breaks
    // it: "this state begins as a Nestopia state but ..."; empty for any
    // other state.
    static std::string BrokenReason(InputFile& content, std::uint64_t size, StateContainer container);
};

} // namespace marvek
