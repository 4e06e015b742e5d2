// A search over several states against the naive reference scan: every
// method as a step between any two states, every value type and offset
// selection, undo and redo from what the steps removed, the steps run again
// with other settings; the pair a step takes by default; cancel; sizes; the
// export; the table's order and filter; the bytes around a candidate.

#include "search/byte_neighbourhood.h"
#include "report/report_target.h"
#include "search/candidate_export.h"
#include "search/candidate_order.h"
#include "io/page_cache.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "search/byte_neighbourhood.h"
#include "search/candidate_order.h"
#include "scan/step_table.h"
#include "search/state_search.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using marvek::CandidateExport;
using marvek::CandidateOrder;
using marvek::MatchRule;
using marvek::SnapshotStore;
using marvek::StateSearch;
using marvek::StepRequest;
using Bytes = std::vector<std::uint8_t>;
using Rule = MatchRule::Test;

namespace {

// The offsets of a report's lines.
std::vector<std::int64_t> ReportOffsets(const std::string& report)
{
    // Takes the second field of each line, the text between its first and second commas: in
    // "1,5,0,0" the commas stand at 1 and 3, so one character from position 2 is read, "5". A
    // field that is no number makes stoll throw, which ends the test.
    std::vector<std::int64_t> offsets;
    std::istringstream in(report);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        offsets.push_back(std::stoll(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1)));
    }
    return offsets;
}

// States that differ from one to the next in a few places, drawn from a
// small palette so that equal values, small steps and wanted values occur.
std::vector<Bytes> RandomStates(std::mt19937_64& rng, std::size_t count, std::size_t size)
{
    // The entries 50, 45, 40 lie 5 apart and 0, 1, 2 lie 1 apart, so steps by an amount of 5 or 1
    // find matches. 0xFF and 0x80 have the top bit set and so read differently as signed and as
    // unsigned.
    const std::uint8_t palette[] = {0, 1, 2, 5, 50, 45, 40, 0xFF, 0x80};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(palette) - 1);
    std::bernoulli_distribution change(0.3);
    std::vector<Bytes> states(count, Bytes(size));
    // The first state is drawn in full and the later ones are derived from it, so count must be at
    // least 1.
    for (auto& b : states[0]) {
        b = palette[pick(rng)];
    }
    for (std::size_t k = 1; k < count; ++k) {
        states[k] = states[k - 1];
        for (auto& b : states[k]) {
            // About three bytes in ten are drawn again, and a draw may give the old value once
            // more, so slightly fewer really change. The rest carry over, which leaves the
            // unchanged tests something to keep.
            b = change(rng) ? palette[pick(rng)] : b;
        }
    }
    return states;
}

// "s0", "s1", ...: file names of states.
std::string Numbered(const char* stem, std::size_t k)
{
    std::string name(stem);
    name.append(std::to_string(k));
    return name;
}

// The candidates as a plain list. A null set means that no step or list has narrowed the search
// yet, so every offset still counts; here it comes out as an empty list, just like a set with
// nothing left. Checks that must tell the two apart look at Candidates() itself.
std::vector<std::int64_t> Offsets(const StateSearch& search)
{
    return search.Candidates() ? search.Candidates()->ToVector() : std::vector<std::int64_t>{};
}

// A progress sink for the steps whose progress is not checked; RecordingSink takes its place where
// begins and ticks matter.
class Silent : public marvek::ProgressSink {
public:
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

// The reference scan of one step over the candidates `before` (all when
// nothing).
std::vector<std::int64_t> ReferenceStep(const marvek::SearchSettings& settings, const StepRequest& request,
                                        const Bytes& base, const Bytes& state,
                                        const std::optional<std::vector<std::int64_t>>& before)
{
    // Translates the request into the reference scan's own terms, runs it over the two states and
    // reads the offsets back from its report. The product's matching code takes no part, so an
    // error there shows as a difference between the two lists.
    ReferenceScan reference;
    reference.byteSize = settings.Type.Width;
    reference.isSigned = settings.Type.Signed;
    reference.bigEndian = settings.Type.BigEndian;
    reference.align = settings.Align;
    reference.rangeStart = settings.RangeStart;
    reference.rangeEnd = settings.RangeEnd;
    reference.candidates = before;
    // The steps of this test type their numbers in decimal.
    const auto number = [](const std::string& text) { return text.empty() ? std::int64_t{0} : std::stoll(text); };
    // Operand is the number for the newer state, or the amount or high end; Before is the number
    // for the base state, or the low end. An empty text counts as 0.
    const std::int64_t operand = number(request.Operand);
    const std::int64_t earlier = number(request.Before);
    // Set ahead of the switch because the relations by an amount go through the default case,
    // which fills in nothing but the method.
    reference.amount = operand;
    switch (request.Kind) {
    case Rule::ZeroInFile1:
    case Rule::ZeroInFile2:
        reference.method = marvek::SearchMethod::Zero;
        reference.zeroFile = request.Kind == Rule::ZeroInFile1 ? 1 : 2;
        reference.zeroValue = operand;
        break;
    case Rule::Values:
        // An exact step asks for a value in both states, Before in the base and Operand in the
        // other. Without Exact the base may hold anything, hence the nullopt in the first place of
        // wanted.
        if (request.Exact) {
            reference.method = marvek::SearchMethod::Exact;
            reference.exact[0] = static_cast<double>(earlier);
            reference.exact[1] = static_cast<double>(operand);
        } else {
            reference.method = marvek::SearchMethod::Values;
            reference.wanted = {std::nullopt, operand};
        }
        break;
    case Rule::Below:
    case Rule::Above:
        reference.method = request.Kind == Rule::Below ? marvek::SearchMethod::Below : marvek::SearchMethod::Above;
        reference.low = operand;
        break;
    case Rule::Between:
        reference.method = marvek::SearchMethod::Between;
        reference.low = earlier;
        reference.high = operand;
        break;
    case Rule::Every: break;
    default:
        // A relation between two states: the method of its row.
        reference.method = *marvek::StepOf(request.Kind).Method;
        break;
    }
    reference.run(base, state);
    // The spans of regions chosen: only values wholly inside one stay.
    std::vector<std::int64_t> offsets = ReportOffsets(reference.report);
    // The reference scan knows the range but not the spans, so these are applied afterwards to its
    // result. As a step judges each offset by itself, filtering after the scan gives the same list
    // as filtering before it.
    std::erase_if(offsets, [&settings](std::int64_t offset) { return !settings.Covers(offset); });
    return offsets;
}

// Draws type, alignment, range and spans independently, so that a round may have a range and spans
// at once, or neither. The order of the draws is part of what the fixed seed reproduces: a draw
// added here changes all later rounds.
marvek::SearchSettings RandomSettings(std::mt19937_64& rng, std::size_t size)
{
    marvek::SearchSettings settings;
    settings.Type.Width = std::uniform_int_distribution<int>(1, 4)(rng);
    settings.Type.Signed = std::bernoulli_distribution(0.4)(rng);
    settings.Type.BigEndian = std::bernoulli_distribution(0.4)(rng);
    // Shifts by 0, 1 or 2 give alignments of 1, 2 or 4, whatever the width, so a 3-byte value may
    // well be searched at steps of 4.
    settings.Align = 1 << std::uniform_int_distribution<int>(0, 2)(rng);
    if (std::bernoulli_distribution(0.3)(rng)) {
        // The start may equal the size, which leaves nothing to scan, and the end may lie up to
        // 2,000 bytes past the state. Both are meant to be handled like any other range.
        settings.RangeStart = std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(size))(rng);
        settings.RangeEnd = settings.RangeStart + std::uniform_int_distribution<std::int64_t>(1, 2000)(rng);
    }
    if (std::bernoulli_distribution(0.3)(rng)) {
        // Regions apart, as a layout's chosen regions are after joining.
        std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, 300)(rng);
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) {
            const std::int64_t end = at + std::uniform_int_distribution<std::int64_t>(1, 900)(rng);
            settings.Spans.push_back({at, end});
            // The gap is at least 1, so the spans ascend and never touch. The last one may end as
            // far out as 3800, past the largest state of 3,000 bytes.
            at = end + std::uniform_int_distribution<std::int64_t>(1, 400)(rng);
        }
    }
    return settings;
}

} // namespace

// Runs random steps in lockstep with ReferenceStep, feeding each result into the next, then walks
// the history back and forth, and at last replays the same requests under other settings. The
// expected lists gathered on the way forward serve again as the expected lists of the redo.
TEST(StateSearch, StepsUndoRedoAndReplayMatchTheReferenceScan)
{
    TempDir dir;
    std::mt19937_64 rng(4242);
    SnapshotStore store(1 << 24, dir.file("cache"));
    std::vector<Rule> tests;
    for (const marvek::StepRow& row : marvek::StepRows()) {
        // The exact form of Values has a row of its own with the same Test. It is skipped here,
        // since Values would otherwise be drawn twice as often; the exact form is chosen by a
        // separate draw below.
        if (row.Test != Rule::Values || !row.Exact) {
            tests.push_back(row.Test);
        }
    }
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
        const std::vector<Bytes> files = RandomStates(rng, 4, size);
        StateSearch search;
        search.SetSettings(RandomSettings(rng, size));
        // Read back from the search rather than kept from the draw, so that the reference works
        // with the settings the search really holds.
        const marvek::SearchSettings settings = search.Settings();
        std::optional<std::vector<std::int64_t>> start;
        if (std::bernoulli_distribution(0.25)(rng)) {
            start.emplace();
            // The list runs up to 7 bytes past the last valid offset, so the steps must also cope
            // with listed offsets where no whole value fits.
            for (std::int64_t at = 0; at < static_cast<std::int64_t>(size) + 8; ++at) {
                if (std::bernoulli_distribution(0.4)(rng)) {
                    start->push_back(at);
                }
            }
            search.StartFromOffsets(*start, "listed");
        }
        for (std::size_t k = 0; k < files.size(); ++k) {
            ASSERT_EQ(search.AddFile(dir.write(Numbered("s", k), files[k]), store), std::nullopt);
        }
        // Steps between any two states, newer or older; each checked, then
        // undone and redone.
        std::vector<std::vector<std::int64_t>> after;
        const int count = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int s = 0; s < count; ++s) {
            const Rule test = tests[std::uniform_int_distribution<std::size_t>(0, std::size(tests) - 1)(rng)];
            const std::size_t state = std::uniform_int_distribution<std::size_t>(1, 3)(rng);
            // Base is drawn below state, so a step never pairs a state with itself, which
            // CheckStep would refuse.
            const std::size_t base = std::uniform_int_distribution<std::size_t>(0, state - 1)(rng);
            std::int64_t operand = 0;
            std::int64_t before = 0;
            const bool exact = test == Rule::Values && std::bernoulli_distribution(0.5)(rng);
            const std::int64_t wanted[] = {0, 40, 45, 5, 50, 0xFF};
            auto value = [&] {
                const std::int64_t v = wanted[std::uniform_int_distribution<std::size_t>(0, std::size(wanted) - 1)(rng)];
                // A value the type cannot hold becomes 0: 0xFF does not fit a signed byte.
                // Otherwise CheckStep would refuse the request and the round would fail for the
                // wrong reason.
                return settings.Type.Holds(v) ? v : 0;
            };
            if (StepRequest::TakesAmount(test)) {
                // Both amounts are above 0, as the steps by an amount refuse 0, and both fit the
                // narrowest type.
                operand = std::bernoulli_distribution(0.5)(rng) ? 5 : 1;
            } else if (StepRequest::TakesOperand(test)) {
                operand = value();
                before = value();
                // Between takes its low end from Before and its high end from Operand and refuses
                // them the wrong way round, so 45 and 5 are swapped to 5 and 45.
                if (test == Rule::Between && before > operand) {
                    std::swap(before, operand);
                }
            }
            const StepRequest request =
                search.Request(base, state, test, std::to_string(operand), std::to_string(before), exact);
            ASSERT_EQ(search.CheckStep(request), std::nullopt);
            // Taken before Narrow replaces the candidates: the reference must start from the same
            // set as the step. A null set is passed on as nullopt, meaning all offsets, not as an
            // empty list.
            const auto candidates = search.Candidates();
            const auto expected = ReferenceStep(settings, request, files[base], files[state],
                                                candidates ? std::optional(candidates->ToVector()) : std::nullopt);
            Silent silent;
            ASSERT_EQ(search.Narrow(request, silent), std::nullopt);
            ASSERT_EQ(Offsets(search), expected) << search.Describe(search.Steps().size() - 1);
            after.push_back(expected);
        }
        const auto requests = search.Requests();
        search.UndoTo(0);
        // Compared as optionals, since a search without a list must return to a null set, and an
        // empty set would be wrong there. Offsets() would hide that difference.
        EXPECT_EQ(search.Candidates() ? std::optional(search.Candidates()->ToVector()) : std::nullopt, start);
        for (std::size_t s = 0; s < after.size(); ++s) {
            ASSERT_TRUE(search.RedoStep());
            ASSERT_EQ(Offsets(search), after[s]) << "redo " << s;
        }
        // With the last undone step made again there is nothing left to redo, and the call says so
        // instead of failing.
        EXPECT_FALSE(search.RedoStep());

        // The same steps with other settings, run again: as if made with them.
        StateSearch::Snapshot snapshot = search.Snap();
        // Only the snapshot gets the new settings. The search keeps its own until AdoptReplay, so
        // a replay that fails leaves it untouched.
        snapshot.Settings = RandomSettings(rng, size);
        Silent silent;
        StateSearch::ReplayOutcome replay = StateSearch::Replay(snapshot, requests, silent);
        // A value typed for the first type may be none of the second (255
        // as a signed byte): the replay stops at that step and says so.
        const auto misfit = std::find_if(requests.begin(), requests.end(), [&](const StepRequest& r) {
            return r.CheckNumbers(snapshot.Settings.Type).has_value();
        });
        if (misfit != requests.end()) {
            ASSERT_TRUE(replay.Failure);
            EXPECT_EQ(replay.FailedStep, static_cast<std::size_t>(misfit - requests.begin()));
            EXPECT_EQ(replay.Failure->Text, *misfit->CheckNumbers(snapshot.Settings.Type));
            // A failed replay has no candidates to compare and is not adopted; the round ends
            // here.
            continue;
        }
        ASSERT_FALSE(replay.Failure);
        // The replay begins at the listed start, or at every offset, and not at the candidates the
        // search has now: with other settings an offset dropped before may stay.
        std::optional<std::vector<std::int64_t>> chain = start;
        for (const StepRequest& request : requests) {
            // A request names its states by their identity, not by position, so IndexOf finds the
            // place in files.
            chain = ReferenceStep(snapshot.Settings, request, files[*search.IndexOf(request.Base)],
                                  files[*search.IndexOf(request.State)], chain);
        }
        search.AdoptReplay(std::move(replay));
        EXPECT_EQ(search.Settings(), snapshot.Settings);
        EXPECT_EQ(search.Steps().size(), requests.size());
        // The chain holds a value even when start is empty, as a round makes at least one step and
        // ReferenceStep returns a list.
        EXPECT_EQ(Offsets(search), *chain);
    }
}

// Asks NextPair before each step and takes the pair it offers, so the test covers both the default
// pairs and the narrowing along a whole series of states.
TEST(StateSearch, StatesAddedTogetherAreTakenPairByPair)
{
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    StateSearch search;
    EXPECT_EQ(search.NextPair(), std::nullopt);
    // Health 100, 99, 98, 98, 97 at offset 4; the rest changes each time.
    const int health[] = {100, 99, 98, 98, 97};
    for (std::size_t k = 0; k < 5; ++k) {
        // The filler goes 0, 7, 14, 21, 28 and so rises at each state, which drops it at the first
        // Decreased step. Offset 4 alone follows the pattern of the steps.
        Bytes bytes(16, static_cast<std::uint8_t>(k * 7));
        bytes[4] = static_cast<std::uint8_t>(health[k]);
        ASSERT_EQ(search.AddFile(dir.write(Numbered("slot", k), bytes), store), std::nullopt);
    }
    const Rule steps[] = {Rule::Decreased, Rule::Decreased, Rule::Unchanged, Rule::Decreased};
    Silent silent;
    for (std::size_t s = 0; s < 4; ++s) {
        const auto pair = search.NextPair();
        ASSERT_TRUE(pair);
        EXPECT_EQ(*pair, std::make_pair(s, s + 1));
        ASSERT_EQ(search.Narrow(search.Request(pair->first, pair->second, steps[s]), silent), std::nullopt);
    }
    EXPECT_EQ(Offsets(search), (std::vector<std::int64_t>{4}));
    // Steps and states are counted from 0 in the code and states from 1 in the text: step 2 joins
    // states 2 and 3, shown as 3 and 4.
    EXPECT_EQ(search.Describe(2), "state 3 \u2192 state 4: unchanged");
    // All narrowed: the newest against the one before it.
    EXPECT_EQ(search.NextPair(), std::make_pair(std::size_t{3}, std::size_t{4}));
}

// Follows the size of the history as well as its content: a step must cost no more than what it
// removed, and a step over an empty set must cost no reading at all.
TEST(StateSearch, HistoryKeepsWhatStepsRemovedAndAStepOverNothingReadsNothing)
{
    TempDir dir;
    SnapshotStore store(1 << 24, dir.file("cache"));
    StateSearch search;
    // 1 MiB states; 1,000 offsets go down, 10 of them go down again.
    Bytes one(1 << 20, 9);
    Bytes two = one;
    Bytes three = one;
    for (std::size_t i = 0; i < 1000; ++i) {
        // The last place written is 999 * 1000 = 999,000, inside the 1,048,576 bytes. Of the 1,000
        // offsets that fall from 9 to 5, those with i = 0, 100, ..., 900 fall on to 1.
        two[i * 1000] = 5;
        three[i * 1000] = i % 100 == 0 ? 1 : 5;
    }
    for (const Bytes* bytes : {&one, &two, &three}) {
        ASSERT_EQ(search.AddFile(dir.write(Numbered("s", search.StateCount()), *bytes), store), std::nullopt);
    }
    Silent silent;
    ASSERT_EQ(search.Narrow(search.Request(0, 1, Rule::Decreased), silent), std::nullopt);
    // A step from every offset keeps nothing: undoing it brings every offset.
    EXPECT_EQ(search.Steps()[0].Removed, nullptr);
    EXPECT_EQ(search.Candidates()->Count(), 1000u);
    ASSERT_EQ(search.Narrow(search.Request(1, 2, Rule::Decreased), silent), std::nullopt);
    ASSERT_NE(search.Steps()[1].Removed, nullptr);
    EXPECT_EQ(search.Steps()[1].Removed->Count(), 990u);
    // At most 8 bytes an offset and a small fixed part, 7,984 bytes here. A set kept as one bit
    // for each offset of the state would take 131,072 and fail this.
    EXPECT_LE(search.Steps()[1].Removed->MemoryBytes(), 990u * 8 + 64);
    EXPECT_EQ(search.Candidates()->Count(), 10u);

    // Nothing left, then many steps over nothing: none reads a byte or
    // ticks, each keeps an empty set.
    ASSERT_EQ(search.Narrow(search.Request(0, 2, Rule::Increased), silent), std::nullopt);
    ASSERT_TRUE(search.Candidates()->IsEmpty());
    RecordingSink sink;
    for (int k = 0; k < 200000; ++k) {
        ASSERT_EQ(search.Narrow(search.Request(k % 2, 2, Rule::Unchanged), sink), std::nullopt);
    }
    EXPECT_EQ(sink.begins, 0);
    EXPECT_TRUE(sink.ticks.empty());
    // The three steps before the loop and the 200,000 in it: a step that finds nothing to do is
    // still recorded and can be undone.
    EXPECT_EQ(search.Steps().size(), 200003u);
    EXPECT_TRUE(search.Steps().back().Removed->IsEmpty());

    // Undo back to step 2 restores the candidates by putting back what each
    // step removed; a new step then drops the undone ones.
    search.UndoTo(2);
    EXPECT_EQ(search.Candidates()->Count(), 10u);
    // 200,003 steps less the two that stay.
    EXPECT_EQ(search.Undone().size(), 200001u);
    search.UndoTo(1);
    EXPECT_EQ(search.Candidates()->Count(), 1000u);
    search.UndoTo(0);
    EXPECT_EQ(search.Candidates(), nullptr);
    ASSERT_TRUE(search.RedoStep());
    EXPECT_EQ(search.Candidates()->Count(), 1000u);
    std::size_t dropped = 0;
    // Run and committed in two calls instead of through Narrow, because Commit reports how many
    // undone steps it dropped: one of 200,003 was redone, which leaves 200,002.
    auto outcome = StateSearch::RunStep(search.Snap(), search.Request(0, 1, Rule::Differ), silent);
    ASSERT_EQ(search.Commit(std::move(outcome), &dropped), std::nullopt);
    EXPECT_EQ(dropped, 200002u);
    EXPECT_TRUE(search.Undone().empty());
}

// Splits a step into RunStep, which works on a snapshot, and Commit, which changes the search.
// Between the two the step may be cancelled or the candidates may change, and in both cases Commit
// must leave the search alone.
TEST(StateSearch, CancelAndStaleStepsLeaveTheCandidatesAsTheyWere)
{
    TempDir dir;
    SnapshotStore store(1 << 26, dir.file("cache"));
    // Three chunks, so that a cancel raised at a tick is seen at the next.
    Bytes one(3 << 20, 1);
    Bytes two = one;
    for (std::size_t i = 0; i < two.size(); i += 3) {
        two[i] = 2;
    }
    StateSearch search;
    const std::string twoPath = dir.write("two", two);
    ASSERT_EQ(search.AddFile(dir.write("one", one), store), std::nullopt);
    ASSERT_EQ(search.AddFile(twoPath, store), std::nullopt);
    RecordingSink sink;
    ASSERT_EQ(search.Narrow(search.Request(0, 1, Rule::Increased), sink), std::nullopt);
    const auto first = search.Candidates();
    // Adding 2 before the division rounds up, since offset 0 is one of those changed; the count is
    // right for sizes that are no multiple of 3 as well.
    ASSERT_EQ(first->Count(), (two.size() + 2) / 3);

    std::atomic<bool> cancel{false};
    // The flag is raised from inside the running step, so the cancel arrives in the middle of the
    // work and needs no second thread or timing.
    sink.onTick = [&](std::int64_t k) {
        if (k == 3) {
            cancel = true;
        }
    };
    const StepRequest request = search.Request(0, 1, Rule::Unchanged);
    StateSearch::StepOutcome outcome = StateSearch::RunStep(search.Snap(), request, sink, &cancel);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Left, nullptr);
    // Committing a cancelled outcome is no failure: there is no message, and no step is added.
    EXPECT_EQ(search.Commit(std::move(outcome)), std::nullopt);
    EXPECT_EQ(search.Steps().size(), 1u);
    // Compares the pointers, so the very same set must still be in place and not an equal copy.
    EXPECT_EQ(search.Candidates(), first);

    // A step computed from candidates that an undo has replaced is not kept.
    sink.onTick = nullptr;
    StateSearch::StepOutcome stale = StateSearch::RunStep(search.Snap(), request, sink);
    // Comes between RunStep and Commit on purpose. The outcome was computed from the candidates of
    // one step, and committing it now would put a result on top of a set it does not follow from.
    search.UndoTo(0);
    ASSERT_TRUE(search.Commit(std::move(stale)).has_value());
    EXPECT_EQ(search.Steps().size(), 0u);

    // The slot written again after it was added: the state keeps what it
    // read, and the step runs on it.
    { std::ofstream(twoPath, std::ios::binary | std::ios::trunc) << "changed"; }
    EXPECT_FALSE(search.State(1).FileStillHoldsIt());
    ASSERT_EQ(search.Narrow(search.Request(0, 1, Rule::Increased), sink), std::nullopt);
    EXPECT_EQ(search.Candidates()->Count(), first->Count());

    // A replay cancelled changes nothing.
    cancel = true;
    auto replay = StateSearch::Replay(search.Snap(), search.Requests(), sink, &cancel);
    EXPECT_TRUE(replay.Cancelled);
    const auto kept = search.Candidates();
    search.AdoptReplay(std::move(replay));
    EXPECT_EQ(search.Candidates(), kept);
}

// Compares the full texts, because they are what the user reads: a reworded message has to be
// changed here too. The refusals come from CheckStep, before anything is scanned; the unequal
// sizes are a warning from Narrow, whose step is kept.
TEST(StateSearch, RefusalsAndSizesAreSaid)
{
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    StateSearch search;
    const std::string missing = dir.file("missing.sav");
    const struct {
        std::string path;
        std::string text;
    } states[] = {
        {missing, "The state \"" + missing + "\" cannot be read: No such file or directory"},
        {dir.path(), "The state \"" + dir.path() + "\" cannot be read: Is a directory"},
    };
    for (const auto& c : states) {
        const auto failure = search.AddFile(c.path, store);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Text, c.text);
    }
    EXPECT_EQ(search.StateCount(), 0u);

    // A report that does not parse: the start stays as it was.
    search.StartFromOffsets({1, 2, 3}, "earlier");
    const std::string bad = dir.write("bad.txt", std::string("\"# Offset File1 File2\"\r\n1,5,0,0\r\n2,x,1,1\r\n"));
    const auto failure = search.StartFromReport(bad);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Text, "The earlier report \"" + bad + "\" line 3 does not parse: the offset is not a whole number");
    EXPECT_EQ(Offsets(search), (std::vector<std::int64_t>{1, 2, 3}));

    // Numbers out of the type's range.
    StateSearch two;
    const std::string a = dir.write("a", Bytes(4, 0));
    const std::string b = dir.write("b", Bytes(6, 0));
    ASSERT_EQ(two.AddFile(a, store), std::nullopt);
    ASSERT_EQ(two.AddFile(b, store), std::nullopt);
    // The first number is Operand and the second Before. In the exact request 3 fits and 300 does
    // not, so both are checked; in Between the high end 3 comes first and the low end 9 after it.
    // A change by at least 0 is allowed, while an increase by 0 is not.
    const std::pair<StepRequest, std::string> refusals[] = {
        {two.Request(0, 1, Rule::IncreasedBy, "0"), "The amount must be from 1 to 255 for an unsigned 1-byte value"},
        {two.Request(0, 1, Rule::DecreasedBy, "256"), "The amount must be from 1 to 255 for an unsigned 1-byte value"},
        {two.Request(0, 1, Rule::Values, "-1"), "The value must be from 0 to 255 for an unsigned 1-byte value"},
        {two.Request(0, 1, Rule::Values, "3", "300", true), "The value must be from 0 to 255 for an unsigned 1-byte value"},
        {two.Request(0, 1, Rule::ZeroInFile2, "999"), "The value must be from 0 to 255 for an unsigned 1-byte value"},
        {two.Request(0, 1, Rule::Below, "1.5"), "The value \"1.5\" is not a number"},
        {two.Request(0, 1, Rule::Between, "3", "9"), "The low end 9 is above the high end 3"},
        {two.Request(0, 1, Rule::ChangedByAtLeast, "-1"), "The amount must be from 0 to 255 for an unsigned 1-byte value"},
        {two.Request(1, 1, Rule::Differ), "A step compares two states of the search; add another state first"},
    };
    for (const auto& [request, text] : refusals) {
        const auto refusal = two.CheckStep(request);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->Text, text);
    }
    // States of two sizes: said at each step that pairs them, whichever is
    // the longer.
    EXPECT_EQ(two.SizeDiffersFrom(1), std::optional<std::size_t>(0));
    Silent silent;
    const std::string shorterFirst = "State 1 \"" + a + "\" holds 4 bytes and state 2 \"" + b +
                                     "\" 6 bytes: the step compared the first 4 bytes only, which state 1 holds; the "
                                     "offsets past them are no candidates now";
    const std::string longerFirst = "State 2 \"" + b + "\" holds 6 bytes and state 1 \"" + a +
                                    "\" 4 bytes: the step compared the first 4 bytes only, which state 1 holds; the "
                                    "offsets past them are no candidates now";
    // The second pair runs over the candidates 0 to 3 that the first has left. It warns again
    // although none of them lies past the shorter state, as the warning depends on the two sizes
    // and not on the candidates.
    for (const auto& [base, state, text] : {std::tuple{0, 1, shorterFirst}, std::tuple{1, 0, longerFirst}}) {
        const auto warning = two.Narrow(two.Request(base, state, Rule::Unchanged), silent);
        ASSERT_TRUE(warning.has_value());
        EXPECT_EQ(warning->Type, marvek::Message::Kind::Warning);
        EXPECT_EQ(warning->Text, text);
    }
    EXPECT_EQ(Offsets(two), (std::vector<std::int64_t>{0, 1, 2, 3}));
}

// Compares the export byte for byte with the reference scan's report over all four states, then
// goes through the ways a write can fail, checking after these that neither the old report nor a
// state's file has changed.
TEST(StateSearch, ExportWritesOneValueColumnPerStateBesideTheTarget)
{
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    std::mt19937_64 rng(99);
    const std::vector<Bytes> files = RandomStates(rng, 4, 5000);
    StateSearch search;
    marvek::SearchSettings settings;
    settings.Type.Width = 2;
    settings.Type.Signed = true;
    search.SetSettings(settings);
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < files.size(); ++k) {
        paths.push_back(dir.write(Numbered("s", k), files[k]));
        ASSERT_EQ(search.AddFile(paths.back(), store), std::nullopt);
    }
    Silent silent;
    ASSERT_EQ(search.Narrow(search.Request(0, 3, Rule::Differ), silent), std::nullopt);
    // Without this a search that kept nothing would let the comparison below pass with little more
    // than a header.
    ASSERT_FALSE(search.Candidates()->IsEmpty());

    ReferenceScan reference;
    reference.byteSize = 2;
    reference.isSigned = true;
    reference.method = marvek::SearchMethod::Values;
    // The reference is given the search's own candidates, so this checks the written columns
    // alone; the steps are checked elsewhere.
    reference.candidates = search.Candidates()->ToVector();
    reference.run(files);

    // Written through a link: the target is replaced, the link stays.
    const std::string report = dir.write("report.txt", std::string("\"# Offset File1 File2\"\r\n"));
    std::filesystem::create_symlink(report, dir.file("link.txt"));
    // Starts as true, so the check for false after the call shows that Write sets it and does not
    // merely leave it.
    bool cancelled = true;
    EXPECT_EQ(CandidateExport::Write(search.Snap(), dir.file("link.txt"), silent, nullptr, cancelled), std::nullopt);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(TempDir::read(report), reference.report);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));

    // A full disk, and a report path that is one of the states.
    const auto full = CandidateExport::Write(search.Snap(), "/dev/full", silent, nullptr, cancelled);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->Text, "Cannot write the output file \"/dev/full\": No space left on device");
    // Refused: a state's file, a folder that is not there; a cancel leaves
    // the old report; nothing is left beside it.
    const auto onState = CandidateExport::Write(search.Snap(), paths[2], silent, nullptr, cancelled);
    ASSERT_TRUE(onState.has_value());
    EXPECT_EQ(onState->Text, "\"" + paths[2] + "\" is the file of state 3; choose another name for the report");
    EXPECT_EQ(TempDir::read(paths[2]), std::string(files[2].begin(), files[2].end()));
    const auto nowhere = CandidateExport::Write(search.Snap(), dir.file("none/r.txt"), silent, nullptr, cancelled);
    ASSERT_TRUE(nowhere.has_value());
    EXPECT_EQ(nowhere->Text,
              "Cannot create the output file \"" + dir.file("none/r.txt") + "\": No such file or directory");
    std::atomic<bool> cancel{true};
    const auto stopped = CandidateExport::Write(search.Snap(), report, silent, &cancel, cancelled);
    // A cancelled export gives both the flag and a message, so a caller that wants to stay quiet
    // about a cancel has to look at the flag first.
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(TempDir::read(report), reference.report);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // Counts everything in the folder, so a temporary file left by a failed or cancelled write
    // would show, as would anything made at the store's cache path.
    EXPECT_EQ(entries, files.size() + 2);  // the states, the report and its link

    // What may be replaced without a question.
    const struct {
        std::string path;
        bool replaceable;
    } targets[] = {
        {report, true},
        {dir.file("new.txt"), true},
        {paths[0], false},
        {dir.write("notes.txt", std::string("my notes")), false},
    };
    for (const auto& t : targets) {
        EXPECT_EQ(marvek::MayReplaceWithoutAsking(t.path), t.replaceable) << t.path;
    }
}

// Builds the expected order from plain lists and a stable sort and compares it with CandidateOrder
// for each request, once for unsigned and once for signed values, as the sign changes both the
// sort and the filter.
TEST(CandidateOrder, SortsAndFiltersLikeANaiveTable)
{
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    std::mt19937_64 rng(5);
    const std::vector<Bytes> files = RandomStates(rng, 3, 4000);
    for (const bool isSigned : {false, true}) {
        StateSearch search;
        marvek::ValueType type;
        type.Width = 2;
        type.Signed = isSigned;
        { marvek::SearchSettings settings; settings.Type = type; search.SetSettings(settings); }
        for (std::size_t k = 0; k < files.size(); ++k) {
            ASSERT_EQ(search.AddFile(dir.write(Numbered("s", k), files[k]), store), std::nullopt);
        }
        // Every other offset, and two past the end of every state.
        std::vector<std::int64_t> list;
        for (std::int64_t at = 0; at < 4000; at += 2) {
            list.push_back(at);
        }
        list.push_back(5000);
        list.push_back(5001);
        search.StartFromOffsets(list, "listed");

        // A byte past the end of the state reads as 0, so the listed offsets 5000 and 5001 have
        // the value 0 in all three states and take part in sort and filter like any other row.
        auto value = [&](std::size_t k, std::int64_t at) -> std::int64_t {
            unsigned char b[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const auto p = static_cast<std::size_t>(at + i);
                b[i] = p < files[k].size() ? files[k][p] : 0;
            }
            return type.Whole(type.Read(b));
        };
        using Key = CandidateOrder::Key;
        // The fields are the key, the state it reads, whether to go downwards, and the filter. The
        // last filter is 32768 for the unsigned type and 32768 - 65536 = -32768 for the signed
        // one: the same two bytes under both readings.
        const std::vector<CandidateOrder::Request> requests = {
            {Key::Offset, 0, true, std::nullopt},  {Key::Value, 1, false, std::nullopt},
            {Key::Value, 0, true, std::nullopt},   {Key::Difference, 0, false, std::nullopt},
            {Key::Difference, 0, true, 40},        {Key::Offset, 0, false, 50},
            {Key::Value, 2, false, 0x8000 - 0x10000 * isSigned},
        };
        for (const auto& request : requests) {
            SCOPED_TRACE(std::to_string(static_cast<int>(request.SortKey)) + (request.Descending ? " down" : " up"));
            Silent silent;
            const auto outcome = CandidateOrder::Build(search.Snap(), request, silent);
            ASSERT_FALSE(outcome.Failure.has_value());
            ASSERT_NE(outcome.Rows, nullptr);

            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::int64_t at = list[i];
                // A number in the filter matches the offset itself or the value in any of the
                // three states, so 50 keeps offset 50 whatever it holds. The difference is not
                // searched.
                const bool pass = !request.Filter || at == *request.Filter || value(0, at) == *request.Filter ||
                                  value(1, at) == *request.Filter || value(2, at) == *request.Filter;
                if (pass) {
                    expected.push_back(i);
                }
            }
            auto key = [&](std::size_t i) {
                const std::int64_t at = list[i];
                return request.SortKey == Key::Offset  ? at
                       : request.SortKey == Key::Value ? value(request.State, at)
                                                       : value(2, at) - value(1, at);
            };
            // The palette gives many equal keys. They stay in the order of the candidate list in
            // both directions, so sorting downwards is not the reverse of sorting upwards.
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return request.Descending ? key(a) > key(b) : key(a) < key(b);
            });
            std::vector<std::size_t> got;
            for (std::size_t row = 0; row < outcome.Rows->size(); ++row) {
                // A row holds the index of a candidate in the set, not its offset.
                got.push_back((*outcome.Rows)[row]);
            }
            EXPECT_EQ(got, expected);
        }
        Silent silent;
        // The default request asks for the order the candidates already have, and no rows are
        // built for it. Null with no failure means the set's own order, so a caller must check for
        // it before reading rows.
        EXPECT_EQ(CandidateOrder::Build(search.Snap(), {}, silent).Rows, nullptr);
    }
}

// Four files that differ in known places, and a null cache as a fifth state, are read together.
// Differs compares all the states at an offset, while ChangedFromPrevious compares a row with the
// one above it.
TEST(ByteNeighbourhood, MarksDifferingBytesAndTheWindow)
{
    TempDir dir;
    Bytes one(100, 0x11);
    Bytes two = one;
    two[40] = 0x22;
    Bytes three = two;
    three[41] = 0x33;
    Bytes shorter(50, 0x11);  // ends inside the bytes shown
    std::vector<marvek::PageCache> caches;
    std::vector<marvek::InputFile> files(4);
    const std::vector<Bytes> all = {one, two, three, shorter};
    for (std::size_t k = 0; k < all.size(); ++k) {
        ASSERT_TRUE(files[k].Open(dir.write(Numbered("f", k), all[k]), false));
        caches.emplace_back(files[k].Descriptor());
    }
    marvek::ByteNeighbourhood bytes;
    // The pointers are taken after the last emplace_back, since a growing vector moves its
    // elements and would leave earlier pointers dangling.
    bytes.Read(40, 2, {&caches[0], &caches[1], &caches[2], &caches[3], nullptr});
    EXPECT_EQ(bytes.First(), 16);
    ASSERT_EQ(bytes.Rows().size(), 5u);
    auto cell = [&](std::size_t state, std::int64_t offset) { return bytes.Rows()[state][static_cast<std::size_t>(offset - 16)]; };
    for (std::size_t k = 0; k < 4; ++k) {
        // Differs is set in all four rows, also in those that hold the common value: at 40 the
        // bytes are 0x11, 0x22, 0x22, 0x11. Offset 39 is equal everywhere, and the null fifth
        // cache does not make it a difference.
        EXPECT_TRUE(cell(k, 40).Differs && cell(k, 41).Differs);
        EXPECT_TRUE(cell(k, 40).InWindow && cell(k, 41).InWindow && !cell(k, 42).InWindow && !cell(k, 39).InWindow);
        EXPECT_FALSE(cell(k, 39).Differs);
    }
    // The first state has nothing before it, so its bytes are never marked as changed, even where
    // they differ from later ones.
    EXPECT_FALSE(cell(0, 40).ChangedFromPrevious);
    EXPECT_TRUE(cell(1, 40).ChangedFromPrevious);
    EXPECT_FALSE(cell(1, 41).ChangedFromPrevious);
    EXPECT_TRUE(cell(2, 41).ChangedFromPrevious);
    EXPECT_FALSE(cell(2, 40).ChangedFromPrevious);
    // Past the end of the fourth state: absent, and a difference.
    EXPECT_TRUE(cell(3, 49).Present);
    EXPECT_FALSE(cell(3, 50).Present);
    EXPECT_TRUE(cell(0, 50).Differs);
    EXPECT_EQ(cell(3, 50).Byte, 0);
    // A file that ends early is no error, its cells are just absent. A state without a cache keeps
    // its row, so that the rows still match the states, and has its error text set.
    EXPECT_TRUE(bytes.Errors()[3].empty());
    EXPECT_FALSE(bytes.Errors()[4].empty());

    // Near the start the view begins at 0.
    bytes.Read(3, 4, {&caches[0]});
    EXPECT_EQ(bytes.First(), 0);
}

TEST(StateSearch, PackedStatesAreSearchedDecoded)
{
    // The same hunt over gzip-packed states and over the raw ones keeps the
    // same candidates; a packed state that does not decode is refused with
    // the reason, and an archive with several members too.
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    // Offset 0 falls 50, 45, 40 and offset 3 falls 9, 8, 7; offset 1 rises and offset 2 stays. A
    // Decreased step from the first to the last state so keeps 0 and 3.
    const std::vector<Bytes> raw = {Bytes{50, 0, 7, 9}, Bytes{45, 0, 7, 8}, Bytes{40, 1, 7, 7}};
    StateSearch plain;
    StateSearch packed;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const std::string path = dir.write(Numbered("s", k), raw[k]);
        ASSERT_EQ(plain.AddFile(path, store), std::nullopt);
        // The option k keeps the raw file beside the packed one, and n leaves its name and time
        // out of the gzip header. The test needs gzip and zip on the path.
        ASSERT_EQ(std::system(("gzip -kn '" + path + "'").c_str()), 0);
        ASSERT_EQ(packed.AddFile(path + ".gz", store), std::nullopt);
        EXPECT_EQ(packed.State(k).ReadAs(), "gzip");
        EXPECT_EQ(packed.State(k).Size(), 4);
        EXPECT_EQ(plain.State(k).ReadAs(), "");
        // The same bytes, held once.
        EXPECT_EQ(packed.State(k).SharedContent(), plain.State(k).SharedContent());
    }
    Silent silent;
    for (StateSearch* search : {&plain, &packed}) {
        ASSERT_EQ(search->Narrow(search->Request(0, 2, Rule::Decreased), silent), std::nullopt);
    }
    EXPECT_EQ(Offsets(packed), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(Offsets(packed), Offsets(plain));

    // Twelve bytes are the 10-byte gzip header and two bytes of data: enough to be taken for gzip,
    // too few to decode.
    const std::string damaged = dir.write("damaged.gz", TempDir::read(dir.file(Numbered("s", 0)) + ".gz").substr(0, 12));
    const auto refused = packed.AddFile(damaged, store);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->Text.find("\"" + damaged + "\" cannot be decoded: the gzip data is cut short"), std::string::npos)
        << refused->Text;
    // Run from inside the folder, so that the members are named s0 and s1 without a path in front.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q both.zip " + Numbered("s", 0) + " " + Numbered("s", 1)).c_str()), 0);
    std::vector<marvek::ArchiveMember> choices;
    // With no member named, the call refuses an archive of several and fills choices, from which
    // the caller can let the user pick one.
    const auto several = packed.AddFile(dir.file("both.zip"), store, {}, &choices);
    ASSERT_TRUE(several.has_value());
    EXPECT_NE(several->Text.find("holds several members"), std::string::npos) << several->Text;
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].Name, Numbered("s", 1));
    // The count before the call is the index of the state about to be added. The refused files
    // above added none, or the index would still be right but the count higher.
    const std::size_t before = packed.StateCount();
    ASSERT_EQ(packed.AddFile(dir.file("both.zip"), store, Numbered("s", 1), &choices), std::nullopt);
    // A call that succeeds empties the list, so members left from the refusal are not offered
    // again.
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(packed.State(before).ReadAs(), "zip member " + Numbered("s", 1) + " (stored)");
    EXPECT_EQ(packed.State(before).Member(), Numbered("s", 1));
}
