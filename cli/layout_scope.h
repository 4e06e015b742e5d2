#pragma once

#include "command_line.h"
#include "comparer.h"
#include "layout/laid_out_state.h"
#include "layout/region_selection.h"
#include "scan/alignment_phases.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the memory layouts of the files change in a scan. --region limits it
// to regions of File 1's layout, which every file must have: the regions'
// offsets become the offsets the scan tests. States of one layout in
// different containers (a PNG and a RetroArch state) are compared over the
// layout's own span, and a note says so in place of the warnings about
// their lengths.
class LayoutScope {
public:
    // Reads the layouts where they matter: for --region, or when File 1 has
    // one. Nothing, or the refusal to print.
    // With `whole`, every state is decoded whole, as a search that takes
    // them over (TakeOpened) reads them.
    std::optional<std::string> Prepare(const CommandLine& line, bool whole = false);
    // Gives the comparer the offsets to test (`listed`: those of --within),
    // the span the states share and, with File 1's layout, the alignment
    // counted from the bus addresses of its regions.
    // The same for a scan over several types: the (offset, lane) pairs
    // whose whole value lies in the regions chosen, within the range and
    // each lane's alignment, among `listed` when given; without a list the
    // regions' stretches, which the scan reads densely.
    void ApplyTyped(const CommandLine& line, std::optional<std::vector<marvek::TypedOffset>> listed,
                    marvek::Comparer& comparer) const;
    void Apply(const CommandLine& line, std::optional<std::vector<std::int64_t>> listed,
               marvek::Comparer& comparer) const;

    // Gives the comparer the state of `slot` as it was opened and decoded
    // here, so that it is not read again; false when it was not opened.
    bool HandOver(const CommandLine& line, std::size_t slot, marvek::Comparer& comparer);
    // The state of `slot` as it was opened and decoded here, for a search
    // to take its bytes from; null when it was not opened (or was taken).
    marvek::OpenedState* TakeOpened(std::size_t slot);

    // Whether the files are compared over the span of their one layout, and
    // the note to print then (empty when all are that long exactly).
    bool SpanShared() const { return Shared.has_value(); }
    std::int64_t SharedLength() const { return Shared ? static_cast<std::int64_t>(Shared->Length) : -1; }
    const std::string& Note() const;
    // The layout of File 1 as Prepare read it, or null: it decides the byte
    // order unless the options say one.
    const marvek::MemoryLayout* FirstLayout() const;
    // Where the alignment counts from (File 1's regions), and the regions
    // of --region when it was given.
    const marvek::AlignmentPhases& AlignPhases() const { return Phases; }
    const std::optional<marvek::RegionSelection>& Selected() const { return Selection; }

private:
    // Sets the range (within the span the states share) and the alignment's
    // phases on `comparer`; the range's first offset and its end.
    std::pair<std::int64_t, std::int64_t> ApplyRange(const CommandLine& line, marvek::Comparer& comparer) const;

    std::vector<marvek::LaidOutState> States;
    // What each state's packed file read as before it was decoded, and
    // whether the state opened (and is not handed over yet).
    std::vector<std::unique_ptr<marvek::RangeChecksums>> Sums;
    std::vector<bool> Usable;
    marvek::AlignmentPhases Phases;
    std::optional<marvek::ComparedSpan> Shared;
    std::optional<marvek::RegionSelection> Selection;
};
