#include "report/match_report.h"

#include "report/report_line.h"

#include <cerrno>
#include <cstring>

namespace marvek {

namespace {

constexpr std::size_t Capacity = 1 << 20;

} // namespace

MatchReport::MatchReport() = default;

MatchReport::~MatchReport() { Close(); }

bool MatchReport::Create(const std::string& path, const IdentityCheck& isInput, std::size_t fileCount)
{
    Close();
    LastError.clear();
    Path = path;
    // Opened without cutting it first, so that a path naming an input file
    // is recognised before a single byte of it is lost.
    UniqueFd fd = OpenForWriting(path);
    if (!fd.Valid()) {
        Fail("Cannot create the output file", errno);
        return false;
    }
    if (isInput && isInput(fd.Get())) {
        LastError = "The output file \"" + Path + "\" is one of the input files; choose another output file";
        return false;
    }
    if (!EmptyIfRegular(fd.Get())) {
        Fail("Cannot create the output file", errno);
        return false;
    }
    ClearNonBlocking(fd.Get());
    Fd = std::move(fd);

    std::string header = "\"# Offset";
    for (std::size_t k = 1; k <= fileCount; ++k) {
        header += " File" + std::to_string(k);
    }
    header += "\"\r\n";
    MaxLine = ReportLine().MaxBytes(fileCount);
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
    if (!Fd.Valid()) {
        return;
    }
    if (Used + MaxLine > Capacity) {
        Flush();
    }
    char* out = ReportLine().Put(Buffer.get() + Used, number, offset, values);
    Used = static_cast<std::size_t>(out - Buffer.get());
}

void MatchReport::WriteLines(std::string_view lines)
{
    if (!Fd.Valid()) {
        return;
    }
    if (Used + lines.size() > Capacity || lines.size() >= Capacity / 2) {
        Flush();
    }
    if (lines.size() >= Capacity / 2) {
        // Large runs go out as they are, without a copy.
        if (!Failed() && !WriteAll(Fd.Get(), lines.data(), lines.size())) {
            Fail("Cannot write the output file", errno);
        }
        return;
    }
    std::memcpy(Buffer.get() + Used, lines.data(), lines.size());
    Used += lines.size();
}

void MatchReport::Flush()
{
    if (!Fd.Valid() || Failed()) {
        // After a failure, lines are dropped: the scan ends with the error.
        Used = 0;
        return;
    }
    if (!WriteAll(Fd.Get(), Buffer.get(), Used)) {
        Fail("Cannot write the output file", errno);
    }
    Used = 0;
}

bool MatchReport::Close()
{
    if (!Fd.Valid()) {
        return !Failed();
    }
    Flush();
    if (!Fd.Reset() && !Failed()) {
        Fail("Cannot write the output file", errno);
    }
    return !Failed();
}

void MatchReport::Reset()
{
    Close();
    LastError.clear();
}

void MatchReport::Fail(const std::string& what, int error)
{
    if (LastError.empty()) {
        LastError = what + " \"" + Path + "\": " + SystemReason(error);
    }
}

} // namespace marvek
