#pragma once

#include "io/posix_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace marvek {

// The report of one scan: created on its first line, written through a large
// buffer, every line ending in CR LF. A failure is sticky: once creating or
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
    bool IsOpen() const { return Fd.Valid(); }
    bool Failed() const { return !LastError.empty(); }
    const std::string& Error() const { return LastError; }

    // Actions.
    // Creates (or replaces) the file at `path` and writes the header line,
    // with one value column per input file.
    bool Create(const std::string& path, const IdentityCheck& isInput, std::size_t fileCount = 2);
    // One line: the match's number, its 0-based offset and each file's value.
    void WriteLine(std::int64_t number, std::int64_t offset, std::span<const std::int64_t> values);
    // Whole lines written beforehand in the ReportLine format.
    void WriteLines(std::string_view lines);
    // Writes what is buffered and closes the file; false on any failure,
    // also one that happened earlier.
    bool Close();
    // Closes without reporting and forgets an earlier failure.
    void Reset();

private:
    void Flush();
    void Fail(const std::string& what, int error);

    UniqueFd Fd;
    std::string Path;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
    std::size_t MaxLine = 0;
    std::string LastError;
};

} // namespace marvek
