/*
 * Turns the text of a user's edits into console writes and has CheatFile put them into a cheat
 * file. ParseEdits reads offset and value pairs, Resolve maps each offset through the layout to a
 * bus address and checks that the value can be written there, and Make runs the two in that order
 * once the format name and the layout have passed. WhyNoCheat sends a trial value down the same
 * Resolve and CheatFile path, so that an offer to make a cheat follows the same rules. The first
 * check that fails gives the reason, and no state is kept between calls.
 */
#include "cheat/cheat_maker.h"

#include "cheat/cheat_file.h"
#include "cheat/cheat_format.h"
#include "layout/layout_table.h"
#include "text/trimmed.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvek {

namespace {


// A whole number in decimal, or in hex after 0x; a leading minus only where
// `negative` allows it.
std::optional<std::int64_t> Number(std::string_view text, bool negative)
{
    const ValueType::Typed number = ValueType::ReadTyped(text);
    // The largest magnitude depends on the sign: 2^63 with a minus, 2^63 - 1 without, which are
    // the ends of a signed 64-bit integer.
    if (number.Status != ValueType::Typed::Read::Number || (number.Negative && !negative) ||
        number.Magnitude > (number.Negative ? std::uint64_t{1} << 63 : std::uint64_t{INT64_MAX})) {
        return std::nullopt;
    }
    // Negated while still unsigned, since negating 2^63 as a signed number would overflow. For
    // that magnitude 0 - 2^63 wraps to 2^63, and the cast gives the lowest int64.
    return number.Negative ? static_cast<std::int64_t>(0 - number.Magnitude)
                           : static_cast<std::int64_t>(number.Magnitude);
}

// `text` in double quotes, for reasons.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

std::string ByteWord(int width) { return std::to_string(width) + (width == 1 ? " byte" : " bytes"); }

} // namespace

// On failure `edits` keeps the items read before the bad one, so it is of use only after true.
// Edits stay in the order of the text, and a repeated offset is kept twice.
bool CheatMaker::ParseEdits(const std::string& text, std::vector<Edit>& edits, std::string& reason)
{
    edits.clear();
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a comma find gives npos, and substr then takes all that is left. An empty text
        // or a trailing comma therefore yields an empty item, which is refused for its missing
        // equals sign.
        const std::string_view item = Trimmed(rest.substr(0, comma));
        // The first equals sign splits the item; a later one stays in the value's text and is left
        // for Number to judge.
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            reason = Quoted(item) + " is no OFFSET=VALUE";
            return false;
        }
        const std::string_view offsetText = Trimmed(item.substr(0, equals));
        const std::string_view valueText = Trimmed(item.substr(equals + 1));
        const std::optional<std::int64_t> offset = Number(offsetText, false);
        if (!offset) {
            reason = Quoted(offsetText) + " is no offset (decimal, or hex with 0x)";
            return false;
        }
        const std::optional<std::int64_t> value = Number(valueText, true);
        if (!value) {
            reason = Quoted(valueText) + " is no value (decimal, or hex with 0x)";
            return false;
        }
        // The cast loses nothing, since Number was told to refuse a minus for the offset.
        // "0x21A4C=999" becomes offset 137804 with value 999.
        edits.push_back({static_cast<std::uint64_t>(*offset), *value});
        if (comma == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(comma + 1);
    }
}

bool CheatMaker::Resolve(const MemoryLayout& layout, const std::vector<Edit>& edits, const ValueType& type,
                         std::vector<CheatWrite>& writes, std::string& reason)
{
    // Cleared first, so a failure leaves at most the writes of the edits before the bad one.
    writes.clear();
    // From here on the value is handled as the integer of its bits, whatever the type shows them
    // as; width, range and raw value all come from `bits`.
    const ValueType bits = type.Bits();
    const int width = bits.Width;
    if (width != 1 && width != 2 && width != 4) {
        reason = "a cheat writes 1, 2 or 4 bytes, not " + std::to_string(width);
        return false;
    }
    for (const Edit& edit : edits) {
        const std::string at = MemoryLayout::OffsetText(edit.Offset);
        if (!bits.Holds(edit.Value)) {
            reason = "the value " + std::to_string(edit.Value) + " at offset " + at + " does not fit " + bits.Name() +
                     " (" + bits.IntegerRange() + ")";
            return false;
        }
        // The value has passed by now, so the remaining refusals concern the place.
        // `location.Region` is dereferenced below only after the switch has let InRegion alone
        // through.
        const MemoryLocation location = layout.Locate(edit.Offset);
        switch (location.Where) {
        case MemoryLocation::Kind::PastEnd:
            reason = layout.WhereLine(edit.Offset);
            return false;
        case MemoryLocation::Kind::NoRegion:
            reason = at + " is in no region of the " + layout.Name() + ", so it has no console address";
            return false;
        case MemoryLocation::Kind::InRegion:
            break;
        }
        const MemoryRegion& region = *location.Region;
        if (!region.OnCpuBus()) {
            reason = at + " is in the " + region.Name + " (" + layout.AddressAlone(edit.Offset) +
                     "), which the CPU cannot reach: a cheat writes only CPU addresses";
            return false;
        }
        // Compared by subtraction, so that an offset near the top of 64 bits cannot overflow. Two
        // bytes before the region's end, a width of 4 is refused (4 > 2) and a width of 2 fits.
        if (static_cast<std::uint64_t>(width) > region.End() - edit.Offset) {
            reason = "a value of " + ByteWord(width) + " at " + at + " runs past the end of " + region.Name;
            return false;
        }
        // The width is at most 4 here, so 32 bits are enough for the raw value.
        const auto raw = static_cast<std::uint32_t>(bits.RawOf(edit.Value));
        // One write for each edit, in the same order: Make pairs writes[i] with parsed[i] when it
        // builds a title.
        writes.push_back({location.Address, width, raw, region.Order, region.Bank});
    }
    return true;
}

namespace {

// Why a state without a layout gets no cheat, naming the states that have a
// layout and the formats that fit them.
std::string NoLayoutReason()
{
    // Collected before joining, because the " and " goes before the last entry and rows without a
    // format are left out.
    std::vector<std::string> fitting;
    for (const LayoutFormat& row : LayoutTable::Formats()) {
        std::string names;
        for (const CheatFormat f : CheatFormatsFor(row.System)) {
            names += (names.empty() ? "" : ", ") + std::string(CheatFormatName(f));
        }
        // A console no cheat format fits is no place to make one.
        if (names.empty()) {
            continue;
        }
        fitting.push_back(row.Name + "s (" + names + ")");
    }
    std::string list;
    for (std::size_t i = 0; i < fitting.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == fitting.size() ? " and " : ", ") + fitting[i];
    }
    return "no memory layout is known for this state, so its offsets have no console address to write a cheat "
           "for; cheat files are made for " + list;
}

// Why `format` does not fit the console, or nothing when it does. The Game
// Boy's reason says what the format writes, since mgba and retroarch name
// the codes of two consoles.
std::optional<std::string> FormatMisfit(Console console, CheatFormat format)
{
    const std::vector<CheatFormat> fitting = CheatFormatsFor(console);
    if (std::find(fitting.begin(), fitting.end(), format) != fitting.end()) {
        return std::nullopt;
    }
    const std::string name(CheatFormatName(format));
    return "the " + name + " format does not fit a " + ConsoleName(console) + " state" +
           (console == Console::GameBoy ? ": " + name + " writes " + CheatFormatCodesText(format) : std::string()) +
           "; formats that fit: " + CheatFormatNamesText(fitting);
}

} // namespace

CheatOutcome CheatMaker::Make(const MemoryLayout* layout, const std::string& edits, const ValueType& type,
                              const std::string& format, const std::string& name,
                              const std::vector<std::string>& valueTexts)
{
    const std::optional<CheatFormat> chosen = CheatFormatNamed(format);
    if (!chosen) {
        return CheatOutcome::Refused("there is no cheat format \"" + format + "\"; the formats are " +
                                     CheatFormatNamesText({CheatFormat::Mgba, CheatFormat::RetroArch,
                                                           CheatFormat::Fceux}));
    }
    // This comes before the layout is first dereferenced.
    if (layout == nullptr) {
        return CheatOutcome::Refused(NoLayoutReason());
    }
    if (const std::optional<std::string> misfit = FormatMisfit(layout->System(), *chosen)) {
        return CheatOutcome::Refused(*misfit);
    }
    std::vector<Edit> parsed;
    std::vector<CheatWrite> writes;
    std::string reason;
    // Resolve runs only if ParseEdits succeeded, and whichever of them fails has set `reason`.
    if (!ParseEdits(edits, parsed, reason) || !Resolve(*layout, parsed, type, writes, reason)) {
        return CheatOutcome::Refused(reason);
    }
    std::string title = name;
    // A title made here reads ADDRESS = VALUE for each edit, joined with commas. A shorter
    // `valueTexts` is allowed: edits past its end show their integer.
    if (title.empty()) {
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            title += (i == 0 ? "" : ", ") + BusAddressText(layout->System(), writes[i].Address) + " = " +
                     (i < valueTexts.size() ? valueTexts[i] : std::to_string(parsed[i].Value));
        }
    }
    return CheatFile::Write(layout->System(), *chosen, title, writes);
}

std::optional<std::string> CheatMaker::WhyNoCheat(const MemoryLayout* layout, std::uint64_t offset, int width)
{
    if (layout == nullptr) {
        return NoLayoutReason();
    }
    std::vector<CheatWrite> writes;
    std::string reason;
    // The trial value is 0, so that the answer turns on the place and the width and not on a
    // number too large for the type.
    if (!Resolve(*layout, {{offset, 0}}, ValueType{width}, writes, reason)) {
        return reason;
    }
    const std::vector<CheatFormat> formats = CheatFormatsFor(layout->System());
    if (formats.empty()) {
        return "no cheat format fits a " + ConsoleName(layout->System()) + " state";
    }
    // The formats of one console differ in their files, not in what they reach.
    const CheatOutcome outcome = CheatFile::Write(layout->System(), formats.front(), "", writes);
    // A refusal by CheatFile, such as an address its codes cannot reach, is passed on as the
    // reason; the text it produced on success is thrown away.
    return outcome.Ok() ? std::nullopt : std::optional<std::string>(outcome.Error);
}

} // namespace marvek
