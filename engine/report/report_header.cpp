/*
 * Builds the quoted first line of a report and recognises it again, with both directions sharing
 * the same constants so that they cannot drift apart.
 */
#include "report/report_header.h"

namespace marvek {

namespace {

constexpr std::string_view Start = "\"# Offset";
constexpr std::string_view TypeColumn = " Type";

} // namespace

std::string ReportHeader::Line(std::size_t files, bool typed)
{
    std::string line(Start);
    if (typed) {
        line += TypeColumn;
    }
    for (std::size_t k = 1; k <= files; ++k) {
        line += " File" + std::to_string(k);
    }
    return line + "\"";
}

std::size_t ReportHeader::Files(std::string_view line, bool* typed)
{
    // Start holds the opening quote, and the extra 1 stands for the closing one, which must be a
    // character of its own.
    if (line.size() < Start.size() + 1 || line.substr(0, Start.size()) != Start || line.back() != '"') {
        return 0;
    }
    std::string_view rest = line.substr(Start.size(), line.size() - Start.size() - 1);
    const bool hasType = rest.substr(0, TypeColumn.size()) == TypeColumn;
    if (hasType) {
        rest.remove_prefix(TypeColumn.size());
    }
    if (typed != nullptr) {
        *typed = hasType;
    }
    std::size_t files = 0;
    // The columns must be numbered 1, 2, 3 without a gap: " File1 File3" fails at the second step,
    // where " File2" is expected.
    while (!rest.empty()) {
        const std::string expected = " File" + std::to_string(files + 1);
        if (rest.substr(0, expected.size()) != expected) {
            return 0;
        }
        rest.remove_prefix(expected.size());
        ++files;
    }
    return files;
}

} // namespace marvek
