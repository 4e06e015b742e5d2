#include "search/step_scan.h"

#include "scan/scan_kernel.h"
#include "scan/tick_spread.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <vector>

namespace marvek {

namespace {

// Listed offsets closer than this share one read of the bytes between them.
constexpr std::int64_t CandidateGap = 16 * 1024;

// Keeps the offsets that passed and lie in the settings' spans; over
// several types, the (offset, lane) pairs, each by its lane's width.
class Survivors : public MatchSink {
public:
    Survivors(std::int64_t span, const SearchSettings& settings) : Out(span), Settings(settings) {}
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t>) override
    {
        if (Settings.Covers(offset)) {
            Out.Add(offset);
        }
    }
    void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t>) override
    {
        if (Settings.CoversPair(offset, lane)) {
            Out.Add(Settings.PairOf(offset, lane));
        }
    }
    CandidateSet::Builder Out;
    const SearchSettings& Settings;
};

// A null flag means the run cannot be cancelled. Relaxed order is enough because no other data is
// read on the strength of the flag.
bool Stop(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// Keeps the matches of another sink's offsets that are candidates.
class Listed : public MatchSink {
public:
    Listed(const CandidateSet& set, Survivors& out) : Set(set), Out(out) {}
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        if (Set.Contains(offset)) {
            Out.OnMatch(offset, values);
        }
    }
    void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values) override
    {
        if (Set.Contains(Out.Settings.PairOf(offset, lane))) {
            Out.OnTypedMatch(offset, lane, values);
        }
    }

private:
    const CandidateSet& Set;
    Survivors& Out;
};

// The windows both states hold in full (of the narrowest type, over
// several), and the stretch of them the range and the spans chosen leave
// to compare.
struct Stretch {
    std::int64_t Windows = 0;
    std::int64_t Start = 0;
    std::int64_t End = 0;
};

Stretch StretchOf(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings)
{
    int width = settings.Type.Width;
    if (settings.Typed()) {
        width = 8;
        for (const ValueType& type : settings.Lanes) {
            width = std::min(width, type.Width);
        }
    }
    Stretch stretch;
    stretch.Windows = std::max<std::int64_t>(std::min(base.Size(), state.Size()) - (width - 1), 0);
    // The spans chosen narrow the range to the stretch from the first to
    // the last; the offsets between them are left out as they match.
    std::int64_t lowest = settings.RangeStart;
    std::int64_t highest = settings.RangeEnd;
    if (!settings.Spans.empty()) {
        lowest = std::max(lowest, settings.Spans.front().Start);
        highest = std::min(highest, settings.Spans.back().End);
    }
    stretch.Start = std::clamp<std::int64_t>(lowest, 0, stretch.Windows);
    stretch.End = std::clamp<std::int64_t>(highest, stretch.Start, stretch.Windows);
    return stretch;
}

// One step's scan: the kernel and the survivors its three passes share
// (over every offset, over a bitmap of candidates, over a list of them).
// A pass returns false when it failed or was cancelled, the reason set in
// the result; the caller then ends the step once for all of them.
class StepPass {
public:
    StepPass(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
             std::span<const MatchRule> rules, ProgressSink& progress, const std::atomic<bool>* cancel,
             StepScan::Result& result)
        : Files{&base, &state}, Settings(settings), Range(StretchOf(base, state, settings)),
          Scan(ScanOf(settings, rules, Range, cancel)), Width(Scan.WidestWidth()),
          Kept(std::max<std::int64_t>(settings.PairOf(Range.Windows, 0), 1), settings),
          Kernel(Scan, 2, std::max<std::int64_t>(Range.End - Range.Start, 1), Kept), Progress(progress),
          Cancel(cancel), Outcome(result)
    {
        // Over several types each lane's last window ends with the bytes
        // both states hold.
        Kernel.LimitTo(std::min(base.Size(), state.Size()));
    }

    bool Ready()
    {
        if (!Kernel.Ready()) {
            Outcome.Failure = "there is not enough memory for the comparison";
            return false;
        }
        return true;
    }

    CandidateSet::Builder& Survived() { return Kept.Out; }

    // Every offset of the stretch through the kernel.
    bool EveryOffset()
    {
        const std::int64_t start = Range.Start;
        const std::int64_t end = Range.End;
        TickSpread ticks(Progress, end - start);
        for (std::int64_t at = start; at < end; at += ScanKernel::ChunkWindows) {
            if (Cancelled()) {
                return false;
            }
            const std::int64_t count = std::min<std::int64_t>(ScanKernel::ChunkWindows, end - at);
            if (!ReadInto(Kernel, at, count)) {
                return false;
            }
            Kernel.Run(at, 0, count);
            ticks.Reach(at + count - start);
        }
        ticks.Reach(end - start);
        return true;
    }

    // Many candidates: whole chunks through the kernel, the matches kept
    // where they are candidates; what went is what is left out.
    bool OverBitmap(const CandidateSet& from)
    {
        const std::int64_t start = Range.Start;
        const std::int64_t end = Range.End;
        Listed listed(from, Kept);
        ScanKernel chunked(Scan, 2, std::max<std::int64_t>(end - start, 1), listed);
        if (!chunked.Ready()) {
            Outcome.Failure = "there is not enough memory for the comparison";
            return false;
        }
        chunked.LimitTo(std::min(Files[0]->Size(), Files[1]->Size()));
        TickSpread ticks(Progress, end - start);
        const std::int64_t first = std::max(start, Settings.OffsetOf(from.At(0)));
        for (std::int64_t at = first - first % ScanKernel::ChunkWindows; at < end; at += ScanKernel::ChunkWindows) {
            if (Cancelled()) {
                return false;
            }
            // The chunk's part within the range: the buffers hold no more
            // than the range's windows, and the first chunk may begin before it.
            const std::int64_t from0 = std::max(at, start);
            const std::int64_t stop = std::min<std::int64_t>(at + ScanKernel::ChunkWindows, end);
            const std::size_t index = from.LowerBound(Settings.PairOf(from0, 0));
            if (index < from.Count() && from.At(index) < Settings.PairOf(stop, 0)) {
                if (!ReadInto(chunked, from0, stop - from0)) {
                    return false;
                }
                chunked.Run(from0, 0, stop - from0);
            }
            ticks.Reach(stop - start);
        }
        ticks.Reach(end - start);
        return true;
    }

    // Over the candidates: each is kept or removed. Over several types a
    // candidate is an (offset, lane) pair: the pairs of one offset and
    // those close by share a read.
    bool OverList(const CandidateSet& from, CandidateSet::Builder& removed)
    {
        const std::int64_t start = Range.Start;
        const std::int64_t end = Range.End;
        const std::size_t count = from.Count();
        TickSpread ticks(Progress, static_cast<std::int64_t>(count));
        std::vector<std::int64_t> group;
        group.reserve(4096);
        std::size_t done = 0;
        auto flush = [&]() -> bool {
            if (group.empty()) {
                return true;
            }
            if (!ReadGroup(group, removed)) {
                return false;
            }
            done += group.size();
            ticks.Reach(static_cast<std::int64_t>(done));
            group.clear();
            return true;
        };
        bool ok = true;
        from.ForEach(0, [&](std::size_t, std::int64_t pair) {
            const std::int64_t offset = Settings.OffsetOf(pair);
            if (offset < start || offset >= end) {
                // Before the range, past it or past the windows both states
                // hold: only offsets within it share a read, whose buffers hold
                // no more than the range's windows. Those past it are removed
                // after the range's last ones, which are read first: a set is
                // built in increasing order.
                if (!group.empty() && !flush()) {
                    ok = false;
                    return false;
                }
                removed.Add(pair);
                ++done;
                return true;
            }
            if (!group.empty() && (offset - Settings.OffsetOf(group.back()) > CandidateGap ||
                                   offset - Settings.OffsetOf(group.front()) >= ScanKernel::ChunkWindows ||
                                   group.size() >= 4096)) {
                if (Cancelled() || !flush()) {
                    ok = false;
                    return false;
                }
            }
            group.push_back(pair);
            return true;
        });
        if (!ok || !flush()) {
            return false;
        }
        ticks.Reach(static_cast<std::int64_t>(count));
        return true;
    }

private:
    // The kernel's settings: the one type and its rule, or a lane a type,
    // each with its rule (`rules` has one a lane) and alignment.
    static ScanSettings ScanOf(const SearchSettings& settings, std::span<const MatchRule> rules, const Stretch& range,
                               const std::atomic<bool>* cancel)
    {
        ScanSettings scan;
        static_cast<ValueWindows&>(scan) = settings;
        scan.Rule = rules.front();
        if (settings.Typed()) {
            scan.Type = settings.Lanes.front();
            for (std::size_t lane = 0; lane < settings.LaneCount(); ++lane) {
                const ValueType& type = settings.LaneType(lane);
                scan.Lanes.push_back({type, rules[lane], settings.LaneAlign(lane)});
                scan.Type = type.Width > scan.Type.Width ? type : scan.Type;
            }
        }
        scan.RangeStart = range.Start;
        scan.RangeEnd = range.End;
        scan.Cancel = cancel;
        return scan;
    }

    bool Cancelled()
    {
        if (Stop(Cancel)) {
            Outcome.Cancelled = true;
            return true;
        }
        return false;
    }

    // Both states' bytes of `count` windows at `at` into a kernel's buffers.
    bool ReadInto(ScanKernel& into, std::int64_t at, std::int64_t count)
    {
        const auto bytes = static_cast<std::size_t>(count + Width - 1);
        for (std::size_t k = 0; k < 2; ++k) {
            const std::int64_t got = Files[k]->ReadAt(at, into.Data(k), bytes);
            if (got < 0) {
                Outcome.Failure = "cannot be read: " + SystemReason(errno);
                return false;
            }
            into.Prepare(k, bytes, static_cast<std::size_t>(got));
        }
        return true;
    }

    // One read of the bytes from a group's first offset to its last, each
    // candidate of it then kept or removed.
    bool ReadGroup(const std::vector<std::int64_t>& group, CandidateSet::Builder& removed)
    {
        const std::int64_t first = Settings.OffsetOf(group.front());
        if (!ReadInto(Kernel, first, Settings.OffsetOf(group.back()) - first + 1)) {
            return false;
        }
        const bool typed = Settings.Typed();
        for (const std::int64_t pair : group) {
            const std::size_t before = Kept.Out.Count();
            const std::int64_t offset = Settings.OffsetOf(pair);
            if (typed) {
                Kernel.RunAtLane(first, offset - first, Settings.LaneOf(pair));
            } else {
                Kernel.RunAt(first, offset - first);
            }
            if (Kept.Out.Count() == before) {
                removed.Add(pair);
            }
        }
        return true;
    }

    const StateSnapshot* Files[2];
    const SearchSettings& Settings;
    Stretch Range;
    ScanSettings Scan;
    int Width;  // the widest window read
    Survivors Kept;
    ScanKernel Kernel;
    ProgressSink& Progress;
    const std::atomic<bool>* Cancel;
    StepScan::Result& Outcome;
};

} // namespace

StepScan::Result StepScan::Run(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
                               const MatchRule& rule, const CandidateSet* from, ProgressSink& progress,
                               const std::atomic<bool>* cancel)
{
    return Run(base, state, settings, std::span<const MatchRule>(&rule, 1), from, progress, cancel);
}

StepScan::Result StepScan::Run(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
                               std::span<const MatchRule> rules, const CandidateSet* from, ProgressSink& progress,
                               const std::atomic<bool>* cancel)
{
    Result result;
    progress.BeginProgress();
    if (rules.size() != settings.LaneCount()) {
        result.Failure = "the step has no rule for each of its types";
        return result;
    }
    StepPass pass(base, state, settings, rules, progress, cancel, result);
    if (!pass.Ready()) {
        return result;
    }
    // The list's removed offsets; none for the other passes.
    std::optional<CandidateSet::Builder> removed;
    bool ran = false;
    if (from == nullptr) {
        ran = pass.EveryOffset();
    } else if (from->IsBitmap()) {
        ran = pass.OverBitmap(*from);
    } else {
        removed.emplace(from->IsEmpty() ? 1 : from->Back() + 1);
        ran = pass.OverList(*from, *removed);
    }
    if (!ran) {
        return result;
    }
    if (pass.Survived().Failed() || (removed && removed->Failed())) {
        result.Failure = "there is not enough memory for the candidates";
        return result;
    }
    result.Left = pass.Survived().Finish();
    if (removed) {
        result.Removed = removed->Finish();
    } else if (from != nullptr) {
        result.Removed = CandidateSet::Difference(*from, *result.Left);
    }
    return result;
}

} // namespace marvek
