#pragma once

#include "layout/memory_layout.h"
#include "report/candidate_ranking.h"
#include "scan/alignment_phases.h"

#include <cstdio>
#include <vector>

// The survivors of a hunt ranked on standard error: a line an offset, best
// first, with its address where the layout is known and the types that
// still fit it. Printed only when at most Most rows are left.
class RankedRows {
public:
    static constexpr std::size_t Most = 20;

    // Ranks `pairs` and prints them to `out`; nothing when more than Most
    // offsets are left or none.
    static void Print(std::FILE* out, const std::vector<marvek::CandidateRanking::Pair>& pairs,
                      const marvek::MemoryLayout* layout, const marvek::AlignmentPhases& phases);
    // `layout` may be null: then no offset is in work RAM.
};
