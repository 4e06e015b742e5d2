#pragma once

#include "decimal_digits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

    // Creates (or replaces) the file at `path` and writes the header line.
    bool Create(const std::string& path, const IdentityCheck& isInput);
    void WriteLine(std::int64_t number, std::int64_t offset, std::int64_t value1, std::int64_t value2)
    {
        if (Fd < 0) {
            return;
        }
        if (Used + MaxLine > Capacity) {
            Flush();
        }
        AppendLine(number, offset, value1, value2);
    }
    // Writes what is buffered and closes the file; false on any failure,
    // also one that happened earlier.
    bool Close();
    // Closes without reporting and forgets an earlier failure.
    void Reset();

    bool IsOpen() const { return Fd >= 0; }
    bool Failed() const { return !LastError.empty(); }
    const std::string& Error() const { return LastError; }

private:
    static constexpr std::size_t Capacity = 1 << 20;
    // Four numbers of up to 20 digits, three commas, CR LF, and the few bytes
    // a digit group may write past its end.
    static constexpr std::size_t MaxLine = 4 * 20 + 3 + 2 + 4;

    void AppendLine(std::int64_t number, std::int64_t offset, std::int64_t value1, std::int64_t value2)
    {
        // All four numbers are never negative.
        using decimal::PutNumber;
        char* out = Buffer.get() + Used;
        out = PutNumber(out, static_cast<std::uint64_t>(number));
        *out++ = ',';
        out = PutNumber(out, static_cast<std::uint64_t>(offset));
        *out++ = ',';
        out = PutNumber(out, static_cast<std::uint64_t>(value1));
        *out++ = ',';
        out = PutNumber(out, static_cast<std::uint64_t>(value2));
        *out++ = '\r';
        *out++ = '\n';
        Used = static_cast<std::size_t>(out - Buffer.get());
    }
    void Flush();
    void Fail(const std::string& what, int error);

    int Fd = -1;
    std::string Path;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
    std::string LastError;
};

} // namespace marvek
