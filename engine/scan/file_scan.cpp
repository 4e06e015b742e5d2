#include "scan/file_scan.h"

#include "io/posix_io.h"

#include "scan/digested_sink.h"
#include "scan/scan_kernel.h"
#include "scan/scan_pipeline.h"
#include "scan/tick_spread.h"

#include <algorithm>
#include <cstring>

namespace marvek {

namespace {

std::string FileName(std::size_t slot) { return "File " + std::to_string(slot + 1); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Listed offsets closer than this share one read of the bytes between them.
constexpr std::int64_t CandidateGap = 16 * 1024;

} // namespace

FileScan::FileScan(const ScanSettings& settings, std::vector<Input> inputs)
    : Settings(settings), Inputs(std::move(inputs))
{
}

std::string FileScan::CannotRead(std::size_t slot, const std::string& path, const std::string& reason)
{
    return "Cannot read " + FileName(slot) + " " + Quoted(path) + ": " + reason;
}

bool FileScan::CancelRequested() const
{
    return Settings.Cancel != nullptr && Settings.Cancel->load(std::memory_order_relaxed);
}

std::optional<Message> FileScan::Run(ProgressSink& progress, MatchSink& matches, std::int64_t firstTick)
{
    NextTick = firstTick;
    Skipped = 0;
    WasCancelled = false;
    Digest.Clear();
    // Stamps taken now tell afterwards whether another program wrote or
    // replaced an input while the scan read it.
    std::vector<FileWatch::Watched> watched;
    for (const Input& input : Inputs) {
        watched.push_back({input.File, input.Path});
    }
    Watch.Start(std::move(watched));
    Lengths.assign(Inputs.size(), 0);
    std::optional<Message> failure;
    for (std::size_t slot = 0; slot < Inputs.size() && !failure; ++slot) {
        Lengths[slot] = Inputs[slot].Source != nullptr ? Inputs[slot].Source->Length() : Inputs[slot].File->Length();
        if (Lengths[slot] < 0) {
            failure = Message::Error(CannotRead(slot, Inputs[slot].Path, Inputs[slot].File->Error()));
        }
    }
    // Over several types the positions are those of the narrowest type;
    // each lane stops at its own last window.
    Windows = failure ? 0 : Lengths[0] - (Settings.NarrowestWidth() - 1);
    Step = TickSpread::PositionsPerTick(Windows);
    if (Settings.Candidates && !failure) {
        const auto& list = *Settings.Candidates;
        Skipped = static_cast<std::int64_t>(list.end() - std::lower_bound(list.begin(), list.end(), std::max<std::int64_t>(Windows, 0)));
    }
    if (Settings.TypedCandidates && !failure) {
        Skipped = std::count_if(Settings.TypedCandidates->begin(), Settings.TypedCandidates->end(),
                                [&](const TypedOffset& pair) {
                                    return pair.Lane >= Settings.Lanes.size() ||
                                           pair.Offset > Lengths[0] - Settings.Lanes[pair.Lane].Type.Width;
                                });
    }
    if (Settings.TypedStretches && !Settings.TypedCandidates && !failure) {
        Skipped = StretchWindowsPastFileOne();
    }
    if (failure || Windows < 1) {
        return failure;
    }

    const std::int64_t start = std::clamp<std::int64_t>(Settings.RangeStart, 0, Windows);
    const std::int64_t end = std::clamp<std::int64_t>(Settings.RangeEnd, start, Windows);
    // A streamed input decodes on a thread of its own: more scan threads than
    // it says are worth having only wait on it, and so do scan threads that
    // take the cores its decoder needs.
    int threadsWorth = 0;
    int decoders = 0;
    for (const Input& input : Inputs) {
        const int worth = input.Source != nullptr ? input.Source->ScanThreads() : 0;
        if (worth > 0 && (threadsWorth == 0 || worth < threadsWorth)) {
            threadsWorth = worth;
        }
        decoders += input.Source != nullptr ? 1 : 0;
    }
    if (threadsWorth > 0) {
        threadsWorth = std::max(1, std::min(threadsWorth, UsableCores() - decoders));
    }
    const ScanPipeline::Plan plan = ScanPipeline::PlanFor(Settings, Inputs.size(), end - start, threadsWorth);
    if (plan.Threads > 1) {
        // Ticks of the positions before the range, then the threads.
        TickThrough(progress, start);
        Streamed = std::any_of(Inputs.begin(), Inputs.end(), [](const Input& i) { return i.Source != nullptr; });
        NextBase = start;
        ScanPipeline pipeline(Settings, Inputs.size(), plan,
                              [this](ScanKernel& kernel, std::int64_t base, std::int64_t windows) {
                                  return Streamed ? ReadSpanInTurn(kernel, base, windows)
                                                  : ReadSpan(kernel, base, windows);
                              });
        failure = pipeline.Run(start, end, matches, progress, Step, NextTick, WasCancelled);
        Digest = pipeline.Delivered();
    } else {
        DigestedSink digested(matches, Digest);
        ScanKernel kernel(Settings, Inputs.size(), Windows, digested);
        if (!kernel.Ready()) {
            return Message::Error("Not enough memory for the comparison");
        }
        failure = Settings.TypedCandidates  ? ScanTypedCandidates(progress, digested, kernel)
                  : Settings.TypedStretches ? ScanTypedStretches(progress, digested, kernel)
                  : Settings.Candidates     ? ScanCandidates(progress, digested, kernel)
                                            : ScanChunks(progress, digested, kernel);
    }
    if (!failure && !WasCancelled && !matches.Stopped()) {
        // Ticks of positions after the last one tested.
        TickThrough(progress, Windows);
    }
    return failure;
}

void FileScan::TickThrough(ProgressSink& progress, std::int64_t position)
{
    while (Step > 0 && Step * NextTick <= position) {
        progress.Tick(NextTick++);
    }
}

std::optional<Message> FileScan::ReadSpanInTurn(ScanKernel& kernel, std::int64_t base, std::int64_t windows)
{
    // The pipeline hands out its chunks in order, each taken chunk is read,
    // and a failed read passes the turn on too: no span waits forever.
    std::unique_lock<std::mutex> guard(TurnLock);
    TurnWake.wait(guard, [&] { return NextBase == base; });
    std::optional<Message> failure = ReadSpan(kernel, base, windows);
    NextBase = base + windows;
    guard.unlock();
    TurnWake.notify_all();
    return failure;
}

std::optional<Message> FileScan::ReadSpan(ScanKernel& kernel, std::int64_t base, std::int64_t windows) const
{
    // Over several types the span holds the narrowest type's windows and
    // the bytes the widest reaches past them, where File 1 has them.
    const auto needed = static_cast<std::size_t>(windows + Settings.NarrowestWidth() - 1);
    const auto bytes = static_cast<std::size_t>(
        std::min<std::int64_t>(windows + Settings.WidestWidth() - 1, std::max<std::int64_t>(Lengths[0] - base, 0)));
    kernel.LimitTo(Lengths[0]);
    for (std::size_t slot = 0; slot < Inputs.size(); ++slot) {
        // Where every match needs Files 1 and 2 to differ and their bytes
        // are equal here, no window of the span can match: the other files
        // need not be read.
        if (slot == 2 && EveryMatchNeedsFirstPairToDiffer() &&
            std::memcmp(kernel.Data(0), kernel.Data(1), bytes) == 0) {
            break;
        }
        std::string error;
        const Input& input = Inputs[slot];
        const std::int64_t got = input.Source != nullptr ? input.Source->ReadAt(base, kernel.Data(slot), bytes, error)
                                                         : input.File->ReadAt(base, kernel.Data(slot), bytes, error);
        if (got < 0) {
            return Message::Error(CannotRead(slot, Inputs[slot].Path, error));
        }
        if (slot == 0 && static_cast<std::size_t>(got) < std::min(bytes, needed)) {
            return Message::Error("File 1 " + Quoted(Inputs[0].Path) +
                                  " became shorter during the comparison; the comparison was stopped");
        }
        // Bytes of the other files past their end read as 0, and over
        // several types the bytes past File 1's end that its widest window
        // would reach.
        kernel.Prepare(slot, static_cast<std::size_t>(windows + Settings.WidestWidth() - 1),
                       static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

std::optional<Message> FileScan::ScanChunks(ProgressSink& progress, MatchSink& matches, ScanKernel& kernel)
{
    const std::int64_t start = std::clamp<std::int64_t>(Settings.RangeStart, 0, Windows);
    const std::int64_t end = std::clamp<std::int64_t>(Settings.RangeEnd, start, Windows);
    // Ticks of the positions before the range.
    TickThrough(progress, start);
    for (std::int64_t base = start; base < end; base += ScanKernel::ChunkWindows) {
        if (CancelRequested()) {
            WasCancelled = true;
            return std::nullopt;
        }
        const std::int64_t windows = std::min<std::int64_t>(ScanKernel::ChunkWindows, end - base);
        if (auto failure = ReadSpan(kernel, base, windows)) {
            return failure;
        }
        if (!RunTicked(progress, matches, kernel, base, windows)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool FileScan::RunTicked(ProgressSink& progress, MatchSink& matches, ScanKernel& kernel, std::int64_t base,
                         std::int64_t windows)
{
    // Split the chunk at tick positions: a tick comes before the test at
    // its own position (1-based position p is the window at offset p - 1).
    std::int64_t first = base;
    const std::int64_t last = base + windows;  // exclusive offset
    while (first < last) {
        const std::int64_t tickOffset = Step * NextTick - 1;
        const bool tickHere = Step > 0 && tickOffset >= first && tickOffset < last;
        const std::int64_t segmentEnd = tickHere ? tickOffset : last;
        kernel.Run(base, first - base, segmentEnd - base);
        if (matches.Stopped()) {
            return false;
        }
        if (tickHere) {
            progress.Tick(NextTick++);
        }
        first = segmentEnd;
    }
    return true;
}

std::optional<Message> FileScan::ScanTypedStretches(ProgressSink& progress, MatchSink& matches, ScanKernel& kernel)
{
    const std::int64_t start = std::max<std::int64_t>(Settings.RangeStart, 0);
    const std::int64_t end = std::min<std::int64_t>(Settings.RangeEnd, Windows);
    for (const OffsetStretch& stretch : *Settings.TypedStretches) {
        const std::int64_t from = std::max(stretch.Start, start);
        const std::int64_t to = std::min(stretch.End, end);
        for (std::int64_t base = from; base < to; base += ScanKernel::ChunkWindows) {
            if (CancelRequested()) {
                WasCancelled = true;
                return std::nullopt;
            }
            const std::int64_t windows = std::min<std::int64_t>(ScanKernel::ChunkWindows, to - base);
            if (auto failure = ReadSpan(kernel, base, windows)) {
                return failure;
            }
            // No lane reads past the stretch: its values lie wholly inside.
            kernel.LimitTo(std::min(stretch.End, Lengths[0]));
            TickThrough(progress, base);
            if (!RunTicked(progress, matches, kernel, base, windows)) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

std::int64_t FileScan::StretchWindowsPastFileOne() const
{
    // The windows of the stretches that a list of their pairs would hold
    // but that reach past File 1's end; only the stretches' last bytes are
    // visited.
    const std::int64_t start = std::max<std::int64_t>(Settings.RangeStart, 0);
    const std::int64_t last = Lengths[0] - Settings.WidestWidth();  // the last offset every lane tests
    std::int64_t count = 0;
    for (const OffsetStretch& stretch : *Settings.TypedStretches) {
        const std::int64_t from = std::max({stretch.Start, start, last + 1});
        const std::int64_t to = std::min(stretch.End, Settings.RangeEnd);
        for (std::int64_t offset = from; offset < to; ++offset) {
            for (const TypeLane& lane : Settings.Lanes) {
                count += offset + lane.Type.Width <= stretch.End && offset > Lengths[0] - lane.Type.Width &&
                         Settings.Phases.Aligned(offset, lane.Align);
            }
        }
    }
    return count;
}

std::optional<Message> FileScan::ScanCandidates(ProgressSink& progress, MatchSink& matches, ScanKernel& kernel)
{
    const std::vector<std::int64_t>& list = *Settings.Candidates;
    const std::int64_t start = std::max<std::int64_t>(Settings.RangeStart, 0);
    const std::int64_t end = std::min<std::int64_t>(Settings.RangeEnd, Windows);
    auto at = std::lower_bound(list.begin(), list.end(), start);
    const auto stop = std::lower_bound(at, list.end(), end);
    while (at != stop) {
        if (CancelRequested()) {
            WasCancelled = true;
            return std::nullopt;
        }
        // One read covers the offsets that lie close together.
        const std::int64_t base = *at;
        auto last = at;
        while (last + 1 != stop && *(last + 1) - *last <= CandidateGap &&
               *(last + 1) - base < ScanKernel::ChunkWindows) {
            ++last;
        }
        if (auto failure = ReadSpan(kernel, base, *last - base + 1)) {
            return failure;
        }
        for (auto it = at; it != last + 1; ++it) {
            TickThrough(progress, *it + 1);
            kernel.RunAt(base, *it - base);
            if (matches.Stopped()) {
                return std::nullopt;
            }
        }
        at = last + 1;
    }
    return std::nullopt;
}

bool FileScan::EveryMatchNeedsFirstPairToDiffer() const
{
    if (!Settings.Typed()) {
        return Settings.Rule.NeedsFirstPairToDiffer(Settings.Type);
    }
    return std::all_of(Settings.Lanes.begin(), Settings.Lanes.end(),
                       [](const TypeLane& lane) { return lane.Rule.NeedsFirstPairToDiffer(lane.Type); });
}

std::optional<Message> FileScan::ScanTypedCandidates(ProgressSink& progress, MatchSink& matches, ScanKernel& kernel)
{
    const std::vector<TypedOffset>& list = *Settings.TypedCandidates;
    const std::int64_t start = std::max<std::int64_t>(Settings.RangeStart, 0);
    const std::int64_t end = std::min<std::int64_t>(Settings.RangeEnd, Windows);
    const auto below = [](const TypedOffset& pair, std::int64_t offset) { return pair.Offset < offset; };
    auto at = std::lower_bound(list.begin(), list.end(), start, below);
    const auto stop = std::lower_bound(at, list.end(), end, below);
    while (at != stop) {
        if (CancelRequested()) {
            WasCancelled = true;
            return std::nullopt;
        }
        // One read covers the pairs that lie close together.
        const std::int64_t base = at->Offset;
        auto last = at;
        while (last + 1 != stop && (last + 1)->Offset - last->Offset <= CandidateGap &&
               (last + 1)->Offset - base < ScanKernel::ChunkWindows) {
            ++last;
        }
        if (auto failure = ReadSpan(kernel, base, last->Offset - base + 1)) {
            return failure;
        }
        for (auto it = at; it != last + 1; ++it) {
            TickThrough(progress, it->Offset + 1);
            kernel.RunAtLane(base, it->Offset - base, it->Lane);
            if (matches.Stopped()) {
                return std::nullopt;
            }
        }
        at = last + 1;
    }
    return std::nullopt;
}

std::optional<Message> FileScan::CheckUnchanged() const
{
    // One second scan answers for every file whose status change time moved.
    std::optional<bool> again;
    return Watch.Check([&](std::size_t slot) {
        if (!again) {
            again = ScansAsBefore(slot);
        }
        return *again;
    });
}

bool FileScan::ScansAsBefore(std::size_t slot) const
{
    // The program's own unnamed files are not watched for their contents; a
    // content streamed from a packed file is checked against that file by
    // its owner, but cannot be streamed again for a second scan.
    if (Inputs[slot].File->IsUnnamedContent()) {
        return false;
    }
    if (Inputs[slot].Source != nullptr) {
        return true;
    }
    if (std::any_of(Inputs.begin(), Inputs.end(), [](const Input& i) { return i.Source != nullptr; })) {
        return false;
    }
    struct Quiet : ProgressSink {
        void BeginProgress() override {}
        void Tick(std::int64_t) override {}
    } quiet;
    struct Nowhere : MatchSink {
        void OnMatch(std::int64_t, std::span<const std::uint64_t>) override {}
    } nowhere;
    FileScan again(Settings, Inputs);
    return !again.Run(quiet, nowhere) && !again.Cancelled() && again.Delivered() == Digest;
}

std::optional<Message> FileScan::Warnings() const
{
    std::vector<Message::Line> lines;
    for (std::size_t slot = 1; slot < Inputs.size() && Windows >= 1; ++slot) {
        if (Lengths[slot] < Lengths[0]) {
            std::string line = FileName(slot);
            line.append(" ").append(Quoted(Inputs[slot].Path)).append(" holds only ");
            line.append(std::to_string(Lengths[slot])).append(" of the ").append(std::to_string(Lengths[0]));
            lines.push_back({line.append(" bytes of File 1; ").append(TextShortFile),
                             Message::About::MissingBytesReadAsZero});
        }
    }
    if (Skipped > 0) {
        std::string line = std::to_string(Skipped);
        line.append(Skipped == 1 ? " listed offset lies" : " listed offsets lie");
        lines.push_back({line.append(" past the last window of File 1 and ").append(Skipped == 1 ? "was skipped" : "were skipped")});
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    return Message::Warning(std::move(lines));
}

} // namespace marvek
