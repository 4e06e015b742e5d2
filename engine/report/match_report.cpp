/*
 * Gathers report lines in one memory buffer and passes them to an OutputFile in large writes.
 * Create opens the output and puts the header into the buffer, the Write methods append, Flush
 * empties the buffer into the descriptor, and Close flushes and commits. The first failure stays
 * in LastError, and from then on Flush throws its bytes away, so a scan may keep writing and learn
 * of the trouble from Failed or Close. Without an open output, lines are ignored.
 */
#include "report/match_report.h"

#include "report/report_header.h"

#include <cerrno>
#include <cstring>

namespace marvek {

namespace {

constexpr std::size_t Capacity = 1 << 20;
// Lines handed over together from this many bytes on are written without
// going through the buffer.
constexpr std::size_t DirectBytes = std::size_t{64} << 10;

} // namespace

MatchReport::MatchReport() = default;

MatchReport::~MatchReport() { Discard(); }

bool MatchReport::Create(const std::string& path, const IdentityCheck& isInput, std::size_t fileCount,
                         const ValueType& type, const std::vector<ValueType>& lanes)
{
    // A report still open from an earlier Create is dropped, and its error and warning are
    // cleared, so one object can serve several scans in turn.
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
        LastError = "Cannot create the output file \"" + Path + "\": " + Out.FailureReason();
        return false;
    }
    if (!Out.Warning().empty()) {
        InPlaceWarning = "The report was written into \"" + Path + "\" directly: " + Out.Warning();
    }

    const std::string header = ReportHeader::Line(fileCount, !lanes.empty()) + "\r\n";
    Line = lanes.empty() ? ReportLine(type) : ReportLine(lanes);
    MaxLine = Line.MaxBytes(fileCount);
    if (!Buffer) {
        Buffer = std::make_unique<char[]>(Capacity);
    }
    // The header and one longest line must fit together; WriteLine relies on this when it formats
    // right after Flush without checking again. For two files MaxLine is (2 + 3) * 26 + 2 = 132
    // bytes.
    if (header.size() + MaxLine > Capacity) {
        Fail("Cannot write the output file", EOVERFLOW);
        return false;
    }
    std::memcpy(Buffer.get(), header.data(), header.size());
    Used = header.size();
    return true;
}

void MatchReport::WriteLine(std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values)
{
    if (!Out.IsOpen()) {
        return;
    }
    // The length of a line is known only once it is formatted, and Put checks no bounds, so room
    // for the longest one is made first.
    if (Used + MaxLine > Capacity) {
        Flush();
    }
    char* out = Line.Put(Buffer.get() + Used, number, offset, values);
    Used = static_cast<std::size_t>(out - Buffer.get());
}

void MatchReport::WriteTypedLine(std::int64_t number, std::int64_t offset, std::size_t lane,
                                 std::span<const std::uint64_t> values)
{
    if (!Out.IsOpen()) {
        return;
    }
    if (Used + MaxLine > Capacity) {
        Flush();
    }
    char* out = Line.PutTyped(Buffer.get() + Used, number, offset, lane, values);
    Used = static_cast<std::size_t>(out - Buffer.get());
}

void MatchReport::WriteLines(std::string_view lines)
{
    if (!Out.IsOpen()) {
        return;
    }
    // Buffered lines must go out before a direct write, or the large run would overtake them in
    // the file.
    if (Used + lines.size() > Capacity || lines.size() >= DirectBytes) {
        Flush();
    }
    if (lines.size() >= DirectBytes) {
        // Large runs, as a threaded scan's batches are, go out as they are,
        // without a copy.
        if (!Failed() && !WriteAll(Out.Descriptor(), lines.data(), lines.size())) {
            Fail("Cannot write the output file", errno);
        }
        return;
    }
    std::memcpy(Buffer.get() + Used, lines.data(), lines.size());
    Used += lines.size();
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
    // With nothing open there is nothing to commit; the result then tells only whether an earlier
    // step failed.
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
    // A later failure does not replace the first reason.
    if (LastError.empty()) {
        LastError = what + " \"" + Path + "\": " + SystemReason(error);
    }
}

} // namespace marvek
