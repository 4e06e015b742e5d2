/*
 * Prints a short ranking of the surviving offsets, or nothing when there are none or too many.
 * CandidateRanking orders the pairs into rows, and each row becomes one numbered line.
 */
#include "ranked_rows.h"

#include <algorithm>
#include <set>
#include <string>

void RankedRows::Print(std::FILE* out, const std::vector<marvek::CandidateRanking::Pair>& pairs,
                       const marvek::MemoryLayout* layout, const marvek::AlignmentPhases& phases)
{
    // An offset that fits three types comes as three pairs but counts once: 20 offsets in 60 pairs
    // are still printed.
    std::set<std::int64_t> offsets;
    for (const marvek::CandidateRanking::Pair& pair : pairs) {
        offsets.insert(pair.Offset);
    }
    if (offsets.empty() || offsets.size() > Most) {
        return;
    }
    const std::vector<marvek::OffsetStretch> workRam =
        layout != nullptr ? layout->WorkRamStretches() : std::vector<marvek::OffsetStretch>{};
    const auto rows = marvek::CandidateRanking::Rank(pairs, workRam, phases);
    std::fprintf(out, "marvek-scan: ranked, best first:\n");
    std::size_t place = 0;
    for (const marvek::CandidateRanking::Row& row : rows) {
        std::string text = std::to_string(++place) + ". " + std::to_string(row.Offset);
        if (layout != nullptr) {
            text += "  " + layout->WhereLine(static_cast<std::uint64_t>(row.Offset));
        }
        // Together with the space before each type, this sets the types off by two spaces.
        text += " ";
        for (const marvek::ValueType& type : row.Types) {
            text += ' ';
            text += type.ShortName();
        }
        std::fprintf(out, "marvek-scan: %s\n", text.c_str());
    }
}
