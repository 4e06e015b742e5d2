/*
 * Holds the settings and input files of a comparison and runs it. StartCompare checks the settings
 * and files, has them decoded whole or opened as streams, and scans them; FileScan calls back into
 * OnMatch, OnTypedMatch or OnLines, which write the report. SettleReport then keeps the report
 * only if nothing read has failed or changed. The vectors indexed by slot belong together and are
 * resized as one, slot 0 being File 1. When a stream turns out bad at its end, the streamed files
 * are decoded whole and the scan is repeated.
 */
#include "comparer/comparer.h"

#include "text/byte_count_text.h"
#include "scan/file_scan.h"
#include "scan/step_table.h"
#include "decode/content_writer.h"
#include "decode/state_decoder.h"
#include "io/output_file.h"
#include "report/report_target.h"
#include "report/value_text.h"
#include "text/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

namespace marvek {

namespace {

// An exact value as a whole number, or nothing when no window can hold it
// (a fraction, or beyond any width).
std::optional<std::int64_t> WholeValue(const std::optional<double>& value)
{
    // Written as a negated <= so that a NaN, for which every ordered comparison is false, is
    // refused too. 2.5 fails because its floor is 2; -3.0 gives -3. The bound of 2^40 also keeps
    // the cast in range.
    if (!value || !(std::fabs(*value) <= 0x1p40) || std::floor(*value) != *value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

} // namespace

// Starts with two slots and a range open to the end. A Compared length of -1 marks a slot that no
// scan has measured yet.
Comparer::Comparer()
    : InputPaths(2), Inputs(2), RangeEnd(std::numeric_limits<std::int64_t>::max()), Formats(2), ReadAsText(2),
      Decoded(2), StreamSources(2), Streams(2), StreamedSlot(2, false), Compared(2, -1), Opened(2)
{
}

Comparer::~Comparer() { Report.Close(); }

// RuleFor takes 1 as File 1 and any other number as File 2.
void Comparer::SetZeroFile(int file) { ZeroFileSlot = static_cast<std::int16_t>(file); }

void Comparer::SetRange(std::int64_t start, std::int64_t end)
{
    RangeStart = start;
    RangeEnd = end;
}

void Comparer::SetZeroValue(std::int64_t value)
{
    Zero = value;
    // RuleFor prefers ZeroBits when it is set, so bits left from an earlier call would override
    // this value.
    ZeroBits.reset();
    // StartCompare takes an empty ZeroEntry as no value chosen, so each way of setting the zero
    // value fills it.
    ZeroEntry = std::to_string(value);
}

void Comparer::SetExactValue(int slot, std::optional<double> value)
{
    Exact.at(slot) = value;
    ExactBits.at(slot).reset();
}

void Comparer::SetZeroBits(std::uint64_t raw)
{
    ZeroBits = raw;
    // The text is made with the type as it is now, so the type has to be set before this call.
    ZeroEntry = ValueText::Text(Type, raw);
}

void Comparer::SetExactBits(int slot, std::uint64_t raw)
{
    ExactBits.at(slot) = raw;
    // A placeholder: StartCompare asks only whether Exact holds something, and RuleFor reads
    // ExactBits first, so this 0 is not compared.
    Exact.at(slot) = 0;
}

// Raw bits of the current type. Below and Above both take their bound from `low`; `high` counts
// for Between alone.
void Comparer::SetBounds(std::uint64_t low, std::uint64_t high)
{
    Low = low;
    High = high;
}

void Comparer::SetInputCount(std::size_t count)
{
    // Two is the least, because the exact test and the match callbacks use the first two slots
    // without asking how many there are.
    count = std::max<std::size_t>(count, 2);
    InputPaths.resize(count);
    Inputs.resize(count);
    Formats.resize(count);
    ReadAsText.resize(count);
    Decoded.resize(count);
    Streams.resize(count);
    StreamSources.resize(count);
    StreamedSlot.resize(count, false);
    Compared.resize(count, -1);
    Opened.resize(count);
}

// Drops all that was derived from the slot's file. The path and the format name are left, since
// both callers set them afterwards.
void Comparer::ForgetInput(int slot)
{
    Inputs.at(slot).Close();
    Decoded.at(slot).Close();
    Streams.at(slot).reset();
    StreamSources.at(slot) = OpenedState();
    StreamedSlot.at(slot) = false;
    ReadAsText.at(slot).clear();
    Opened.at(slot).reset();
}

bool Comparer::ChooseInputFile(int slot, const std::string& name)
{
    ForgetInput(slot);
    // The path is kept even when opening fails, so that CheckInputs can name the file in its
    // message.
    InputPaths.at(slot) = name;
    const bool opened = Inputs.at(slot).Open(name, CreateMissing);
    // This needs the file open, as the format is recognized through its descriptor.
    Formats.at(slot) = RecognizedFormat(slot);
    return opened;
}

void Comparer::ChooseOpenedInput(int slot, const std::string& name, OpenedState state,
                                 std::unique_ptr<RangeChecksums> sums)
{
    ForgetInput(slot);
    InputPaths.at(slot) = name;
    // The file moves into Inputs, where the checks expect it; the rest of the state, with its
    // content or stream, waits in Opened for TakeGiven.
    Inputs.at(slot) = std::move(state.File());
    Formats.at(slot) = DecodeOn ? state.Format() : std::string();
    Opened.at(slot) = std::make_unique<Given>(Given{std::move(state), std::move(sums)});
}

// Hands the slot what the front end already decoded, so that it is not decoded twice. False means
// that nothing was given, and DecodeInputs then opens the file itself.
bool Comparer::TakeGiven(std::size_t slot)
{
    if (!Opened[slot]) {
        return false;
    }
    Given given = std::move(*Opened[slot]);
    // Given content serves one comparison. The next StartCompare finds the slot empty here and
    // decodes the file again.
    Opened[slot].reset();
    OpenedState& state = given.State;
    const OpenedState::Kind kind = state.GetKind();
    if (kind == OpenedState::Kind::Decoded || kind == OpenedState::Kind::Streamed) {
        ReadAsText[slot] = state.ReadAs() + ", " + GroupedCount(state.Size()) + " bytes decoded";
    }
    if (kind == OpenedState::Kind::Decoded) {
        Decoded[slot] = std::move(state.Content());
    } else if (kind == OpenedState::Kind::Streamed) {
        Streams[slot] = std::move(state.Stream());
        StreamedSlot[slot] = true;
    }
    return true;
}

std::string Comparer::RecognizedFormat(int slot) const
{
    const InputFile& file = Inputs.at(slot);
    // An empty name stands for no known format, decoding turned off or a file not open;
    // WatchInputs skips the early checksum for such a slot.
    return DecodeOn && file.IsOpen() ? StateDecoder::RecognizeFormat(file.Descriptor()) : std::string();
}

void Comparer::SetDecoding(bool on)
{
    DecodeOn = on;
    // The format names depend on DecodeOn, so they are worked out again for the files already
    // chosen.
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        Formats[slot] = RecognizedFormat(static_cast<int>(slot));
    }
}

void Comparer::SetDecodeHints(std::string turnOff, std::string chooseMember, std::string raiseLimit)
{
    TurnOffHint = std::move(turnOff);
    ChooseMemberHint = std::move(chooseMember);
    RaiseLimitHint = std::move(raiseLimit);
}

std::string Comparer::ReadAsLine() const
{
    // With nothing decoded there is no line at all; with at least one file decoded, the raw ones
    // are listed too, as "as it is".
    if (std::all_of(ReadAsText.begin(), ReadAsText.end(), [](const std::string& t) { return t.empty(); })) {
        return {};
    }
    std::string line;
    for (std::size_t slot = 0; slot < ReadAsText.size(); ++slot) {
        line += (slot == 0 ? "File " : "; File ") + std::to_string(slot + 1) + ": ";
        line += ReadAsText[slot].empty() ? "as it is" : ReadAsText[slot];
    }
    return line;
}

std::optional<Message> Comparer::DecodeInputs()
{
    // Results of an earlier run go first, also when decoding is now off; otherwise GatherInputs
    // would still prefer the old decoded content to the file.
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        Decoded[slot].Close();
        ReadAsText[slot].clear();
        Streams[slot].reset();
        StreamedSlot[slot] = false;
    }
    if (!DecodeOn) {
        return std::nullopt;
    }
    // Has to come before TakeGiven, which empties Opened: the watch takes the stamp and checksums
    // from there. It also comes before any decoding here, so that a change during decoding is
    // noticed.
    if (auto failure = WatchInputs()) {
        return failure;
    }

    // A state the front end opened keeps the content it decoded; a file
    // whose content streams is decoded while the scan reads it; the others
    // are decoded whole now.
    std::vector<std::size_t> whole;
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        if (TakeGiven(slot)) {
            continue;
        }
        if (OpenStream(slot)) {
            StreamedSlot[slot] = true;
        } else {
            whole.push_back(slot);
        }
    }
    std::optional<Message> failure = DecodeWhole(whole);
    // Some slots were streamed or given, and an earlier one of those might fail as well. Decoding
    // all of them whole, in slot order, makes the message name the first.
    if (failure && whole.size() < Inputs.size()) {
        // A failure is told for the first file that fails, streamed or not.
        std::vector<std::size_t> all;
        for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
            Streams[slot].reset();
            if (StreamedSlot[slot]) {
                StreamedSlot[slot] = false;
                ReadAsText[slot].clear();
            }
            all.push_back(slot);
        }
        failure = DecodeWhole(all);
    }
    return failure;
}

std::optional<Message> Comparer::WatchInputs()
{
    // The files as they are now are what gets decoded; another program that
    // writes one meanwhile is noticed as for a raw file. The packed ones
    // are read whole once more for a checksum, so that a change with the
    // modification time put back is noticed too (raw files are the scan's
    // to watch, with what it reads). A state the front end opened was
    // stamped and recorded when it was opened, before it was decoded.
    std::vector<FileWatch::Watched> watched;
    std::vector<bool> recorded(Inputs.size(), false);
    OriginalSums.clear();
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        const bool given = Opened[slot] && Opened[slot]->Sums;
        recorded[slot] = given;
        // The checksums are held by pointer, so the raw pointers given to the watch stay valid
        // while this vector grows.
        OriginalSums.push_back(given ? std::move(Opened[slot]->Sums) : std::make_unique<RangeChecksums>());
        watched.push_back({&Inputs[slot], InputPaths[slot], OriginalSums.back().get(),
                           given ? Opened[slot]->State.Stamp() : std::nullopt});
    }
    // The watch starts before the files are read for their checksums, so that a change during that
    // reading falls within it.
    Originals.Start(std::move(watched));
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        // Left out are files whose checksums came with them and files of no recognized format,
        // which the scan reads raw.
        if (recorded[slot] || Formats[slot].empty()) {
            continue;
        }
        // errno has to be read at once, before another call can change it.
        if (!OriginalSums[slot]->AddWholeFile(Inputs[slot].Descriptor())) {
            return Message::Error(FileScan::CannotRead(slot, InputPaths[slot], SystemReason(errno)));
        }
    }
    return std::nullopt;
}

// Streaming and whole decoding share these options, so a file that falls back from one to the
// other is read under the same limit, member and budget.
DecodeOptions Comparer::WholeOptions() const
{
    DecodeOptions options;
    options.Limit = DecodeLimit;
    options.Member = Member;
    options.Budget = Budget;
    return options;
}

// Tries to decode the file while it is scanned. False leaves the slot without a stream, and the
// caller decodes it whole. StreamedSlot is the caller's to set.
bool Comparer::OpenStream(std::size_t slot)
{
    Streams[slot].reset();
    // A reference into StreamSources, so that the opened state is kept as long as the slot's
    // stream is in use.
    OpenedState& state = StreamSources[slot];
    if (!state.OpenSameAs(Inputs[slot]) || !state.StartStream(WholeOptions())) {
        state = OpenedState();
        return false;
    }
    ReadAsText[slot] = state.ReadAs() + ", " + GroupedCount(state.Size()) + " bytes decoded";
    Streams[slot] = std::move(state.Stream());
    return true;
}

std::optional<Message> Comparer::DecodeWhole(const std::vector<std::size_t>& slots)
{
    // A copy that changes: a member chosen below stays in force for the later files of this call,
    // while the Member setting itself is left alone.
    DecodeOptions options = WholeOptions();
    // A file listed twice is decoded once: its later slots take the first
    // slot's content.
    std::vector<std::size_t> distinct;
    const std::vector<std::size_t> first = FirstOfSameFile(slots, distinct);
    std::vector<OpenedState> states(Inputs.size());
    // `options` is captured by reference, so a second call after a member was chosen decodes with
    // the new choice.
    auto decodeAll = [&](const std::vector<std::size_t>& which) {
        // One thread a file: the decoders run side by side. A thread that
        // cannot be started leaves its file to this one.
        std::vector<std::thread> workers;
        for (const std::size_t slot : which) {
            // Each worker writes to its own element of `states` and only reads `options`, so no
            // lock is needed. That holds as long as `which` lists no slot twice.
            const auto decode = [&, slot] {
                if (states[slot].OpenSameAs(Inputs[slot])) {
                    states[slot].Decode(options);
                }
            };
            try {
                // std::thread throws when the system has no thread to give; the file is then
                // decoded right here, before the loop goes on.
                workers.emplace_back(decode);
            } catch (const std::exception&) {
                decode();
            }
        }
        for (auto& worker : workers) {
            // Joined before anyone reads `states`; besides, destroying a thread that is still
            // joinable would end the program.
            worker.join();
        }
    };
    decodeAll(distinct);

    for (const std::size_t slot : slots) {
        const std::string name = "File " + std::to_string(slot + 1) + " \"" + InputPaths[slot] + "\"";
        if (const std::size_t earlier = first[slot]; earlier != slot) {
            // The earlier slot comes first in `slots`, so its content is already in place. If it
            // was not decoded, this slot stays raw as well.
            if (Decoded[earlier].IsOpen() && !Decoded[slot].AdoptSameAs(Decoded[earlier])) {
                return Message::Error("Cannot decode " + name + ": " + Decoded[slot].Error());
            }
            ReadAsText[slot] = ReadAsText[earlier];
            continue;
        }
        OpenedState& state = states[slot];
        // Without a chooser and without a member name there is nothing to try, and TakeDecoded
        // reports the open choice as an error.
        if (state.GetKind() == OpenedState::Kind::ChooseMember && (Chooser != nullptr || !options.Member.empty())) {
            // A name chosen for an earlier file serves this one too when it
            // holds a member of that name; otherwise the user is asked.
            const auto members = state.Outcome().Members();
            // With "a.sav" chosen for File 1, File 2 is decoded with it unasked if its archive
            // also has a member "a.sav".
            const bool known = std::any_of(members.begin(), members.end(),
                                           [&](const ArchiveMember& m) { return m.Name == options.Member; });
            if (!known) {
                const auto chosen =
                    Chooser != nullptr ? Chooser->ChooseMember(static_cast<int>(slot), InputPaths[slot], members)
                                       : std::nullopt;
                if (!chosen) {
                    return Message::Error("No member of the zip archive " + name + " was chosen; nothing was compared");
                }
                options.Member = *chosen;
            }
            // Decoded again for this slot alone, now with a member the archive holds; `state`
            // refers to the same element and sees the new result.
            decodeAll({slot});
        }
        if (auto failure = TakeDecoded(slot, state, name)) {
            return failure;
        }
    }
    return std::nullopt;
}

// Gives for each listed slot the first listed slot with the same file, and collects those first
// ones in `distinct`. With File 3 the same file as File 1 and slots 0, 1, 2, the result is 0, 1, 0
// and `distinct` is 0, 1.
std::vector<std::size_t> Comparer::FirstOfSameFile(const std::vector<std::size_t>& slots,
                                                   std::vector<std::size_t>& distinct) const
{
    // Indexed by slot and not by position in `slots`, hence as long as Inputs; entries of slots
    // not listed stay 0 and mean nothing.
    std::vector<std::size_t> first(Inputs.size());
    for (std::size_t at = 0; at < slots.size(); ++at) {
        const std::size_t slot = slots[at];
        first[slot] = slot;
        // Stops at the first hit, so that all copies point at one slot and not at one another.
        for (std::size_t earlier = 0; earlier < at && first[slot] == slot; ++earlier) {
            if (Inputs[slots[earlier]].IsSameFileAsDescriptor(Inputs[slot].Descriptor())) {
                first[slot] = slots[earlier];
            }
        }
        if (first[slot] == slot) {
            distinct.push_back(slot);
        }
    }
    return first;
}

// Moves a finished state into the slot, or turns its failure into the message for the user. A raw
// file changes nothing: GatherInputs then reads the input itself.
std::optional<Message> Comparer::TakeDecoded(std::size_t slot, OpenedState& state, const std::string& name)
{
    const DecodeOutcome& outcome = state.Outcome();
    switch (state.GetKind()) {
    case OpenedState::Kind::Closed:
        return Message::Error("Cannot decode " + name + ": " + state.Error());
    case OpenedState::Kind::Raw:
    case OpenedState::Kind::Streamed: break;
    case OpenedState::Kind::Decoded:
        ReadAsText[slot] = state.ReadAs() + ", " + GroupedCount(state.Size()) + " bytes decoded";
        Decoded[slot] = std::move(state.Content());
        break;
    case OpenedState::Kind::ChooseMember:
        return Message::Error("Cannot decode " + name + ": " + outcome.ChoiceReason() +
                              (ChooseMemberHint.empty() ? "" : "; " + ChooseMemberHint));
    case OpenedState::Kind::Failed: {
        // Past the limit, raising it is a way out too.
        std::string hints = TurnOffHint;
        // The limit is recognized by its wording inside the reason, so the decoders' message and
        // ContentWriter::LimitReason have to keep the same text for the same limit.
        const bool overLimit = outcome.Reason().find(ContentWriter::LimitReason(DecodeLimit)) != std::string::npos;
        if (overLimit && !RaiseLimitHint.empty()) {
            hints = RaiseLimitHint + (hints.empty() ? "" : ", " + hints);
        }
        return Message::Error("Cannot decode " + name + ": " + outcome.Reason() +
                              (hints.empty() ? "" : "; " + hints));
    }
    }
    return std::nullopt;
}

// The checks run from cheap to costly: settings, then files, then decoding. The question about
// replacing a file comes last, so the user is not asked about a run that would fail anyway.
Message Comparer::StartCompare(ProgressSink& sink)
{
    const bool pathMissing = ReportPath.empty() ||
                             std::any_of(InputPaths.begin(), InputPaths.end(), [](const auto& p) { return p.empty(); });
    if (pathMissing) {
        return Message::Error(TextChooseFiles);
    }
    if (Method == SearchMethod::Zero && ZeroEntry.empty()) {
        return Message::Error(TextChooseZero);
    }
    if ((Method == SearchMethod::Exact && (!Exact[0] || !Exact[1])) ||
        (Method == SearchMethod::Values && Wanted.empty())) {
        return Message::Error(TextChooseValues);
    }
    if (auto refusal = CheckInputs()) {
        return *refusal;
    }
    if (auto failure = DecodeInputs()) {
        return *failure;
    }
    // The last check: a file that is not a report is replaced only when the
    // front end says so.
    if (Question != nullptr && !MayReplaceWithoutAsking(ReportPath)) {
        if (auto refusal = Question->ConfirmReplace(ReportPath)) {
            return *refusal;
        }
    }
    // Begun after the last refusal, so a run that is turned down shows no progress.
    sink.BeginProgress();
    // Ticks count from 1, tick k standing at position Step * k.
    NextTick = 1;
    std::optional<Message> notice = ScanFiles(sink);
    return notice ? *notice : Message::Confirmation(TextFinished);
}

std::optional<Message> Comparer::CheckInputs() const
{
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        const InputFile& file = Inputs[slot];
        if (!file.IsOpen()) {
            // An unopened file without an error text gets a plain reason, so the message does not
            // end in nothing.
            const std::string reason = file.Error().empty() ? "the file is not open" : file.Error();
            return Message::Error(FileScan::CannotRead(slot, InputPaths[slot], reason));
        }
    }
    // Writing the report over an input file would destroy a save state.
    // (Standard output is looked at when the report is created.)
    for (std::size_t slot = 0; slot < Inputs.size() && ReportPath != OutputFile::StandardOutput; ++slot) {
        if (Inputs[slot].IsSameFileAs(ReportPath)) {
            return Message::Error("The output file \"" + ReportPath + "\" is File " + std::to_string(slot + 1) +
                                  " itself; choose another output file");
        }
    }
    return std::nullopt;
}

// Passed to the report as a check on the descriptor it is about to write to. That catches an input
// file reached as standard output, which CheckInputs leaves out.
bool Comparer::IsInputFile(int fd) const
{
    return std::any_of(Inputs.begin(), Inputs.end(), [fd](const InputFile& f) { return f.IsSameFileAsDescriptor(fd); });
}

// Builds the test a window has to pass from the settings of the method. A value that the type
// cannot hold turns the whole rule into Never, so the scan runs without a match instead of being
// refused.
MatchRule Comparer::RuleFor(marvek::SearchMethod method) const
{
    using T = MatchRule::Test;
    // A value of the type; nothing for one no window can hold.
    const auto value = [this](std::uint64_t raw) -> std::optional<MatchRule::Number> {
        // Bits above the type's width cannot occur in a window, and a value that is not comparable
        // has no use in a test.
        if ((raw & ~Type.Mask()) != 0 || !Type.Comparable(raw)) {
            return std::nullopt;
        }
        return MatchRule::Number::Of(Type, raw);
    };
    const auto whole = [&](std::optional<std::int64_t> number) -> std::optional<MatchRule::Number> {
        // Numbers given as such go to integer types only. 300 with a one-byte type gives nothing
        // here, and so Never.
        if (!number || !Type.IsInteger() || !Type.Holds(*number)) {
            return std::nullopt;
        }
        return value(Type.RawOf(*number));
    };
    MatchRule rule;
    switch (method) {
    case SearchMethod::Zero: {
        // Raw bits win over the plain number, as they can express values of types that are not
        // integers.
        const auto zero = ZeroBits ? value(*ZeroBits) : whole(Zero);
        if (!zero) {
            return MatchRule::Never();
        }
        rule = MatchRule(ZeroFileSlot == 1 ? T::ZeroInFile1 : T::ZeroInFile2, *zero);
        break;
    }
    case SearchMethod::Exact: {
        std::vector<std::optional<MatchRule::Number>> wanted;
        for (std::size_t slot = 0; slot < 2; ++slot) {
            wanted.push_back(ExactBits[slot] ? value(*ExactBits[slot]) : whole(WholeValue(Exact[slot])));
            // One value that cannot occur is enough to rule out a match, so the other is not
            // looked at.
            if (!wanted.back()) {
                return MatchRule::Never();
            }
        }
        rule = MatchRule(T::Values, std::move(wanted));
        break;
    }
    case SearchMethod::Values: {
        std::vector<std::optional<MatchRule::Number>> wanted;
        for (const auto& raw : Wanted) {
            // An entry is added even when no value is wanted for that file, so that positions in
            // the list keep matching the slots.
            wanted.emplace_back();
            if (raw) {
                wanted.back() = value(*raw);
                if (!wanted.back()) {
                    return MatchRule::Never();
                }
            }
        }
        rule = MatchRule(T::Values, std::move(wanted));
        break;
    }
    case SearchMethod::Below:
    case SearchMethod::Above:
    case SearchMethod::Between: {
        const auto low = value(Low);
        const auto high = value(High);
        // An unusable High matters to Between alone; Below and Above go on without it.
        if (!low || (method == SearchMethod::Between && !high)) {
            return MatchRule::Never();
        }
        rule = MatchRule(method == SearchMethod::Below ? T::Below : method == SearchMethod::Above ? T::Above : T::Between,
                         *low);
        rule.Upper = high.value_or(MatchRule::Number());
        break;
    }
    default: {
        // A relation between each file and the one it is compared with,
        // with an amount or none.
        const StepRow& step = StepOf(method);
        rule = step.Takes == StepOperand::Amount ? MatchRule(step.Test, Amount) : MatchRule(step.Test);
        break;
    }
    }
    // Integers are compared exactly, whatever tolerance is set.
    rule.Tolerance = Type.IsFloat() ? Tolerance : 0;
    // Kept only for methods that compare files with one another; for the others there is no
    // reference file to choose.
    rule.AgainstFirst = AgainstFirst && NamesOf(method).Relative;
    return rule;
}

// The candidate sets are passed as pointers into this object, so they must stay unchanged while a
// scan uses these settings.
ScanSettings Comparer::Settings() const
{
    ScanSettings settings;
    settings.Type = Type;
    // A value that no window of the type can hold matches nowhere; the scan
    // then reads the files only for their checks.
    settings.Rule = RuleFor(Method);
    settings.Align = Align;
    settings.Phases = Phases;
    settings.RangeStart = RangeStart;
    settings.RangeEnd = RangeEnd;
    settings.Candidates = Candidates ? &*Candidates : nullptr;
    settings.Lanes = Lanes;
    // Typed sets apply only to a scan with lanes. If both are present the candidates win and the
    // stretches are left out.
    settings.TypedCandidates = !Lanes.empty() && TypedCandidates ? &*TypedCandidates : nullptr;
    settings.TypedStretches =
        !Lanes.empty() && !TypedCandidates && TypedStretches ? &*TypedStretches : nullptr;
    settings.Threads = Threads;
    settings.PoolChunkWindows = PoolChunkWindows;
    settings.PoolMinWindows = PoolMinWindows;
    return settings;
}

std::optional<Message> Comparer::ScanFiles(ProgressSink& sink)
{
    // A scan whose streamed content fails runs again on the files decoded
    // whole; the ticks it already showed are not shown twice.
    struct Once : ProgressSink {
        ProgressSink& Outer;
        std::int64_t Shown = 0;
        explicit Once(ProgressSink& outer) : Outer(outer) {}
        void BeginProgress() override { Outer.BeginProgress(); }
        void Tick(std::int64_t k) override
        {
            // If the first scan showed ticks up to 40 and is then repeated, ticks 1 to 40 of the
            // repeat are swallowed and 41 is the next one shown.
            if (k > Shown) {
                Shown = k;
                Outer.Tick(k);
            }
        }
    } once(sink);
    const std::int64_t firstTick = NextTick;
    // Runs at most twice: after a failed stream no slot is marked as streamed any more, so the
    // second scan has no stream to fail.
    for (;;) {
        bool streamFailed = false;
        std::optional<Message> outcome = ScanOnce(once, streamFailed);
        if (!streamFailed) {
            return outcome;
        }
        std::vector<std::size_t> slots;
        for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
            Streams[slot].reset();
            if (StreamedSlot[slot]) {
                StreamedSlot[slot] = false;
                ReadAsText[slot].clear();
                slots.push_back(slot);
            }
        }
        if (auto failure = DecodeWhole(slots)) {
            return failure;
        }
        // The repeat counts its ticks from the same start, since FileScan is given NextTick and
        // the positions begin anew.
        NextTick = firstTick;
    }
}

// One scan from gathering inputs to settling the report. With `streamFailed` set, the returned
// value says nothing and the caller has to scan again.
std::optional<Message> Comparer::ScanOnce(ProgressSink& sink, bool& streamFailed)
{
    Report.Reset();
    Finished = false;
    const ScanSettings settings = Settings();
    std::vector<FileScan::Input> inputs;
    if (auto failure = GatherInputs(inputs)) {
        return failure;
    }
    FileScan scan(settings, std::move(inputs));
    LineText = Lanes.empty() ? ReportLine(Type) : ReportLine(LaneTypes());

    // The scan's ticks go through AdvanceProgress, with the schedule the scan
    // worked out and the position at hand set to the tick's position first.
    struct Ticks : ProgressSink {
        Comparer& Owner;
        ProgressSink& Outer;
        const FileScan& Scan;
        Ticks(Comparer& owner, ProgressSink& outer, const FileScan& scan) : Owner(owner), Outer(outer), Scan(scan) {}
        void BeginProgress() override {}
        void Tick(std::int64_t k) override
        {
            // Refreshed at each tick, because these members are read while the scan is still
            // running. With a step of 1000, tick 3 sets the position to 3000, and AdvanceProgress
            // then moves NextTick to 4.
            Owner.Windows = Scan.ScanLength();
            Owner.Step = Scan.ProgressStep();
            Owner.At = Owner.Step * k;
            Owner.NextTick = k;
            Owner.AdvanceProgress(Outer);
        }
    } ticks(*this, sink, scan);
    std::optional<Message> failure = scan.Run(ticks, *this, NextTick);
    Windows = scan.ScanLength();
    Step = scan.ProgressStep();
    // The last tick may lie short of the end, so the position is moved there. Without any window
    // it keeps its value.
    if (Windows >= 1) {
        At = Windows;
    }
    Skipped = scan.SkippedCandidates();
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        // Lengths are taken before the streams are dropped below; afterwards only the packed
        // file's own length would be left.
        Compared[slot] = Streams[slot] ? Streams[slot]->Length()
                                       : (Decoded[slot].IsOpen() ? Decoded[slot] : Inputs[slot]).Length();
    }
    // Every streamed content is decoded to its end and checked, as a file
    // decoded whole is before the scan; one that fails makes the scan void.
    for (auto& stream : Streams) {
        if (stream) {
            // Finish stands on the left of || so that it runs for each stream, even after an
            // earlier one has failed.
            streamFailed = stream->Finish().has_value() || streamFailed;
            stream.reset();
        }
    }
    if (streamFailed) {
        // Matches found in content that proved bad are thrown away. The count goes back to 0, as
        // StartReport creates the report when it finds 0.
        Report.Discard();
        Matches = 0;
        return std::nullopt;
    }

    // The callbacks have counted in Matches; the total is kept in LastMatches and the counter
    // cleared for the next scan.
    failure = SettleReport(scan, std::move(failure));
    LastMatches = Matches;
    Matches = 0;
    return failure;
}

std::optional<Message> Comparer::GatherInputs(std::vector<FileScan::Input>& inputs)
{
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        // A stream is read once: a second scan decodes the file again.
        if (StreamedSlot[slot] && !Streams[slot] && !OpenStream(slot)) {
            // The stream was used up by an earlier scan and could not be opened again, so this
            // slot is decoded whole from now on.
            StreamedSlot[slot] = false;
            if (auto failure = DecodeWhole({slot})) {
                return failure;
            }
        }
        if (Streams[slot]) {
            // The scan borrows the stream; Streams keeps owning it and ScanOnce finishes it after
            // the run.
            inputs.push_back({&Inputs[slot], InputPaths[slot], Streams[slot].get()});
            continue;
        }
        InputFile& content = Decoded[slot].IsOpen() ? Decoded[slot] : Inputs[slot];
        inputs.push_back({&content, InputPaths[slot]});
    }
    return std::nullopt;
}

std::optional<Message> Comparer::SettleReport(FileScan& scan, std::optional<Message> failure)
{
    // The report replaces an earlier file only when everything read was
    // sound; otherwise that file stays as it was.
    if (!failure && Report.Failed()) {
        // A report that could not be written is told before the check for changed files, which is
        // then not made.
        failure = Message::Error(Report.Error());
    }
    if (!failure) {
        failure = scan.CheckUnchanged();
    }
    // The flags are asked and not the streams, which ScanOnce has already dropped. The scan
    // watched the content it read; the packed originals behind it need this check of their own.
    const bool decoded = std::any_of(Decoded.begin(), Decoded.end(), [](const InputFile& f) { return f.IsOpen(); }) ||
                         std::any_of(StreamedSlot.begin(), StreamedSlot.end(), [](bool s) { return s; });
    if (!failure && decoded) {
        failure = Originals.Check();
    }
    if (failure) {
        Report.Discard();
    } else if (!Report.Close()) {
        // Closing can fail too, and then the run has not finished, although the scan itself was
        // sound.
        failure = Message::Error(Report.Error());
    }
    if (!failure) {
        Finished = true;
        // From here on `failure` carries warnings: the report has been written and Finished stays
        // true.
        failure = scan.Warnings();
        if (Windows < 1) {
            // No window of File 1: nothing was compared, which a run that
            // just finds no match must not hide.
            const std::int64_t length = Compared[0];
            const std::string file1 = "File 1 \"" + InputPaths[0] + "\"";
            // A File 1 of 3 bytes with a four-byte type gets "holds only 3 bytes, fewer than one
            // value of 4 bytes". This takes the place of the scan's own warnings.
            failure = Message::Warning(
                length == 0 ? file1 + " holds no bytes; nothing was compared"
                            : file1 + " holds only " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
                                  ", fewer than one value of " + std::to_string(Type.Width) +
                                  " bytes; nothing was compared");
        }
        if (!Report.Warning().empty()) {
            // The report's warning is added after lines already there, so that neither hides the
            // other.
            std::vector<Message::Line> lines = failure ? failure->Said() : std::vector<Message::Line>{};
            lines.push_back({Report.Warning()});
            failure = Message::Warning(std::move(lines));
        }
    }
    return failure;
}

void Comparer::OnMatch(std::int64_t offset, std::span<const std::uint64_t> values)
{
    // Positions here count from 1 while offsets count from 0, so RecordValues writes At - 1.
    At = offset + 1;
    Current = {values[0], values[1]};
    RecordValues(values);
}

void Comparer::OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values)
{
    At = offset + 1;
    Current = {values[0], values[1]};
    // After a failed write the matches are no longer counted or written; SettleReport tells the
    // error at the end.
    if (Report.Failed()) {
        return;
    }
    if (StartReport(values.size())) {
        Report.WriteTypedLine(Matches, offset, lane, values);
    }
}

std::vector<ValueType> Comparer::LaneTypes() const
{
    std::vector<ValueType> types;
    for (const TypeLane& lane : Lanes) {
        types.push_back(lane.Type);
    }
    return types;
}

void Comparer::OnLines(const MatchBatch& batch, std::size_t first, std::size_t last)
{
    // The lines are numbered from 1 by the scan, as Matches counts them.
    if (first == last || Report.Failed() || !StartReport(Inputs.size())) {
        return;
    }
    // StartReport has counted one line already. For a batch from 0 to 5 it adds 1 and this adds 4,
    // which makes 5.
    Matches += static_cast<std::int64_t>(last - first) - 1;
    At = batch.Offset(last - 1) + 1;
    Report.WriteLines(batch.Lines(first, last));
}

// Counts the match as well as opening the report, so it has to be called once for each match
// written. False means that the report could not be created. A scan without matches does not come
// here.
bool Comparer::StartReport(std::size_t fileCount)
{
    // The report is created on the first match.
    return Matches++ != 0 ||
           Report.Create(ReportPath, [this](int fd) { return IsInputFile(fd); }, fileCount, Type, LaneTypes());
}

void Comparer::RecordValues(std::span<const std::uint64_t> values)
{
    if (Report.Failed()) {
        return;
    }
    if (StartReport(values.size())) {
        Report.WriteLine(Matches, At - 1, values);
    }
}

std::int64_t Comparer::ReadValue(int slot, std::int64_t position)
{
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // `position` counts from 1. The bytes come from the input file itself, not from decoded
    // content.
    Inputs.at(slot).ReadAt(position - 1, bytes, static_cast<std::size_t>(Type.Width));
    return Type.Whole(Type.Read(bytes));
}

void Comparer::ProgressCheck(ProgressSink& sink)
{
    if (At == Step * NextTick) {
        AdvanceProgress(sink);
    }
}

// Tests the values now in Current, after showing a tick that is due at this position. The rule is
// built anew on each call, so changed settings take effect at once.
void Comparer::TestWith(marvek::SearchMethod method, ProgressSink& sink)
{
    ProgressCheck(sink);
    if (RuleFor(method).Matches(Type, Current)) {
        RecordMatch();
    }
}

void Comparer::TestZero(ProgressSink& sink) { TestWith(SearchMethod::Zero, sink); }

void Comparer::TestExact(ProgressSink& sink) { TestWith(SearchMethod::Exact, sink); }

void Comparer::TestDifference(ProgressSink& sink) { TestWith(SearchMethod::Difference, sink); }

void Comparer::AdvanceProgress(ProgressSink& sink)
{
    sink.Tick(NextTick);
    ++NextTick;
}

double Comparer::ReadNumber(std::string_view text) { return ReadLeadingNumber(text); }

// 2 to the power of the bits: 256 for one byte, 65536 for two. A double holds these powers
// exactly, also for eight bytes, where a 64-bit integer would overflow.
double Comparer::EntryLimit(int byteSize) { return std::ldexp(1.0, 8 * byteSize); }

EntryOutcome Comparer::ApplyZeroText(std::string_view text)
{
    if (ReadNumber(text) > EntryLimit(Type.Width)) {
        // Nothing has been changed at this point, so the text handed back is that of the value
        // still in force.
        return EntryOutcome::Refuse(Message::Warning(TextZeroTooHigh), std::to_string(Zero));
    }
    CommitZeroText(text);
    return EntryOutcome::Accept();
}

void Comparer::CommitZeroText(std::string_view text)
{
    ZeroBits.reset();
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    Zero = RoundHalfEven(ReadNumber(text));
    ZeroEntry = std::string(text);
}

EntryOutcome Comparer::ApplyExactText(int slot, std::string_view text)
{
    if (ReadNumber(text) > EntryLimit(Type.Width)) {
        const auto& previous = Exact.at(slot);
        return EntryOutcome::Refuse(Message::Warning(TextExactTooHigh),
                                    previous ? ShortestDecimal(*previous) : std::string());
    }
    CommitExactText(slot, text);
    return EntryOutcome::Accept();
}

void Comparer::CommitExactText(int slot, std::string_view text)
{
    // A fraction is kept as typed. WholeValue turns it down later, so that such a value matches
    // nowhere and is not rounded to a neighbour.
    Exact.at(slot) = ReadNumber(text);
    ExactBits.at(slot).reset();
}

// Changes the width and lowers exact values that lie above its limit. The returned list names the
// slots changed with their new text, so that the caller can update its fields; an empty list means
// that nothing was lowered.
std::vector<PutBack> Comparer::SetByteSize(int size)
{
    Type.Width = static_cast<std::int16_t>(size);
    const double limit = EntryLimit(size);
    std::vector<PutBack> changed;
    for (int slot = 0; slot < 2; ++slot) {
        auto& value = Exact[static_cast<std::size_t>(slot)];
        if (value && *value > limit) {
            value = limit;
            changed.push_back({slot, ShortestDecimal(limit)});
        }
    }
    return changed;
}

} // namespace marvek
