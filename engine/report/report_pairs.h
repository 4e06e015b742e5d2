#pragma once

#include "report/candidate_ranking.h"
#include "text/message.h"
#include "text/value_type.h"

#include <optional>
#include <string>
#include <vector>

namespace marvek {

// The survivors a report lists, as the ranking takes them: each (offset,
// type) pair with its value in every file of the report. A report of a scan
// over several types names each pair's type; a report of one type has the
// type the caller says. Read through ListedOffsets, the one reader of
// reports.
class ReportPairs {
public:
    // Reads the report at `path`; the failure (naming the file) if any.
    static std::optional<Message> Read(const std::string& path, const ValueType& untyped,
                                       std::vector<CandidateRanking::Pair>& pairs);
    // The raw bits of a value as a report writes it; also "nan" of a float
    // and the hex nibbles of a BCD window that holds no digits.
    static std::optional<std::uint64_t> RawOf(const ValueType& type, const std::string& text);
};

} // namespace marvek
