#include "search/candidate_values.h"

#include "scan/tick_spread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marvek {

namespace {

// A window of one state's bytes that moves forward with the offsets.
class SpanReader {
public:
    static constexpr std::size_t Bytes = std::size_t{1} << 20;
    explicit SpanReader(const StateSnapshot& state) : State(state), Buffer(Bytes + 8) {}

    // The `width` bytes at `offset`; false with errno set when a read failed.
    bool Get(std::int64_t offset, int width, unsigned char* out)
    {
        // The window is refilled from `offset` itself, so a value that straddles its end is read
        // whole. With First = 0 and a width of 4, offset 1048572 still fits and 1048573 starts a
        // new window.
        if (offset < First || offset + width > First + static_cast<std::int64_t>(Bytes)) {
            const std::int64_t got = State.ReadAt(offset, Buffer.data(), Bytes);
            if (got < 0) {
                return false;
            }
            // A state that ends inside the window fills just part of it. Clearing the rest makes
            // those bytes read as 0 and wipes what the previous window left there.
            std::memset(Buffer.data() + got, 0, Buffer.size() - static_cast<std::size_t>(got));
            First = offset;
        }
        std::memcpy(out, Buffer.data() + (offset - First), static_cast<std::size_t>(width));
        return true;
    }

private:
    const StateSnapshot& State;
    std::vector<unsigned char> Buffer;
    // So far below any offset that the first Get misses the window and fills it.
    std::int64_t First = -(std::int64_t{1} << 62);
};

} // namespace

CandidateValues::Outcome CandidateValues::Read(const StateSearch::Snapshot& from, const std::vector<std::size_t>& states,
                                               ProgressSink& progress, const std::atomic<bool>* cancel,
                                               Visitor& visitor)
{
    Outcome outcome;
    if (!from.Candidates || from.Candidates->IsEmpty() || states.empty()) {
        return outcome;
    }
    std::vector<SpanReader> readers;
    readers.reserve(states.size());
    for (const std::size_t index : states) {
        readers.emplace_back(from.States.at(index)->Content());
    }
    const SearchSettings& settings = from.Settings;
    const bool typed = settings.Typed();
    const std::size_t total = from.Candidates->Count();
    std::vector<std::uint64_t> values(states.size(), 0);
    TickSpread ticks(progress, static_cast<std::int64_t>(total));
    bool stopped = false;
    from.Candidates->ForEach(0, [&](std::size_t index, std::int64_t pair) {
        const std::int64_t offset = settings.OffsetOf(pair);
        const std::size_t lane = settings.LaneOf(pair);
        const ValueType& type = settings.LaneType(lane);
        if ((index & 0xFFFF) == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            outcome.Cancelled = true;
            return false;
        }
        for (std::size_t k = 0; k < readers.size(); ++k) {
            unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            if (!readers[k].Get(offset, type.Width, bytes)) {
                outcome.Failure = Message::Error("Cannot read state " + std::to_string(states[k] + 1) + " \"" +
                                                 from.States[states[k]]->Path() + "\": " + SystemReason(errno));
                return false;
            }
            values[k] = type.Read(bytes);
        }
        if (typed) {
            visitor.OnTypedValues(index, offset, lane, values);
        } else {
            visitor.OnValues(index, offset, values);
        }
        if (visitor.Stopped()) {
            stopped = true;
            return false;
        }
        ticks.Reach(static_cast<std::int64_t>(index + 1));
        return true;
    });
    if (outcome.Failure || outcome.Cancelled || stopped) {
        return outcome;
    }
    // Which states end before the last candidate's window.
    std::string text;
    const std::int64_t last = from.Candidates->Back();
    const std::int64_t lastEnd = settings.OffsetOf(last) + settings.LaneType(settings.LaneOf(last)).Width;
    for (const std::size_t index : states) {
        const SearchState& state = *from.States[index];
        if (state.Size() < lastEnd) {
            text.append(text.empty() ? "" : "\n")
                .append("State " + std::to_string(index + 1) + " \"" + state.Path() + "\" holds only " +
                        std::to_string(state.Size()) + " bytes; its values past the end read as 0");
        }
    }
    if (!text.empty()) {
        outcome.Warning = Message::Warning(text);
    }
    return outcome;
}

} // namespace marvek
