#include "search/candidate_values.h"

#include "scan/file_scan.h"
#include "scan/scan_names.h"

#include <algorithm>

namespace marvek {

namespace {

// Passes the scan's matches on in the caller's order of states, and the
// candidates the scan did not reach (past the end of every state) with 0.
class Reorder : public MatchSink {
public:
    Reorder(const std::vector<std::int64_t>& list, const std::vector<std::size_t>& placeOfSlot, std::size_t count,
            CandidateValues::Visitor& visitor)
        : List(list), Place(placeOfSlot), Values(count, 0), Zeros(count, 0), Out(visitor)
    {
    }

    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        PassUpTo(offset);
        for (std::size_t slot = 0; slot < Place.size(); ++slot) {
            Values[Place[slot]] = values[slot];
        }
        Out.OnValues(Next++, offset, Values);
    }
    // The candidates before `offset` that no match reached.
    void PassUpTo(std::int64_t offset)
    {
        while (Next < List.size() && List[Next] < offset) {
            Out.OnValues(Next, List[Next], Zeros);
            ++Next;
            ++Unread;
        }
    }
    bool Stopped() const override { return Out.Stopped(); }
    std::int64_t Unread = 0;

private:
    const std::vector<std::int64_t>& List;
    const std::vector<std::size_t>& Place;
    std::vector<std::uint64_t> Values;
    const std::vector<std::uint64_t> Zeros;
    CandidateValues::Visitor& Out;
    std::size_t Next = 0;
};

} // namespace

CandidateValues::Outcome CandidateValues::Read(const StateSearch::Snapshot& from, const std::vector<std::size_t>& states,
                                               ProgressSink& progress, const std::atomic<bool>* cancel,
                                               Visitor& visitor)
{
    Outcome outcome;
    if (!from.Candidates || from.Candidates->empty() || states.empty()) {
        return outcome;
    }
    for (const std::size_t index : states) {
        const SearchState& state = *from.States.at(index);
        if (auto problem = state.Verify()) {
            outcome.Failure =
                Message::Error("State " + std::to_string(index + 1) + " \"" + state.Path() + "\" " + *problem);
            return outcome;
        }
    }
    // The longest state first; a scan needs two files, so one state is read
    // as both.
    std::vector<std::size_t> order(states.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return from.States[states[a]]->Size() > from.States[states[b]]->Size();
    });
    if (order.size() == 1) {
        order.push_back(order.front());
    }
    std::vector<FileScan::Input> inputs;
    std::vector<std::size_t> numbers;
    for (const std::size_t i : order) {
        SearchState& state = *from.States[states[i]];
        inputs.push_back({&state.Content(), state.Path()});
        numbers.push_back(states[i] + 1);
    }

    ScanSettings settings;
    settings.Type = from.Type;
    // Every window, also one that holds no value to compare (a NaN, a BCD
    // nibble above 9): its bits are shown as they are.
    settings.Rule = MatchRule(MatchRule::Test::Every);
    settings.Candidates = from.Candidates.get();
    settings.Cancel = cancel;
    FileScan scan(settings, std::move(inputs));
    Reorder sink(*from.Candidates, order, states.size(), visitor);
    if (auto failure = scan.Run(progress, sink)) {
        outcome.Failure = Message::Error(NameScanFiles(failure->Text, numbers));
        return outcome;
    }
    if (scan.Cancelled()) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (visitor.Stopped()) {
        return outcome;
    }
    if (auto changed = scan.CheckUnchanged()) {
        outcome.Failure = Message::Error(NameScanFiles(changed->Text, numbers));
        return outcome;
    }
    sink.PassUpTo(StateSearch::NoEnd);

    // Which states end before the last candidate's window.
    std::string text;
    const std::int64_t lastEnd = from.Candidates->back() + from.Type.Width;
    for (const std::size_t index : states) {
        const SearchState& state = *from.States[index];
        if (state.Size() < lastEnd && (text.find("\"" + state.Path() + "\"") == std::string::npos)) {
            text.append(text.empty() ? "" : "\n")
                .append("State " + std::to_string(index + 1) + " \"" + state.Path() + "\" holds only " +
                        std::to_string(state.Size()) + " bytes; its values past the end read as 0");
        }
    }
    if (sink.Unread > 0) {
        text.append(text.empty() ? "" : "\n")
            .append(std::to_string(sink.Unread) +
                    (sink.Unread == 1 ? " candidate lies past the end of every state; its values read as 0"
                                      : " candidates lie past the end of every state; their values read as 0"));
    }
    if (!text.empty()) {
        outcome.Warning = Message::Warning(text);
    }
    return outcome;
}

} // namespace marvek
