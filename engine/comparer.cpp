/*
 * Compares two files window by window, a window being ByteSize bytes at one position, and reports
 * where the chosen test holds. StartCompare checks the entries and the inputs, then ScanFiles
 * reads both files in chunks, runs a ScanKernel over them, closes the report and looks whether the
 * inputs stayed the same. The scan and the single tests such as TestZero share Position, which
 * counts from 1, and ProgressCount, the number of the next tick. Paths and values have to be set
 * before StartCompare, which refuses to start without them.
 */
#include "comparer.h"

#include "number_text.h"
#include "scan_kernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace marvek {

namespace {

const char* SlotName(int slot) { return slot == 0 ? "File 1" : "File 2"; }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Floor division by 255, also for a negative number of windows.
std::int64_t FloorDiv255(std::int64_t n) { return n >= 0 ? n / 255 : -((-n + 254) / 255); }

} // namespace

void Comparer::SetSearchMethod(int method) { SearchMethod = static_cast<std::int16_t>(method); }

void Comparer::SetZeroFile(int file) { ZeroFile = static_cast<std::int16_t>(file); }

bool Comparer::ChooseInputFile(int slot, const std::string& name)
{
    // The path is kept even when opening fails, so that CheckInputs can name the file in its
    // message.
    FilePaths.at(slot) = name;
    InputFiles.at(slot).Close();
    return InputFiles.at(slot).Open(name, CreateMissingInputs);
}

void Comparer::ChooseReportFile(const std::string& name) { FilePaths[2] = name; }

Message Comparer::StartCompare(ProgressSink& sink)
{
    if (FilePaths[0].empty() || FilePaths[1].empty() || FilePaths[2].empty()) {
        return {TextChooseFiles, TitleError};
    }
    if (SearchMethod == MethodZero && ZeroText.empty()) {
        return {TextChooseZero, TitleError};
    }
    if (SearchMethod == MethodExact && (!ExactValues[0] || !ExactValues[1])) {
        return {TextChooseValues, TitleError};
    }
    if (auto refusal = CheckInputs()) {
        return *refusal;
    }
    sink.BeginProgress();
    // Ticks are numbered from 1, and ScanFiles derives the position of the next one from this
    // count, so it has to start afresh with each comparison.
    ProgressCount = 1;
    if (auto notice = ScanFiles(sink)) {
        return *notice;
    }
    return {TextFinished, TitleConfirmation};
}

std::optional<Message> Comparer::CheckInputs() const
{
    for (int slot = 0; slot < 2; ++slot) {
        const InputFile& file = InputFiles[static_cast<std::size_t>(slot)];
        if (!file.IsOpen()) {
            const std::string reason = file.Error().empty() ? "the file is not open" : file.Error();
            return Failure(std::string("Cannot read ") + SlotName(slot) + " " + Quoted(FilePaths[slot]) + ": " + reason);
        }
    }
    // Writing the report over an input file would destroy a save state.
    for (int slot = 0; slot < 2; ++slot) {
        if (InputFiles[static_cast<std::size_t>(slot)].IsSameFileAs(FilePaths[2])) {
            return Failure("The output file " + Quoted(FilePaths[2]) + " is " + SlotName(slot) +
                           " itself; choose another output file");
        }
    }
    return std::nullopt;
}

bool Comparer::IsInputFile(int fd) const
{
    return InputFiles[0].IsSameFileAsDescriptor(fd) || InputFiles[1].IsSameFileAsDescriptor(fd);
}

std::optional<Message> Comparer::ScanFiles(ProgressSink& sink)
{
    const int b = ByteSize;
    std::optional<Message> failure;
    Report.Reset();
    auto readFailure = [&](int slot, const std::string& reason) {
        return Failure(std::string("Cannot read ") + SlotName(slot) + " " + Quoted(FilePaths[slot]) + ": " + reason);
    };

    // Stamps taken now tell afterwards whether another program wrote or
    // replaced an input while the scan read it.
    std::array<std::optional<InputFile::Stamp>, 2> before;
    std::array<bool, 2> pathNamedFile{};
    for (std::size_t slot = 0; slot < 2; ++slot) {
        before[slot] = InputFiles[slot].CurrentStamp();
        // Notes whether the path still led to the open file at the start. If it did not,
        // CheckUnchanged skips the path, as a difference there would not have arisen during the
        // scan.
        pathNamedFile[slot] = before[slot] && InputFile::PathStamp(FilePaths[slot]) == before[slot];
    }

    LastScanFinished = false;
    const std::int64_t length = InputFiles[0].Length();
    const std::int64_t length2 = InputFiles[1].Length();
    if (length < 0) {
        failure = readFailure(0, InputFiles[0].Error());
    } else if (length2 < 0) {
        failure = readFailure(1, InputFiles[1].Error());
    }
    // This is the number of windows: 10 bytes at a width of 4 hold 7. It is zero or negative for a
    // file shorter than one value, and the scan below is then skipped.
    ScanLength = failure ? 0 : length - (b - 1);
    // 1000 windows give a step of 3, so ticks fall at positions 3, 6, 9 and so on. Below 255
    // windows the step is 0 and no tick is shown.
    ProgressStep = FloorDiv255(ScanLength);

    if (!failure && ScanLength >= 1) {
        ScanKernel kernel(*this, b, ScanLength);
        if (!kernel.Ready()) {
            failure = Failure("Not enough memory for the comparison");
        }
        for (std::int64_t base = 0; base < ScanLength && !failure; base += ScanKernel::ChunkWindows) {
            const std::int64_t windows = std::min<std::int64_t>(ScanKernel::ChunkWindows, ScanLength - base);
            // Each chunk reads b - 1 bytes beyond its last window start, so neighbouring chunks
            // overlap and a value lying across their border is still tested.
            const auto bytes = static_cast<std::size_t>(windows + b - 1);
            const std::int64_t got1 = InputFiles[0].ReadAt(base, kernel.Data1(), bytes);
            if (got1 < 0) {
                failure = readFailure(0, InputFiles[0].Error());
                break;
            }
            // The length was taken before the loop, so a short read of File 1 means that it has
            // shrunk. A short read of File 2 is no failure, since that file may be the smaller
            // one.
            if (static_cast<std::size_t>(got1) < bytes) {
                failure = Failure("File 1 " + Quoted(FilePaths[0]) +
                                  " became shorter during the comparison; the comparison was stopped");
                break;
            }
            const std::int64_t got2 = InputFiles[1].ReadAt(base, kernel.Data2(), bytes);
            if (got2 < 0) {
                failure = readFailure(1, InputFiles[1].Error());
                break;
            }
            // Bytes of File 2 past its end read as 0.
            kernel.Prepare(bytes, static_cast<std::size_t>(got2));

            // Split the chunk at tick positions: a tick comes before the
            // test at its own position.
            std::int64_t first = base + 1;
            const std::int64_t last = base + windows;
            // With a step of 3 and positions 1 to 10, this runs 1 to 2, ticks at 3, runs 3 to 5,
            // ticks at 6, runs 6 to 8, ticks at 9 and runs 9 to 10. AdvanceProgress raises
            // ProgressCount, so coming back to the tick's own position finds the next tick and the
            // loop moves on.
            while (first <= last) {
                std::int64_t segmentLast = last;
                const std::int64_t tickAt = ProgressStep * ProgressCount;
                const bool tickHere = ProgressStep > 0 && tickAt >= first && tickAt <= last;
                if (tickHere) {
                    segmentLast = tickAt - 1;
                }
                if (segmentLast >= first) {
                    kernel.Run(base, first, segmentLast);
                }
                if (tickHere) {
                    Position = tickAt;
                    AdvanceProgress(sink);
                    first = tickAt;
                } else {
                    first = last + 1;
                }
                if (Report.Failed()) {
                    break;
                }
            }
            if (Report.Failed()) {
                break;
            }
        }
        Position = ScanLength;
    }

    // Close stands first in the condition so that the report is closed even after a failure; its
    // own error is told only when nothing went wrong earlier.
    if (!Report.Close() && !failure) {
        failure = Failure(Report.Error());
    }
    if (!failure) {
        failure = CheckUnchanged(before, pathNamedFile);
    }
    if (!failure) {
        LastScanFinished = true;
        // The scan counts as finished here, and the message is a warning: matches near the end of
        // File 1 were tested against zeros.
        if (ScanLength >= 1 && length2 < length) {
            failure = Message{"File 2 " + Quoted(FilePaths[1]) + " holds only " + std::to_string(length2) + " of the " +
                                  std::to_string(length) + " bytes of File 1; " + TextShortFile2,
                              TitleWarning};
        }
    }
    // The count moves to LastMatchCount and starts again at 0 for the next scan.
    LastMatchCount = MatchCount;
    MatchCount = 0;
    return failure;
}

std::optional<Message> Comparer::CheckUnchanged(const std::array<std::optional<InputFile::Stamp>, 2>& before,
                                                const std::array<bool, 2>& pathNamedFile) const
{
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const auto now = InputFiles[slot].CurrentStamp();
        const int index = static_cast<int>(slot);
        // Stamps are compared as optionals, so one that could be taken at just one of the two
        // moments counts as a change.
        if (now != before[slot]) {
            return Failure(std::string(SlotName(index)) + " " + Quoted(FilePaths[slot]) +
                           " was changed by another program during the comparison; compare again");
        }
        if (pathNamedFile[slot] && InputFile::PathStamp(FilePaths[slot]) != now) {
            return Failure(std::string(SlotName(index)) + " " + Quoted(FilePaths[slot]) +
                           " was replaced by another file during the comparison; choose it again and compare again");
        }
    }
    return std::nullopt;
}

std::int64_t Comparer::ReadValue(int slot, std::int64_t position)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    InputFiles.at(slot).ReadAt(position - 1, bytes, static_cast<std::size_t>(ByteSize));
    std::int64_t value = 0;
    // Builds the number from the last byte down, so the first byte is the lowest: 34 12 in the
    // file gives 0x1234. Bytes that the read does not fill stay 0.
    for (int i = ByteSize - 1; i >= 0; --i) {
        value = value * 256 + bytes[i];
    }
    return value;
}

void Comparer::ProgressCheck(ProgressSink& sink)
{
    // The caller sets Position beforehand. The tick comes before the test at the same position,
    // the order that ScanFiles keeps as well.
    if (Position == ProgressStep * ProgressCount) {
        AdvanceProgress(sink);
    }
}

void Comparer::TestZero(ProgressSink& sink)
{
    ProgressCheck(sink);
    if (IsZeroMatch()) {
        RecordMatch();
    }
}

void Comparer::TestExact(ProgressSink& sink)
{
    ProgressCheck(sink);
    if (IsExactMatch()) {
        RecordMatch();
    }
}

void Comparer::TestDifference(ProgressSink& sink)
{
    ProgressCheck(sink);
    if (IsDifferenceMatch()) {
        RecordMatch();
    }
}

bool Comparer::IsZeroMatch() const
{
    // One file must hold the value and the other must not, so a position where both hold it is no
    // match. Any ZeroFile other than 1 means File 2.
    return ZeroFile == 1 ? (Value1 == ZeroValue && Value2 != ZeroValue) : (Value2 == ZeroValue && Value1 != ZeroValue);
}

bool Comparer::IsExactMatch() const
{
    // Compared as doubles, so an entry such as 2.5 equals no whole value and simply finds nothing.
    return ExactValues[0] && ExactValues[1] && static_cast<double>(Value1) == *ExactValues[0] &&
           static_cast<double>(Value2) == *ExactValues[1];
}

void Comparer::AdvanceProgress(ProgressSink& sink)
{
    sink.Tick(ProgressCount);
    ++ProgressCount;
}

bool Comparer::CreateReport()
{
    return Report.Create(FilePaths[2], [this](int fd) { return IsInputFile(fd); });
}

double Comparer::ReadNumber(std::string_view text) { return ReadLeadingNumber(text); }

// One past the largest unsigned value of the size: 256 for 1 byte, 65536 for 2.
double Comparer::EntryLimit(int byteSize) { return std::ldexp(1.0, 8 * byteSize); }

EntryOutcome Comparer::ApplyZeroText(std::string_view text)
{
    if (ReadNumber(text) > EntryLimit(ByteSize)) {
        // Nothing is stored on a refusal; the value still in force is sent back as text for the
        // entry field.
        return EntryOutcome::Refuse({TextZeroTooHigh, TitleWarning}, std::to_string(ZeroValue));
    }
    CommitZeroText(text);
    return EntryOutcome::Accept();
}

void Comparer::CommitZeroText(std::string_view text)
{
    ZeroValue = RoundHalfEven(ReadNumber(text));
    // The text is kept besides the number because StartCompare takes an empty ZeroText to mean
    // that no value was chosen.
    ZeroText = std::string(text);
}

EntryOutcome Comparer::ApplyExactText(int slot, std::string_view text)
{
    if (ReadNumber(text) > EntryLimit(ByteSize)) {
        const auto& previous = ExactValues.at(slot);
        return EntryOutcome::Refuse({TextExactTooHigh, TitleWarning}, previous ? ShortestDecimal(*previous) : std::string());
    }
    CommitExactText(slot, text);
    return EntryOutcome::Accept();
}

void Comparer::CommitExactText(int slot, std::string_view text) { ExactValues.at(slot) = ReadNumber(text); }

std::vector<PutBack> Comparer::SetByteSize(int size)
{
    ByteSize = static_cast<std::int16_t>(size);
    const double limit = EntryLimit(size);
    std::vector<PutBack> changed;
    for (int slot = 0; slot < 2; ++slot) {
        auto& value = ExactValues[static_cast<std::size_t>(slot)];
        // A narrower size cuts stored values down to its limit: 70000 becomes 65536 at 2 bytes.
        // Each cut slot is returned with its new text so that the caller can update what it shows.
        if (value && *value > limit) {
            value = limit;
            changed.push_back({slot, ShortestDecimal(limit)});
        }
    }
    return changed;
}

} // namespace marvek
