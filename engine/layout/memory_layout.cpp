/*
 * Answers, for one decoded state, which console memory a byte offset belongs to, and derives
 * texts, region choices and comparison lengths from that. The constructor puts the regions in
 * offset order, and the queries read that list without changing it. Locate is the one lookup:
 * WhereLine, AddressText, AddressAlone and OutsideRegions branch on the kind it returns. Span
 * separates the format's own bytes from what follows them, which OutsideRegions and both
 * SharedSpan overloads rely on.
 */
#include "layout/memory_layout.h"

#include "text/byte_count_text.h"
#include "text/trimmed.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace marvek {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    // The casts matter because std::tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Bytes(std::uint64_t count) { return GroupedCount(count) + (count == 1 ? " byte" : " bytes"); }

} // namespace

// Row keeps the address of `format`, so the format must outlive this layout and its copies.
MemoryLayout::MemoryLayout(const LayoutFormat& format, std::vector<MemoryRegion> regions, std::uint64_t contentSize)
    : Row(&format), RegionList(std::move(regions)), Size(contentSize)
{
    // Overrides whatever order the caller set; region equality, and so SharedSpan, compares this
    // field too.
    for (MemoryRegion& region : RegionList) {
        region.Order = format.Order;
    }
    // SharedSpan compares the lists element by element, so sorting lets two layouts match whatever
    // order their regions were given in.
    std::sort(RegionList.begin(), RegionList.end(),
              [](const MemoryRegion& a, const MemoryRegion& b) { return a.Offset < b.Offset; });
}

// A row with span 0 sets no length, so the whole content counts. The minimum keeps `Size - Span()`
// from wrapping when the content is shorter than the row's span.
std::uint64_t MemoryLayout::Span() const { return Row->Span == 0 ? Size : std::min(Row->Span, Size); }

MemoryLocation MemoryLayout::Locate(std::uint64_t offset) const
{
    // Tested before the regions, so an offset beyond the content is PastEnd even if a region's
    // range reaches that far.
    if (offset >= Size) {
        return {MemoryLocation::Kind::PastEnd};
    }
    for (const MemoryRegion& region : RegionList) {
        if (region.Holds(offset)) {
            // With a region at 0x21000 and BusBase 0x02000000, offset 0x21A4C gives 0x02000000 +
            // 0xA4C = 0x02000A4C. The pointer leads into RegionList, so the result must not be
            // used after the layout is gone.
            return {MemoryLocation::Kind::InRegion, &region,
                    region.BusBase + static_cast<std::uint32_t>(offset - region.Offset)};
        }
    }
    return {MemoryLocation::Kind::NoRegion};
}

std::string MemoryLayout::WhereLine(std::uint64_t offset) const
{
    const std::string at = OffsetText(offset);
    switch (Locate(offset).Where) {
    case MemoryLocation::Kind::InRegion: return at + " " + AddressText(offset);
    case MemoryLocation::Kind::NoRegion: return at + " in no region";
    case MemoryLocation::Kind::PastEnd: break;
    }
    return at + " lies past the end of the state (" + Bytes(Size) + ")";
}

std::string MemoryLayout::AddressText(std::uint64_t offset) const
{
    const MemoryLocation location = Locate(offset);
    if (location.Where != MemoryLocation::Kind::InRegion) {
        return {};
    }
    const MemoryRegion& region = *location.Region;
    const std::string bank = region.Bank ? " bank " + std::to_string(*region.Bank) : "";
    const std::string address = AddressAlone(offset);
    // The address of a byte by its number holds the region's name already:
    // "OAM $00", not "OAM OAM $00".
    const bool numbered = region.Addressed == MemoryRegion::Space::Index;
    return numbered ? address : region.Name + bank + " " + address;
}

std::string MemoryLayout::AddressAlone(std::uint64_t offset) const
{
    const MemoryLocation location = Locate(offset);
    if (location.Where != MemoryLocation::Kind::InRegion) {
        return {};
    }
    char index[16];
    switch (location.Region->Addressed) {
    case MemoryRegion::Space::Cpu: break;
    case MemoryRegion::Space::Ppu: return "PPU " + BusAddressText(Row->System, location.Address);
    case MemoryRegion::Space::Index:
        // At least two digits: 0 gives "$00", 0x100 gives "$100". A 32-bit address needs at most 8
        // digits, which fits the buffer.
        std::snprintf(index, sizeof index, "$%02X", location.Address);
        return location.Region->Name + " " + index;
    }
    return BusAddressText(Row->System, location.Address);
}

std::string MemoryLayout::OutsideRegions(std::uint64_t offset, std::uint64_t width) const
{
    // Written as `at - offset < width` because `offset + width` could wrap. Offset 0x4A with width
    // 4 tests 0x4A to 0x4D; width 0 tests nothing, and bytes past the end are not reported.
    for (std::uint64_t at = offset; at - offset < width && at < Size; ++at) {
        if (Locate(at).Where != MemoryLocation::Kind::NoRegion) {
            continue;
        }
        // When the row's span is 0, Span() equals Size, so the second text cannot arise.
        const std::string where = at < Span() ? std::string("part of the state's own structure ") + Row->Structure
                                              : std::string("in what follows its own bytes (the game's save data "
                                                            "and the other data the emulator keeps after them)");
        return OffsetText(at) + " is in no memory region of this " + Row->Name + " but " + where;
    }
    return {};
}

std::vector<std::string> MemoryLayout::RegionNames() const
{
    std::vector<std::string> names;
    for (const MemoryRegion& region : RegionList) {
        // Banks share one name, so a name is added only at its first region.
        if (std::find(names.begin(), names.end(), region.Name) == names.end()) {
            names.push_back(region.Name);
        }
    }
    return names;
}

std::string MemoryLayout::RegionNamesText() const
{
    std::string text;
    for (const std::string& name : RegionNames()) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Resolves each listed name to the layout's own spelling first, then collects the ranges, so one
// bad name refuses the whole list.
RegionSelection MemoryLayout::Select(const std::string& names) const
{
    const std::vector<std::string> known = RegionNames();
    std::vector<std::string> chosen;
    std::string_view rest = names;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = Trimmed(rest.substr(0, comma));
        // An empty list, a trailing comma and a doubled comma all end here, as "IWRAM," leaves an
        // empty name after its comma.
        if (name.empty()) {
            return RegionSelection::Refused("a region name is missing in \"" + names + "\"; the regions of the " +
                                            Row->Name + " are " + RegionNamesText());
        }
        const auto match = std::find_if(known.begin(), known.end(),
                                        [name](const std::string& candidate) { return SameName(candidate, name); });
        if (match == known.end()) {
            return RegionSelection::Refused("the " + Row->Name + " has no region \"" + std::string(name) +
                                            "\"; its regions are " + RegionNamesText());
        }
        // Compares the layout's spelling, so "ewram,EWRAM" chooses one name.
        if (std::find(chosen.begin(), chosen.end(), *match) == chosen.end()) {
            chosen.push_back(*match);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    std::vector<RegionSelection::Range> ranges;
    // A banked memory adds one range for each of its banks, since they all carry the chosen name.
    for (const MemoryRegion& region : RegionList) {
        if (std::find(chosen.begin(), chosen.end(), region.Name) != chosen.end()) {
            ranges.push_back({region.Offset, region.End()});
        }
    }
    return RegionSelection(std::move(chosen), std::move(ranges));
}

std::optional<ComparedSpan> MemoryLayout::SharedSpan(const MemoryLayout& other) const
{
    // Rows are compared by address: both layouts must refer to the same LayoutFormat object, not
    // merely to equal ones.
    if (Row != other.Row || RegionList != other.RegionList) {
        return std::nullopt;
    }
    const std::uint64_t span = Span();
    // Spans differ when a state is shorter than the row's span, or when the row sets none and the
    // sizes differ.
    if (span != other.Span()) {
        return std::nullopt;
    }
    ComparedSpan shared{span, {}};
    // With a span of 397,312 and sizes of 397,312 and 405,504, `first` is 0, written "none", and
    // `second` is 8,192.
    const std::uint64_t first = Size - span;
    const std::uint64_t second = other.Size - span;
    if (first != 0 || second != 0) {
        const auto after = [](std::uint64_t count) { return count == 0 ? std::string("none") : Bytes(count); };
        shared.Note = "both hold an " + Row->Name + ": compared over its " + Bytes(span) +
                      "; what follows it (save data: " + after(first) + " in the first, " + after(second) +
                      " in the second) is left out";
    }
    return shared;
}

// Measures every state against the first one. The pointers are dereferenced unchecked, so none may
// be null.
std::optional<ComparedSpan> MemoryLayout::SharedSpan(const std::vector<const MemoryLayout*>& layouts)
{
    if (layouts.size() < 2) {
        return std::nullopt;
    }
    if (layouts.size() == 2) {
        return layouts[0]->SharedSpan(*layouts[1]);
    }
    const MemoryLayout& first = *layouts[0];
    std::string after;
    // Starts at the first state itself, which always matches, so that its own trailing bytes get
    // into the note too.
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (!first.SharedSpan(*layouts[i])) {
            return std::nullopt;
        }
        // Cannot wrap: the check above proved that this state's span equals the first one's, and a
        // span is at most its state's size.
        const std::uint64_t more = layouts[i]->Size - first.Span();
        if (more != 0) {
            after += (after.empty() ? "" : ", ") + Bytes(more) + " in File " + std::to_string(i + 1);
        }
    }
    ComparedSpan shared{first.Span(), {}};
    if (!after.empty()) {
        shared.Note = "all " + std::to_string(layouts.size()) + " hold an " + first.Row->Name + ": compared over its " +
                      Bytes(shared.Length) + "; what follows it (save data: " + after + ") is left out";
    }
    return shared;
}

std::string MemoryLayout::OffsetText(std::uint64_t offset)
{
    char text[24];
    // The longest text is "0x", 16 digits and the terminator, 19 characters in all.
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
    return text;
}

std::vector<OffsetStretch> MemoryLayout::WorkRamStretches() const
{
    std::vector<OffsetStretch> stretches;
    for (const MemoryRegion& region : RegionList) {
        // Neighbouring work RAM regions stay separate stretches; nothing is joined here.
        if (region.WorkRam) {
            stretches.push_back({static_cast<std::int64_t>(region.Offset), static_cast<std::int64_t>(region.End())});
        }
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const OffsetStretch& a, const OffsetStretch& b) { return a.Start < b.Start; });
    return stretches;
}

} // namespace marvek
