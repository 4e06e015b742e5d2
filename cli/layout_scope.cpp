/*
 * Opens the input states, works out from their memory layouts which offsets a scan should test,
 * and passes that to the comparer. Prepare has to run first: it fills the per-slot states, the
 * alignment phases, the shared span and the region selection that the other methods read. Apply
 * and ApplyTyped then turn these into a range and candidates, for one value type or several.
 * HandOver and TakeOpened give away what Prepare opened, at most once a slot, so that no file need
 * be read twice.
 */
#include "layout_scope.h"

#include "layout/layout_table.h"
#include "layout/region_phases.h"

#include <algorithm>
#include <limits>

namespace {

// Slots count from 0 but users count files from 1, so slot 0 is shown as File 1.
std::string FileName(const CommandLine& line, std::size_t slot)
{
    return "File " + std::to_string(slot + 1) + " \"" + line.files[slot] + "\"";
}

} // namespace

// With --region any obstacle is a refusal. Without it the same obstacle ends the work quietly, and
// whatever was not set by then stays empty, which the other methods take as no restriction.
std::optional<std::string> LayoutScope::Prepare(const CommandLine& line, bool whole)
{
    const bool region = !line.regionText.empty();
    if (line.raw) {
        if (region) {
            return std::string("--region names regions of decoded states; it does not go with --raw");
        }
        // Usable is still empty here, so HandOver returns false for each slot and the caller opens
        // the files itself.
        return std::nullopt;
    }
    // Without --region a file that cannot be read as a state is left to the
    // comparison, which says what is wrong with it in its own words.
    const std::size_t inputs = line.files.size() - 1;
    States.resize(inputs);
    Sums.resize(inputs);
    Usable.assign(inputs, false);
    for (std::size_t slot = 0; slot < inputs; ++slot) {
        marvek::LaidOutState& state = States[slot];
        Sums[slot] = std::make_unique<marvek::RangeChecksums>();
        state.SetMemberHint("choose one with --member NAME");
        // Without --region the layout alone is wanted: a content that streams
        // is not decoded whole for it.
        const marvek::DecodeOptions options{line.decodedLimit, line.member, nullptr};
        const std::string& path = line.files[slot];
        // The condition groups as (region || whole), so either one alone has the state decoded
        // whole.
        if (!(region || whole ? state.Open(path, options, Sums[slot].get())
                     : state.OpenForLayout(path, options, Sums[slot].get()))) {
            if (region) {
                return "--region: " + FileName(line, slot) + " " + state.Error();
            }
            return std::nullopt;
        }
        // Set before the layout is looked at: a state without a layout was still opened and can be
        // handed over.
        Usable[slot] = true;
        if (slot == 0 && !state.Layout()) {
            if (region) {
                return "--region: " + FileName(line, 0) + ": " + state.NoLayoutReason();
            }
            return std::nullopt;
        }
    }
    const marvek::MemoryLayout& first = *States[0].Layout();
    // A value is aligned where its address is, in File 1's regions.
    Phases = marvek::RegionPhases(first);
    std::vector<const marvek::MemoryLayout*> layouts;
    for (std::size_t slot = 0; slot < inputs; ++slot) {
        const auto& layout = States[slot].Layout();
        if (!layout || !first.SharedSpan(*layout)) {
            if (region) {
                return "--region: " + FileName(line, slot) + " does not have the memory layout of File 1 (" +
                       first.Name() + ")";
            }
            return std::nullopt;
        }
        layouts.push_back(&*layout);
    }
    Shared = marvek::MemoryLayout::SharedSpan(layouts);
    if (region) {
        Selection = first.Select(line.regionText);
        if (!Selection->Valid()) {
            return "--region: " + Selection->Error();
        }
    }
    return std::nullopt;
}

// The returned end is exclusive. With a range of 100 to 5000 and a shared span of 4096 bytes the
// result is {100, 4096}; with neither it runs from 0 to the largest 64-bit value.
std::pair<std::int64_t, std::int64_t> LayoutScope::ApplyRange(const CommandLine& line, marvek::Comparer& comparer) const
{
    const std::int64_t start = line.range ? line.range->first : 0;
    std::int64_t end = line.range ? line.range->second : std::numeric_limits<std::int64_t>::max();
    if (Shared) {
        end = std::min(end, static_cast<std::int64_t>(Shared->Length));
        comparer.SetRange(start, end);
    }
    comparer.SetAlignPhases(Phases);
    return {start, end};
}

void LayoutScope::Apply(const CommandLine& line, std::optional<std::vector<std::int64_t>> listed,
                        marvek::Comparer& comparer) const
{
    const std::pair<std::int64_t, std::int64_t> range = ApplyRange(line, comparer);
    const std::int64_t start = range.first;
    const std::int64_t end = range.second;
    if (!Selection) {
        if (listed) {
            comparer.SetCandidates(std::move(*listed));
        }
        return;
    }
    // The offsets whose whole value lies in the regions chosen, within the
    // range and the alignment, and among those listed when a list is given.
    const auto tested = [&](std::int64_t offset) {
        // The range limits only the first byte of a value, while Covers looks at its full width.
        // In a lone region from 16 up to 32, a value of width 2 fits at 30 but not at 31.
        return offset >= start && offset < end && Phases.Aligned(offset, line.align) &&
               Selection->Covers(static_cast<std::uint64_t>(offset), line.width);
    };
    std::vector<std::int64_t> offsets;
    if (listed) {
        std::copy_if(listed->begin(), listed->end(), std::back_inserter(offsets), tested);
    } else {
        for (const marvek::RegionSelection::Range& range : Selection->Ranges()) {
            // Steps by one, not by line.align, because alignment follows addresses and an aligned
            // offset need not be a multiple of it in the file.
            for (auto offset = static_cast<std::int64_t>(range.Start); offset < static_cast<std::int64_t>(range.End);
                 ++offset) {
                if (tested(offset)) {
                    offsets.push_back(offset);
                }
            }
        }
    }
    comparer.SetCandidates(std::move(offsets));
}

void LayoutScope::ApplyTyped(const CommandLine& line, std::optional<std::vector<marvek::TypedOffset>> listed,
                             marvek::Comparer& comparer) const
{
    const std::pair<std::int64_t, std::int64_t> range = ApplyRange(line, comparer);
    const std::int64_t start = range.first;
    const std::int64_t end = range.second;
    if (!Selection) {
        comparer.SetTypedCandidates(std::move(listed));
        return;
    }
    if (!listed) {
        // The regions' stretches, tested densely: the scan keeps a lane's
        // window where its whole value lies in one, within the range and the
        // lane's alignment, as it would the pairs listed below.
        std::vector<marvek::OffsetStretch> stretches;
        for (const marvek::RegionSelection::Range& range : Selection->Ranges()) {
            stretches.push_back({static_cast<std::int64_t>(range.Start), static_cast<std::int64_t>(range.End)});
        }
        comparer.SetTypedStretches(std::move(stretches));
        return;
    }
    const std::vector<marvek::TypeLane>& lanes = comparer.TypeLanes();
    const auto tested = [&](const marvek::TypedOffset& pair) {
        // Lane is an index into the comparer's lanes, so these must be set, and the pairs numbered
        // by them, before this runs.
        const marvek::TypeLane& lane = lanes[pair.Lane];
        // The lane's own alignment and width count here, not those of the command line, so one
        // offset may pass in a narrow type and fail in a wider one.
        return pair.Offset >= start && pair.Offset < end && Phases.Aligned(pair.Offset, lane.Align) &&
               Selection->Covers(static_cast<std::uint64_t>(pair.Offset), lane.Type.Width);
    };
    std::vector<marvek::TypedOffset> pairs;
    std::copy_if(listed->begin(), listed->end(), std::back_inserter(pairs), tested);
    comparer.SetTypedCandidates(std::move(pairs));
}

bool LayoutScope::HandOver(const CommandLine& line, std::size_t slot, marvek::Comparer& comparer)
{
    if (slot >= Usable.size() || !Usable[slot]) {
        return false;
    }
    // Cleared before the move, so that neither a second call nor TakeOpened can give out a state
    // already moved from.
    Usable[slot] = false;
    comparer.ChooseOpenedInput(static_cast<int>(slot), line.files[slot], std::move(States[slot].Opened()),
                               std::move(Sums[slot]));
    return true;
}

marvek::OpenedState* LayoutScope::TakeOpened(std::size_t slot)
{
    if (slot >= Usable.size() || !Usable[slot]) {
        return nullptr;
    }
    Usable[slot] = false;
    // The state stays owned by this object: the pointer is good only while the scope lives and
    // Prepare is not run again.
    return &States[slot].Opened();
}

const std::string& LayoutScope::Note() const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return Shared ? Shared->Note : none;
}

const marvek::MemoryLayout* LayoutScope::FirstLayout() const
{
    return States.empty() || !States[0].Layout() ? nullptr : &*States[0].Layout();
}
