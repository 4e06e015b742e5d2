#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvek {

// The first line of every report: "# Offset File1 File2 ... FileK" with its
// quotes, one File column per input file.
class ReportHeader {
public:
    // The line for `files` input files, without its line end.
    static std::string Line(std::size_t files);
    // The count of files that `line` (without its line end) names, or 0 when
    // it is not a header.
    static std::size_t Files(std::string_view line);
};

} // namespace marvek
