#include "report/report_target.h"

#include "io/input_file.h"
#include "io/output_file.h"
#include "report/report_header.h"

#include <algorithm>
#include <vector>

namespace marvek {

namespace {

// Enough for the header of a report over thousands of files.
constexpr std::size_t HeaderLimit = 64 * 1024;

} // namespace

bool MayReplaceWithoutAsking(const std::string& path)
{
    if (path == OutputFile::StandardOutput) {
        return true;
    }
    switch (KindOfPath(path)) {
    case PathKind::Missing:
    case PathKind::Other:
        return true;
    case PathKind::Unknown:
        // Whatever keeps it from being looked at keeps it from being
        // written too, and that failure is reported.
        return true;
    case PathKind::Regular:
        break;
    }
    InputFile file;
    if (!file.Open(path, false)) {
        return false;
    }
    std::vector<unsigned char> head(HeaderLimit);
    const std::int64_t got = file.ReadAt(0, head.data(), head.size());
    if (got <= 0) {
        return got == 0;
    }
    const auto end = head.begin() + got;
    const auto lineEnd = std::find(head.begin(), end, '\n');
    if (lineEnd == end && static_cast<std::size_t>(got) == head.size()) {
        return false;  // no line end in the first 64 KiB: not a header
    }
    std::string line(head.begin(), lineEnd);
    if (lineEnd != end && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return ReportHeader::Files(line) >= 1;
}

} // namespace marvek
