#pragma once

#include "decode/archive_member.h"
#include "decode/decode_options.h"
#include "decode/opened_state.h"
#include "decode/streamed_content.h"
#include "comparer/entry_outcome.h"
#include "scan/file_scan.h"
#include "scan/file_watch.h"
#include "io/range_checksums.h"
#include "io/input_file.h"
#include "io/memory_budget.h"
#include "report/match_report.h"
#include "report/report_line.h"
#include "scan/match_sink.h"
#include "text/message.h"
#include "scan/progress_sink.h"
#include "comparer/put_back.h"
#include "comparer/replace_question.h"
#include "scan/scan_settings.h"
#include "scan/search_method.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// Asks which member of a zip archive with several to compare. Returns its
// name, or nothing when the user declined.
class MemberChoice {
public:
    virtual ~MemberChoice() = default;
    virtual std::optional<std::string> ChooseMember(int slot, const std::string& path,
                                                    const std::vector<ArchiveMember>& members) = 0;
};

// Sets the per-position state of a Comparer for the tests of its steps
// (tests/support/comparer_probe.h).
class ComparerProbe;

// Everything one comparison needs between user actions: width, method, zero
// file, the typed values, the paths, the open input files and the counters of
// a running scan. Refusals, warnings and failures come back as values
// carrying the text to show; nothing is thrown to the caller.
class Comparer : private MatchSink {
public:
    // Texts shown by the comparer.
    static constexpr const char* TextChooseFiles = "Choose files";
    static constexpr const char* TextChooseZero = "Choose value for zero";
    static constexpr const char* TextChooseValues = "Choose values to search for";
    static constexpr const char* TextFinished = "Finished";
    static constexpr const char* TextZeroTooHigh = "Raise byte level if you want a higher zero value";
    static constexpr const char* TextExactTooHigh = "Raise byte level if you want to search a higher value";

    Comparer();
    // Puts in place a report that the per-position steps wrote outside a
    // scan; a scan's own report is settled when the scan ends.
    ~Comparer();
    Comparer(const Comparer&) = delete;
    Comparer& operator=(const Comparer&) = delete;

    // Status.
    // Slots 0 and 1 are File 1 and File 2, slot 2 the report.
    const std::string& FilePaths(int slot) const { return slot == 2 ? ReportPath : InputPaths.at(slot); }
    const InputFile& InputFiles(int slot) const { return Inputs.at(slot); }
    std::size_t InputCount() const { return Inputs.size(); }
    std::int16_t ByteSize() const { return Type.Width; }
    marvek::SearchMethod SearchMethod() const { return Method; }
    std::int16_t ZeroFile() const { return ZeroFileSlot; }
    std::int64_t ZeroValue() const { return Zero; }
    const std::string& ZeroText() const { return ZeroEntry; }
    const std::array<std::optional<double>, 2>& ExactValues() const { return Exact; }
    const ValueType& Values() const { return Type; }
    // Counters of the running scan: matches so far, window positions, the
    // 1-based position at hand, positions per tick and the next tick's number.
    std::int64_t MatchCount() const { return Matches; }
    std::int64_t ScanLength() const { return Windows; }
    std::int64_t Position() const { return At; }
    std::int64_t ProgressStep() const { return Step; }
    std::int64_t ProgressCount() const { return NextTick; }
    // The two values at hand, as integers (see ValueType::Whole).
    std::int64_t Value1() const { return Type.Whole(Current[0]); }
    std::int64_t Value2() const { return Type.Whole(Current[1]); }
    // Matches recorded by the last scan that ran (MatchCount is back to 0),
    // whether that scan visited every position, and how many listed
    // candidates lay past File 1's last window.
    std::int64_t LastMatchCount() const { return LastMatches; }
    bool LastScanFinished() const { return Finished; }
    std::int64_t LastSkippedCandidates() const { return Skipped; }
    const std::string& InputError(int slot) const { return Inputs.at(slot).Error(); }
    // Decoding: whether it is on, the outer format seen when a file was
    // chosen (empty for a raw file), what the last compare read it as
    // ("gzip, 8,388,608 bytes decoded", or empty when it read the file as it
    // is), and the line naming what every file was read as when anything was
    // decoded, for the front end to show after a message that is not an
    // error.
    bool Decoding() const { return DecodeOn; }
    const std::string& Format(int slot) const { return Formats.at(slot); }
    const std::string& ReadAs(int slot) const { return ReadAsText.at(slot); }
    std::string ReadAsLine() const;
    // The bytes of each file that the last scan compared: the decoded
    // content's length for a packed file; -1 before any scan.
    std::int64_t ComparedLength(int slot) const { return Compared.at(slot); }

    // Settings.
    void SetSearchMethod(marvek::SearchMethod method) { Method = method; }
    void SetZeroFile(int file);
    // When false, ChooseInputFile refuses a name with no file behind it
    // instead of creating an empty file (the command-line program's choice).
    void SetCreateMissingInputs(bool create) { CreateMissing = create; }
    // The whole type, width and kind included: the command line's floats,
    // BCD and 8-byte values, which the main window does not offer.
    void SetValueType(const ValueType& type) { Type = type; }
    void SetAlign(int align) { Align = align; }
    // Where the alignment counts from (the regions of File 1's layout);
    // none: from the files' start.
    void SetAlignPhases(AlignmentPhases phases) { Phases = std::move(phases); }
    void SetRange(std::int64_t start, std::int64_t end);
    // The offsets to test instead of every window, strictly increasing.
    void SetCandidates(std::optional<std::vector<std::int64_t>> offsets) { Candidates = std::move(offsets); }
    // A scan over several types at once: one lane a type, its rule read in
    // that type (the method's own settings then serve no window), and the
    // report with its Type column. Empty: a scan of the value type alone.
    void SetLanes(std::vector<TypeLane> lanes) { Lanes = std::move(lanes); }
    const std::vector<TypeLane>& TypeLanes() const { return Lanes; }
    // With lanes: the (offset, lane) pairs to test, strictly increasing.
    void SetTypedCandidates(std::optional<std::vector<TypedOffset>> pairs) { TypedCandidates = std::move(pairs); }
    // With lanes and no pairs: the stretches whose windows alone are tested,
    // each window wholly inside one, increasing and apart.
    void SetTypedStretches(std::optional<std::vector<OffsetStretch>> stretches) { TypedStretches = std::move(stretches); }
    // The N of "increased by N", "decreased by N" and "changed by at least
    // N", in the form of the type (MatchRule::Number).
    void SetStepAmount(MatchRule::Number amount) { Amount = amount; }
    // The value each file must hold for SearchMethod::Values, as raw bits of
    // the type; empty for any.
    void SetWantedValues(std::vector<std::optional<std::uint64_t>> values) { Wanted = std::move(values); }
    // Values set as numbers, without the entry rules, by callers that read
    // and checked them themselves.
    void SetZeroValue(std::int64_t value);
    void SetExactValue(int slot, std::optional<double> value);
    // The same as raw bits of the type, for values read in the type's own
    // text; they hold until the next SetZeroValue or SetExactValue, or an
    // entry of the slot.
    void SetZeroBits(std::uint64_t raw);
    void SetExactBits(int slot, std::uint64_t raw);
    // V of SearchMethod::Below and Above (`low`), LOW and HIGH of Between,
    // as raw bits of the type.
    void SetBounds(std::uint64_t low, std::uint64_t high);
    // How far apart two floats may be and still count as equal.
    void SetTolerance(double tolerance) { Tolerance = tolerance; }
    // Whether the relative methods compare each file with File 1 instead of
    // the file before it.
    void SetCompareWithFirst(bool first) { AgainstFirst = first; }
    // Two input files unless set; slots 2 and up are Files 3 and up.
    void SetInputCount(std::size_t count);
    // Packed save states are decoded before the comparison when this is on
    // (off unless set); the limit of decoded bytes per file, the member to
    // take from zip archives with several, where to ask for one when none is
    // set, and the hints that failures add: how to compare a file as it is,
    // and how to choose a member.
    void SetDecoding(bool on);
    void SetDecodeLimit(std::uint64_t bytes) { DecodeLimit = bytes; }
    // Where decoded content may lie in memory, all files together; null (the
    // default) for the process's budget, MemoryBudget::Shared().
    void SetMemoryBudget(MemoryBudget* budget) { Budget = budget; }
    void SetMember(std::string name) { Member = std::move(name); }
    void SetMemberChoice(MemberChoice* choice) { Chooser = choice; }
    // A third hint names how to raise the limit, for a file that exceeds it.
    void SetDecodeHints(std::string turnOff, std::string chooseMember, std::string raiseLimit = {});
    // Asked when the report would replace a file that is not a report; with
    // none set, such a file is replaced as any other.
    void SetReplaceQuestion(ReplaceQuestion* question) { Question = question; }
    // Threads that test a long scan: 0 for one a core (at most 8), 1 for
    // the caller's thread alone.
    void SetThreads(int threads) { Threads = threads; }
    // For tests: the threaded scan's windows per chunk and the fewest
    // windows for which it starts, so that small files take that path.
    void SetPoolShape(std::int64_t chunkWindows, std::int64_t minWindows)
    {
        PoolChunkWindows = chunkWindows;
        PoolMinWindows = minWindows;
    }

    // Actions.
    // Records the path, closes the slot's file and opens `name` read-only.
    // Failure is silent; InputError(slot) tells why for callers that want it.
    bool ChooseInputFile(int slot, const std::string& name);
    // The same for a state a front end has opened and decoded (or started
    // to stream) already with this comparer's decode options, so that it is
    // not read and decoded again; `sums` are what it recorded of the packed
    // file before decoding it (OpenedState::Decode). Its content serves the
    // next compare only.
    void ChooseOpenedInput(int slot, const std::string& name, OpenedState state,
                           std::unique_ptr<RangeChecksums> sums);
    void ChooseReportFile(const std::string& name) { ReportPath = name; }

    // The checks, then the scan. Always returns the message to show. The
    // report takes the place of an earlier file at its path only when the
    // scan succeeded with a match; a failure leaves that file as it was.
    Message StartCompare(ProgressSink& sink);
    // One scan at the current ByteSize. Returns the message to show instead
    // of "Finished", if any: a failure, or the warning that a file was
    // shorter than File 1 and its missing bytes were read as 0, or that the
    // report had to be written in place.
    std::optional<Message> ScanFiles(ProgressSink& sink);
    // The settings a scan of the current choices uses.
    ScanSettings Settings() const;

    // The window of ByteSize bytes of an input slot starting at a 1-based
    // position, as the value type reads it; bytes past the end read 0.
    std::int64_t ReadValue(int slot, std::int64_t position);

    // Per-position steps on the position at hand: the progress check, then
    // the method's match rule on Value1 and Value2, and RecordMatch on a
    // match.
    void TestZero(ProgressSink& sink);
    void TestExact(ProgressSink& sink);
    void TestDifference(ProgressSink& sink);
    void AdvanceProgress(ProgressSink& sink);
    // Counts the match, creates the report on the first one and writes its
    // line with Value1 and Value2.
    void RecordMatch() { RecordValues(Current); }

    // Value entry rules.
    static double ReadNumber(std::string_view text);
    static double EntryLimit(int byteSize);
    EntryOutcome ApplyZeroText(std::string_view text);
    void CommitZeroText(std::string_view text);
    EntryOutcome ApplyExactText(int slot, std::string_view text);
    void CommitExactText(int slot, std::string_view text);
    std::vector<PutBack> SetByteSize(int size);

private:
    friend class ComparerProbe;

    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override;
    void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values) override;
    bool Stopped() const override { return Report.Failed(); }
    const LineFormat* Lines() const override { return &LineText; }
    void OnLines(const MatchBatch& batch, std::size_t first, std::size_t last) override;
    bool StartReport(std::size_t fileCount);
    // The types of the lanes, in their order.
    std::vector<ValueType> LaneTypes() const;
    void RecordValues(std::span<const std::uint64_t> values);
    MatchRule RuleFor(marvek::SearchMethod method) const;
    void ProgressCheck(ProgressSink& sink);
    // The progress check, then `method`'s rule on the current values.
    void TestWith(marvek::SearchMethod method, ProgressSink& sink);
    bool IsInputFile(int fd) const;
    void ForgetInput(int slot);
    std::optional<Message> CheckInputs() const;
    std::optional<Message> DecodeInputs();
    // Starts the watch of the files and records the packed ones.
    std::optional<Message> WatchInputs();
    // Takes on the content of a slot's state opened by the front end.
    bool TakeGiven(std::size_t slot);
    // Decodes the slots' files whole, side by side; the first failure in
    // slot order is the message.
    std::optional<Message> DecodeWhole(const std::vector<std::size_t>& slots);
    // For each of `slots`, the first of them that names the same file (its
    // own slot if none does); the slots that are their own first go into
    // `distinct`.
    std::vector<std::size_t> FirstOfSameFile(const std::vector<std::size_t>& slots,
                                             std::vector<std::size_t>& distinct) const;
    // Takes the slot's decoded `state`, or the message of why it is none;
    // `name` names the file in it.
    std::optional<Message> TakeDecoded(std::size_t slot, OpenedState& state, const std::string& name);
    // Starts the slot's streamed content where its file allows.
    bool OpenStream(std::size_t slot);
    DecodeOptions WholeOptions() const;
    // One scan; `streamFailed` tells that a streamed content failed and the
    // scan was void.
    std::optional<Message> ScanOnce(ProgressSink& sink, bool& streamFailed);
    // The scan's inputs, a stream read before decoded again whole; the
    // message if that fails.
    std::optional<Message> GatherInputs(std::vector<FileScan::Input>& inputs);
    // After a sound scan: the report closed and the scan's warnings, or the
    // first failure (`failure`, the scan's own, first), the report then
    // discarded.
    std::optional<Message> SettleReport(FileScan& scan, std::optional<Message> failure);
    std::string RecognizedFormat(int slot) const;

    std::vector<std::string> InputPaths;
    std::vector<InputFile> Inputs;
    std::string ReportPath;
    ValueType Type;
    marvek::SearchMethod Method = marvek::SearchMethod::Zero;
    std::int16_t ZeroFileSlot = 1;
    std::int64_t Zero = 0;
    std::optional<std::uint64_t> ZeroBits;
    std::string ZeroEntry;
    std::array<std::optional<double>, 2> Exact;
    std::array<std::optional<std::uint64_t>, 2> ExactBits;
    MatchRule::Number Amount = MatchRule::Number::Whole(1);
    std::vector<std::optional<std::uint64_t>> Wanted;
    std::uint64_t Low = 0;
    std::uint64_t High = 0;
    double Tolerance = 0;
    bool AgainstFirst = false;
    int Align = 1;
    AlignmentPhases Phases;
    std::int64_t RangeStart = 0;
    std::int64_t RangeEnd;
    std::optional<std::vector<std::int64_t>> Candidates;
    std::vector<TypeLane> Lanes;
    std::optional<std::vector<TypedOffset>> TypedCandidates;
    std::optional<std::vector<OffsetStretch>> TypedStretches;
    int Threads = 0;
    std::int64_t PoolChunkWindows = 0;
    std::int64_t PoolMinWindows = 0;
    bool CreateMissing = true;
    bool DecodeOn = false;
    std::uint64_t DecodeLimit = DefaultDecodeLimit;
    MemoryBudget* Budget = nullptr;
    std::string Member;
    MemberChoice* Chooser = nullptr;
    std::string TurnOffHint;
    std::string ChooseMemberHint;
    std::string RaiseLimitHint;
    ReplaceQuestion* Question = nullptr;
    std::vector<std::string> Formats;
    std::vector<std::string> ReadAsText;
    std::vector<InputFile> Decoded;  // per slot: the decoded content (with its memory share), or closed
    // per slot: the state a stream the comparer started reads from (its
    // descriptor outlives the stream, which is declared after it)
    std::vector<OpenedState> StreamSources;
    std::vector<std::unique_ptr<StreamedContent>> Streams;  // per slot: the content streaming in, or null
    std::vector<bool> StreamedSlot;  // per slot: its content is streamed
    FileWatch Originals;             // the packed files, while their content is compared
    std::vector<std::unique_ptr<RangeChecksums>> OriginalSums;  // what was decoded of them
    std::vector<std::int64_t> Compared;  // per slot: the bytes the last scan compared
    struct Given {
        OpenedState State;
        std::unique_ptr<RangeChecksums> Sums;
    };
    std::vector<std::unique_ptr<Given>> Opened;  // per slot: a state the front end opened, or null

    std::int64_t Matches = 0;
    std::int64_t Windows = 0;
    std::int64_t At = 0;
    std::int64_t Step = 0;
    std::int64_t NextTick = 0;
    std::array<std::uint64_t, 2> Current{};  // raw bits of the type
    std::int64_t LastMatches = 0;
    bool Finished = false;
    std::int64_t Skipped = 0;
    MatchReport Report;
    ReportLine LineText;
};

} // namespace marvek
