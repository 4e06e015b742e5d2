#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvek {

// The first line of every report: "# Offset File1 File2 ... FileK" with its
// quotes, one File column per input file; a report of a scan over several
// types has a Type column after the offset: "# Offset Type File1 File2".
class ReportHeader {
public:
    // The line for `files` input files, without its line end.
    static std::string Line(std::size_t files, bool typed = false);
    // The count of files that `line` (without its line end) names, or 0 when
    // it is not a header; `typed`, where given, tells whether it has the
    // Type column.
    static std::size_t Files(std::string_view line, bool* typed = nullptr);
};

} // namespace marvek
