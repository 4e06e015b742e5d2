#pragma once

#include "cheat/cheat_format.h"
#include "cheat/cheat_outcome.h"
#include "cheat/cheat_write.h"
#include "layout/memory_layout.h"
#include "text/value_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// --cheat OFFSET=VALUE[,...] [--width N] [--signed] --format FMT [--name
// TEXT]: a cheat file that makes the values at decoded offsets of a state
// constant, at the console addresses its layout gives.
class CheatMaker {
public:
    struct Edit {
        std::uint64_t Offset = 0;
        std::int64_t Value = 0;
        bool operator==(const Edit&) const = default;
    };

    // The text of the cheat file, or why none can be written: an unknown
    // format, a state without a layout (`layout` null), a format that does
    // not fit its layout (CheatFormatMisfit, naming those that do), an edit
    // that cannot be read, a value that does not fit the type's bits
    // (ValueType::Bits: a float or a BCD value as the unsigned integer of
    // its bits), an offset outside the regions or out of the codes' reach
    // (for RetroArch's memory cheats, outside the core's system RAM). An empty `name` names the cheat after its writes, each
    // value as `valueTexts` shows it (one an edit: a float's "1.5", not the
    // integer of its bits) or, past its end, as the integer written.
    static CheatOutcome Make(const MemoryLayout* layout, const std::string& edits, const ValueType& type,
                             const std::string& format, const std::string& name,
                             const std::vector<std::string>& valueTexts = {});

    // Why no cheat file can hold a value of `width` bytes at decoded offset
    // `offset` of a state with `layout` (null: none), in any format that
    // fits its states; nothing when one can. The rule both front ends
    // offer a cheat by. The reason is that of the first format that fits.
    static std::optional<std::string> WhyNoCheat(const MemoryLayout* layout, std::uint64_t offset, int width);
    // The formats that fit the layout's states and hold such a value there
    // (RetroArch's memory cheats reach only the system RAM a core exposes,
    // the code cheats the console's bus): what a front end offers.
    static std::vector<CheatFormat> FormatsFor(const MemoryLayout& layout, std::uint64_t offset, int width);

    // "0x21A4C=999,0x21A50=0x10": offsets and values in decimal or in hex
    // with 0x, values also with a minus sign. False with `reason` set.
    static bool ParseEdits(const std::string& text, std::vector<Edit>& edits, std::string& reason);

    // The writes of `edits`, each the bits of a value of `type`, at the
    // layout's addresses. False with `reason` set for a value that does not
    // fit those bits or an offset whose value does not lie wholly in one region.
    static bool Resolve(const MemoryLayout& layout, const std::vector<Edit>& edits, const ValueType& type,
                        std::vector<CheatWrite>& writes, std::string& reason);
};

} // namespace marvek
