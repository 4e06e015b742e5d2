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

// Keeps the offsets that passed and lie in the settings' spans.
class Survivors : public MatchSink {
public:
    Survivors(std::int64_t span, const SearchSettings& settings) : Out(span), Settings(settings) {}
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t>) override
    {
        if (Settings.Covers(offset)) {
            Out.Add(offset);
            Last = offset;
        }
    }
    CandidateSet::Builder Out;
    std::int64_t Last = -1;

private:
    const SearchSettings& Settings;
};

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

private:
    const CandidateSet& Set;
    Survivors& Out;
};

// The windows both states hold in full, and the stretch of them the range
// and the spans chosen leave to compare.
struct Stretch {
    std::int64_t Windows = 0;
    std::int64_t Start = 0;
    std::int64_t End = 0;
};

Stretch StretchOf(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings)
{
    const int width = settings.Type.Width;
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
             const MatchRule& rule, ProgressSink& progress, const std::atomic<bool>* cancel,
             StepScan::Result& result)
        : Files{&base, &state}, Width(settings.Type.Width), Range(StretchOf(base, state, settings)),
          Scan(ScanOf(settings, rule, Range, cancel)), Kept(std::max<std::int64_t>(Range.Windows, 1), settings),
          Kernel(Scan, 2, std::max<std::int64_t>(Range.End - Range.Start, 1), Kept), Progress(progress),
          Cancel(cancel), Outcome(result)
    {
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
        TickSpread ticks(Progress, end - start);
        const std::int64_t first = std::max(start, from.At(0));
        for (std::int64_t at = first - first % ScanKernel::ChunkWindows; at < end; at += ScanKernel::ChunkWindows) {
            if (Cancelled()) {
                return false;
            }
            // The chunk's part within the range: the buffers hold no more
            // than the range's windows, and the first chunk may begin before it.
            const std::int64_t from0 = std::max(at, start);
            const std::int64_t stop = std::min<std::int64_t>(at + ScanKernel::ChunkWindows, end);
            const std::size_t index = from.LowerBound(from0);
            if (index < from.Count() && from.At(index) < stop) {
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

    // Over the candidates: each is kept or removed.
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
        from.ForEach(0, [&](std::size_t, std::int64_t offset) {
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
                removed.Add(offset);
                ++done;
                return true;
            }
            if (!group.empty() && (offset - group.back() > CandidateGap ||
                                   offset - group.front() >= ScanKernel::ChunkWindows || group.size() >= 4096)) {
                if (Cancelled() || !flush()) {
                    ok = false;
                    return false;
                }
            }
            group.push_back(offset);
            return true;
        });
        if (!ok || !flush()) {
            return false;
        }
        ticks.Reach(static_cast<std::int64_t>(count));
        return true;
    }

private:
    static ScanSettings ScanOf(const SearchSettings& settings, const MatchRule& rule, const Stretch& range,
                               const std::atomic<bool>* cancel)
    {
        ScanSettings scan;
        static_cast<ValueWindows&>(scan) = settings;
        scan.Rule = rule;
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
    // offset of it then kept or removed.
    bool ReadGroup(const std::vector<std::int64_t>& group, CandidateSet::Builder& removed)
    {
        const std::int64_t first = group.front();
        if (!ReadInto(Kernel, first, group.back() - first + 1)) {
            return false;
        }
        for (const std::int64_t offset : group) {
            const std::size_t before = Kept.Out.Count();
            Kernel.RunAt(first, offset - first);
            if (Kept.Out.Count() == before) {
                removed.Add(offset);
            }
        }
        return true;
    }

    const StateSnapshot* Files[2];
    int Width;
    Stretch Range;
    ScanSettings Scan;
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
    Result result;
    progress.BeginProgress();
    StepPass pass(base, state, settings, rule, progress, cancel, result);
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
