#include "search/step_scan.h"

#include "scan/scan_kernel.h"
#include "scan/tick_spread.h"

#include <algorithm>
#include <cerrno>
#include <span>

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

} // namespace

StepScan::Result StepScan::Run(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
                               const MatchRule& rule, const CandidateSet* from, ProgressSink& progress,
                               const std::atomic<bool>* cancel)
{
    Result result;
    progress.BeginProgress();
    const int width = settings.Type.Width;
    const std::int64_t windows = std::max<std::int64_t>(std::min(base.Size(), state.Size()) - (width - 1), 0);
    // The spans chosen narrow the range to the stretch from the first to
    // the last; the offsets between them are left out as they match.
    std::int64_t lowest = settings.RangeStart;
    std::int64_t highest = settings.RangeEnd;
    if (!settings.Spans.empty()) {
        lowest = std::max(lowest, settings.Spans.front().Start);
        highest = std::min(highest, settings.Spans.back().End);
    }
    const std::int64_t start = std::clamp<std::int64_t>(lowest, 0, windows);
    const std::int64_t end = std::clamp<std::int64_t>(highest, start, windows);

    ScanSettings scan;
    static_cast<ValueWindows&>(scan) = settings;
    scan.Rule = rule;
    scan.RangeStart = start;
    scan.RangeEnd = end;
    scan.Cancel = cancel;
    Survivors kept(std::max<std::int64_t>(windows, 1), settings);
    ScanKernel kernel(scan, 2, std::max<std::int64_t>(end - start, 1), kept);
    if (!kernel.Ready()) {
        result.Failure = "there is not enough memory for the comparison";
        return result;
    }
    const StateSnapshot* files[2] = {&base, &state};
    // Both states' bytes of `count` windows at `at` into a kernel's buffers.
    auto readInto = [&](ScanKernel& into, std::int64_t at, std::int64_t count) -> bool {
        const auto bytes = static_cast<std::size_t>(count + width - 1);
        for (std::size_t k = 0; k < 2; ++k) {
            const std::int64_t got = files[k]->ReadAt(at, into.Data(k), bytes);
            if (got < 0) {
                result.Failure = "cannot be read: " + SystemReason(errno);
                return false;
            }
            into.Prepare(k, bytes, static_cast<std::size_t>(got));
        }
        return true;
    };
    auto read = [&](std::int64_t at, std::int64_t count) { return readInto(kernel, at, count); };

    if (from == nullptr) {
        TickSpread ticks(progress, end - start);
        for (std::int64_t at = start; at < end; at += ScanKernel::ChunkWindows) {
            if (Stop(cancel)) {
                result.Cancelled = true;
                return result;
            }
            const std::int64_t count = std::min<std::int64_t>(ScanKernel::ChunkWindows, end - at);
            if (!read(at, count)) {
                return result;
            }
            kernel.Run(at, 0, count);
            ticks.Reach(at + count - start);
        }
        ticks.Reach(end - start);
        if (kept.Out.Failed()) {
            result.Failure = "there is not enough memory for the candidates";
            return result;
        }
        result.Left = kept.Out.Finish();
        return result;
    }

    if (from->IsBitmap()) {
        // Many candidates: whole chunks through the kernel, the matches kept
        // where they are candidates; what went is what is left out.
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
        Listed listed(*from, kept);
        ScanKernel chunked(scan, 2, std::max<std::int64_t>(end - start, 1), listed);
        if (!chunked.Ready()) {
            result.Failure = "there is not enough memory for the comparison";
            return result;
        }
        TickSpread ticks(progress, end - start);
        const std::int64_t first = std::max(start, from->At(0));
        for (std::int64_t at = first - first % ScanKernel::ChunkWindows; at < end; at += ScanKernel::ChunkWindows) {
            if (Stop(cancel)) {
                result.Cancelled = true;
                return result;
            }
            // The chunk's part within the range: the buffers hold no more
            // than the range's windows, and the first chunk may begin before it.
            const std::int64_t from0 = std::max(at, start);
            const std::int64_t stop = std::min<std::int64_t>(at + ScanKernel::ChunkWindows, end);
            const std::size_t index = from->LowerBound(from0);
            if (index < from->Count() && from->At(index) < stop) {
                if (!readInto(chunked, from0, stop - from0)) {
                    return result;
                }
                chunked.Run(from0, 0, stop - from0);
            }
            ticks.Reach(stop - start);
        }
        ticks.Reach(end - start);
        if (kept.Out.Failed()) {
            result.Failure = "there is not enough memory for the candidates";
            return result;
        }
        result.Left = kept.Out.Finish();
        result.Removed = CandidateSet::Difference(*from, *result.Left);
        return result;
    }

    // Over the candidates: each is kept or removed.
    CandidateSet::Builder removed(from->IsEmpty() ? 1 : from->Back() + 1);
    const std::size_t count = from->Count();
    TickSpread ticks(progress, static_cast<std::int64_t>(count));
    std::vector<std::int64_t> group;
    group.reserve(4096);
    std::size_t done = 0;
    auto flush = [&]() -> bool {
        if (group.empty()) {
            return true;
        }
        const std::int64_t first = group.front();
        if (!read(first, group.back() - first + 1)) {
            return false;
        }
        for (const std::int64_t offset : group) {
            const std::size_t before = kept.Out.Count();
            kernel.RunAt(first, offset - first);
            if (kept.Out.Count() == before) {
                removed.Add(offset);
            }
        }
        done += group.size();
        ticks.Reach(static_cast<std::int64_t>(done));
        group.clear();
        return true;
    };
    bool ok = true;
    from->ForEach(0, [&](std::size_t, std::int64_t offset) {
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
        if (!group.empty() && (offset - group.back() > CandidateGap || offset - group.front() >= ScanKernel::ChunkWindows ||
                               group.size() >= 4096)) {
            if (Stop(cancel)) {
                result.Cancelled = true;
                ok = false;
                return false;
            }
            if (!flush()) {
                ok = false;
                return false;
            }
        }
        group.push_back(offset);
        return true;
    });
    if (!ok || !flush()) {
        return result;
    }
    ticks.Reach(static_cast<std::int64_t>(count));
    if (kept.Out.Failed() || removed.Failed()) {
        result.Failure = "there is not enough memory for the candidates";
        return result;
    }
    result.Left = kept.Out.Finish();
    result.Removed = removed.Finish();
    return result;
}

} // namespace marvek
