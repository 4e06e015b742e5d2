#pragma once

#include "entry_outcome.h"
#include "input_file.h"
#include "match_report.h"
#include "message.h"
#include "progress_sink.h"
#include "put_back.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// Search methods; the number is the option button's index plus one.
enum : std::int16_t { MethodZero = 1, MethodExact = 2, MethodDifference = 3 };

// Everything one comparison needs between user actions: width, method, zero
// file, the typed values, the three paths, the two open input files and the
// counters of a running scan. Refusals, warnings and failures come back as
// values carrying the text to show; nothing is thrown to the caller.
class Comparer {
public:
    // Texts shown by the comparer.
    static constexpr const char* TitleError = "Error";
    static constexpr const char* TitleWarning = "Warning";
    static constexpr const char* TitleConfirmation = "Confirmation";
    static constexpr const char* TextChooseFiles = "Choose files";
    static constexpr const char* TextChooseZero = "Choose value for zero";
    static constexpr const char* TextChooseValues = "Choose values to search for";
    static constexpr const char* TextFinished = "Finished";
    static constexpr const char* TextZeroTooHigh = "Raise byte level if you want a higher zero value";
    static constexpr const char* TextShortFile2 = "the comparison read its missing bytes as 0";
    static constexpr const char* TextExactTooHigh = "Raise byte level if you want to search a higher value";

    std::array<std::string, 3> FilePaths;     // 0: File 1, 1: File 2, 2: report
    std::array<InputFile, 2> InputFiles;      // 0: File 1, 1: File 2
    std::int16_t ByteSize = 1;                // 1 to 4
    std::int16_t SearchMethod = MethodZero;   // 1 to 3
    std::int16_t ZeroFile = 1;                // 1 or 2
    std::int64_t MatchCount = 0;              // matches of the running scan
    std::int64_t ZeroValue = 0;
    std::string ZeroText;
    std::array<std::optional<double>, 2> ExactValues;
    std::int64_t ScanLength = 0;              // window positions of the scan
    std::int64_t Position = 0;                // 1-based window position
    std::int64_t ProgressStep = 0;            // positions per progress tick
    std::int64_t ProgressCount = 0;           // number of the next tick
    std::int64_t Value1 = 0;
    std::int64_t Value2 = 0;

    // When false, ChooseInputFile refuses a name with no file behind it
    // instead of creating an empty file (the command-line program's choice).
    bool CreateMissingInputs = true;
    // Matches recorded by the last scan that ran (MatchCount is back to 0),
    // and whether that scan visited every position.
    std::int64_t LastMatchCount = 0;
    bool LastScanFinished = false;

    void SetSearchMethod(int method);
    void SetZeroFile(int file);

    // Records the path, closes the slot's file and opens `name` read-only.
    // Failure is silent; InputError(slot) tells why for callers that want it.
    bool ChooseInputFile(int slot, const std::string& name);
    const std::string& InputError(int slot) const { return InputFiles.at(slot).Error(); }
    void ChooseReportFile(const std::string& name);

    // The checks, then the scan. Always returns the message to show.
    Message StartCompare(ProgressSink& sink);
    // One scan at the current ByteSize. Returns the message to show instead
    // of "Finished", if any: a failure, or the warning that File 2 was
    // shorter than File 1 and its missing bytes were read as 0.
    std::optional<Message> ScanFiles(ProgressSink& sink);

    // The window of ByteSize bytes of slot 0 or 1 starting at a 1-based
    // position, as an unsigned little-endian value; bytes past the end read 0.
    std::int64_t ReadValue(int slot, std::int64_t position);

    // Per-position steps: the progress check, then the method's test on
    // Value1 and Value2, and RecordMatch on a match.
    void TestZero(ProgressSink& sink);
    void TestExact(ProgressSink& sink);
    void TestDifference(ProgressSink& sink);
    void AdvanceProgress(ProgressSink& sink);
    // Counts the match, creates the report on the first one and writes its
    // line. Inline: the scan calls it for every match.
    void RecordMatch()
    {
        if (Report.Failed()) {
            return;
        }
        if (MatchCount++ == 0 && !CreateReport()) {
            return;
        }
        Report.WriteLine(MatchCount, Position - 1, Value1, Value2);
    }

    // Value entry rules.
    static double ReadNumber(std::string_view text);
    static double EntryLimit(int byteSize);
    EntryOutcome ApplyZeroText(std::string_view text);
    void CommitZeroText(std::string_view text);
    EntryOutcome ApplyExactText(int slot, std::string_view text);
    void CommitExactText(int slot, std::string_view text);
    std::vector<PutBack> SetByteSize(int size);

    // The match tests on the current values, without the progress check.
    bool IsZeroMatch() const;
    bool IsExactMatch() const;
    bool IsDifferenceMatch() const { return Value1 != Value2; }

private:
    void ProgressCheck(ProgressSink& sink);
    bool IsInputFile(int fd) const;
    bool CreateReport();
    std::optional<Message> CheckInputs() const;
    std::optional<Message> CheckUnchanged(const std::array<std::optional<InputFile::Stamp>, 2>& before,
                                          const std::array<bool, 2>& pathNamedFile) const;
    Message Failure(const std::string& text) const { return {text, TitleError}; }

    MatchReport Report;
};

} // namespace marvek
