#pragma once

#include "io/output_file.h"
#include "report/report_line.h"
#include "text/value_type.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// The report of one scan: created on its first line, written through a large
// buffer, every line ending in CR LF. It takes the place of an earlier file
// only when Close succeeds; until then, and after Discard or any failure,
// an earlier file at the path is as it was (OutputFile tells the few cases
// where a file is written directly). A failure is sticky: once creating or
// writing failed, further lines are dropped and Error() tells why.
class MatchReport {
public:
    // Tells whether a file descriptor of the newly opened report is one of the
    // input files; such a report is refused before anything is written.
    using IdentityCheck = std::function<bool(int fd)>;

    MatchReport();
    ~MatchReport();
    MatchReport(const MatchReport&) = delete;
    MatchReport& operator=(const MatchReport&) = delete;

    // Status.
    bool IsOpen() const { return Out.IsOpen(); }
    bool Failed() const { return !LastError.empty(); }
    const std::string& Error() const { return LastError; }
    // Set when the report had to be written into the earlier file itself,
    // which a failure or a signal then leaves incomplete.
    const std::string& Warning() const { return InPlaceWarning; }

    // Actions.
    // Starts the report for `path` (see OutputFile: "-" is standard output)
    // and writes the header line, with one value column per input file of
    // values of `type`.
    // With `lanes`, the report of a scan over several types: the header's
    // Type column, and lane k's values in the text of `lanes[k]`.
    bool Create(const std::string& path, const IdentityCheck& isInput, std::size_t fileCount = 2,
                const ValueType& type = {}, const std::vector<ValueType>& lanes = {});
    // One line: the match's number, its 0-based offset and each file's
    // value, as raw bits of the type.
    void WriteLine(std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values);
    // The same for a match of lane `lane` of a scan over several types.
    void WriteTypedLine(std::int64_t number, std::int64_t offset, std::size_t lane,
                        std::span<const std::uint64_t> values);
    // Whole lines written beforehand in the ReportLine format.
    void WriteLines(std::string_view lines);
    // Writes what is buffered and puts the report in place of the earlier
    // file; false on any failure, also one that happened earlier, and the
    // report is then dropped as by Discard.
    bool Close();
    // Drops the report; an earlier file at the path stays as it was.
    void Discard();
    // Drops the report and forgets an earlier failure.
    void Reset();

private:
    void Flush();
    void Fail(const std::string& what, int error);

    OutputFile Out;
    std::string Path;
    std::string InPlaceWarning;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
    std::size_t MaxLine = 0;
    ReportLine Line;
    std::string LastError;
};

} // namespace marvek
