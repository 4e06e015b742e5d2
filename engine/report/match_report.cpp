#include "report/match_report.h"

#include "report/report_header.h"
#include "text/decimal_digits.h"

#include <cerrno>
#include <cstring>

namespace marvek {

namespace {

constexpr std::size_t Capacity = 1 << 20;

// A number of up to 20 digits and its sign or comma, and the few bytes a
// digit group may write past its end.
constexpr std::size_t MaxField = 22 + 4;

char* PutSigned(char* out, std::int64_t value)
{
    if (value < 0) {
        *out++ = '-';
        return decimal::PutNumber(out, 0 - static_cast<std::uint64_t>(value));
    }
    return decimal::PutNumber(out, static_cast<std::uint64_t>(value));
}

} // namespace

MatchReport::MatchReport() = default;

MatchReport::~MatchReport() { Discard(); }

bool MatchReport::Create(const std::string& path, const IdentityCheck& isInput, std::size_t fileCount)
{
    Discard();
    LastError.clear();
    InPlaceWarning.clear();
    Path = path;
    switch (Out.Open(path, isInput)) {
    case OutputFile::Opened::Yes: break;
    case OutputFile::Opened::Refused:
        LastError = "The output file \"" + Path + "\" is one of the input files; choose another output file";
        return false;
    case OutputFile::Opened::Failed:
        Fail("Cannot create the output file", errno);
        return false;
    }
    if (!Out.Warning().empty()) {
        InPlaceWarning = "The report was written into \"" + Path + "\" directly: " + Out.Warning();
    }

    const std::string header = ReportHeader::Line(fileCount) + "\r\n";
    MaxLine = (fileCount + 2) * MaxField + 2;
    if (!Buffer) {
        Buffer = std::make_unique<char[]>(Capacity);
    }
    if (header.size() + MaxLine > Capacity) {
        Fail("Cannot write the output file", EOVERFLOW);
        return false;
    }
    std::memcpy(Buffer.get(), header.data(), header.size());
    Used = header.size();
    return true;
}

void MatchReport::WriteLine(std::int64_t number, std::int64_t offset, std::span<const std::int64_t> values)
{
    if (!Out.IsOpen()) {
        return;
    }
    if (Used + MaxLine > Capacity) {
        Flush();
    }
    char* out = Buffer.get() + Used;
    out = PutSigned(out, number);
    *out++ = ',';
    out = PutSigned(out, offset);
    for (const std::int64_t value : values) {
        *out++ = ',';
        out = PutSigned(out, value);
    }
    *out++ = '\r';
    *out++ = '\n';
    Used = static_cast<std::size_t>(out - Buffer.get());
}

void MatchReport::Flush()
{
    if (!Out.IsOpen() || Failed()) {
        // After a failure, lines are dropped: the scan ends with the error.
        Used = 0;
        return;
    }
    if (!WriteAll(Out.Descriptor(), Buffer.get(), Used)) {
        Fail("Cannot write the output file", errno);
    }
    Used = 0;
}

bool MatchReport::Close()
{
    if (!Out.IsOpen()) {
        return !Failed();
    }
    Flush();
    if (!Failed() && !Out.Commit()) {
        Fail("Cannot write the output file", errno);
    }
    if (Failed()) {
        Out.Discard();
    }
    return !Failed();
}

void MatchReport::Discard()
{
    Out.Discard();
    Used = 0;
}

void MatchReport::Reset()
{
    Discard();
    LastError.clear();
    InPlaceWarning.clear();
}

void MatchReport::Fail(const std::string& what, int error)
{
    if (LastError.empty()) {
        LastError = what + " \"" + Path + "\": " + SystemReason(error);
    }
}

} // namespace marvek
