// The search's steps against the naive reference scan, as the search window
// drives them: random states from a few bytes to past two of the kernel's
// chunks, every value type and alignment (counted from the bus addresses of
// regions, too), ranges and the stretches of chosen regions, a start from
// listed offsets, every method, undo and redo, and the settings changed
// between steps (the steps run again). Each round has its own seed, shown
// when it fails; MARVEK_SEARCH_SEED=N runs the rounds from seed N.

#include "reference_scan.h"
#include "reference_settings.h"
#include "report/value_text.h"
#include "search/snapshot_store.h"
#include "search/state_search.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

using marvek::SearchSettings;
using marvek::StateSearch;
using marvek::StepRequest;
using marvek::ValueType;
using Bytes = std::vector<std::uint8_t>;
using Offsets = std::optional<std::vector<std::int64_t>>;  // nothing: every offset
using Rule = marvek::MatchRule::Test;

namespace {

constexpr std::int64_t Chunk = std::int64_t{1} << 20;  // ScanKernel::ChunkWindows

// Ticks in order, 1 to 255 at most.
class CheckedTicks : public marvek::ProgressSink {
public:
    void BeginProgress() override { Last = 0; }
    void Tick(std::int64_t k) override
    {
        EXPECT_GT(k, Last);
        EXPECT_LE(k, 255);
        Last = k;
    }

private:
    std::int64_t Last = 0;
};

// A memory region of a made-up layout: its offsets and its first address.
struct Region {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint64_t address = 0;
};

// What the settings say, in the reference's words: the engine's settings
// and the regions whose addresses the alignment counts from.
struct Setup {
    SearchSettings settings;
    std::vector<Region> regions;
};

ValueType RandomType(std::mt19937_64& rng)
{
    ValueType type;
    const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
    type.Number = kind == 0 ? ValueType::Kind::Float : kind == 1 ? ValueType::Kind::Bcd : ValueType::Kind::Integer;
    const int widths[] = {1, 2, 3, 4, 8};
    do {
        type.Width = widths[std::uniform_int_distribution<int>(0, 4)(rng)];
        type.Signed = type.IsInteger() && std::bernoulli_distribution(0.5)(rng);
    } while (!type.Valid());
    type.BigEndian = std::bernoulli_distribution(0.4)(rng);
    return type;
}

// Regions apart or touching, some at addresses whose alignment differs
// from their offsets'; the stretches of some of them chosen, or of some
// stretches of their own.
Setup RandomSetup(std::mt19937_64& rng, std::int64_t size)
{
    Setup setup;
    SearchSettings& s = setup.settings;
    s.Type = RandomType(rng);
    s.Align = 1 << std::uniform_int_distribution<int>(0, 3)(rng);
    if (s.Type.IsFloat()) {
        const double tolerances[] = {0, 0, 0.25, 0.5};
        s.Tolerance = tolerances[std::uniform_int_distribution<int>(0, 3)(rng)];
    }
    const auto anywhere = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, std::max(low, high))(rng);
    };
    if (std::bernoulli_distribution(0.5)(rng)) {
        std::int64_t at = anywhere(0, size / 8);
        for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0 && at < size; --k) {
            const std::int64_t end = std::min(size, at + anywhere(1, size / 3));
            setup.regions.push_back({at, end, static_cast<std::uint64_t>(anywhere(0, 0xFFFFF))});
            at = end + (std::bernoulli_distribution(0.3)(rng) ? 0 : anywhere(1, size / 8));
        }
        for (const Region& r : setup.regions) {
            s.Phases.Add(r.start, r.end, r.address);
        }
    }
    const int limit = std::uniform_int_distribution<int>(0, 3)(rng);
    if (limit == 1 || limit == 3) {
        s.RangeStart = anywhere(0, size);
        s.RangeEnd = s.RangeStart + anywhere(1, size + 1);
    }
    if (limit >= 2) {
        // Chosen regions are joined where they touch.
        std::int64_t at = anywhere(0, size / 4);
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) {
            const std::int64_t end = at + anywhere(1, size / 3 + 8);
            s.Spans.push_back({at, end});
            at = end + anywhere(1, size / 6 + 8);
        }
    }
    return setup;
}

// States whose values move by small steps: the first random over a few
// byte values and values of the type, each next one the one before with
// some bytes and values changed.
std::vector<Bytes> RandomStates(std::mt19937_64& rng, const ValueType& type, std::size_t count, std::int64_t size)
{
    std::vector<Bytes> states(count, Bytes(static_cast<std::size_t>(size)));
    const std::uint8_t palette[] = {0, 1, 2, 0x99, 0x3F, 0x80, 0xFF, 9};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(palette) - 1);
    for (auto& b : states[0]) {
        b = palette[pick(rng)];
    }
    const double rate = std::uniform_real_distribution<double>(0.0, 0.4)(rng);
    for (std::size_t k = 1; k < count; ++k) {
        states[k] = states[k - 1];
        std::bernoulli_distribution change(rate);
        const auto length = static_cast<std::int64_t>(states[k].size());
        for (std::int64_t at = 0; at + type.Width <= length; at += type.Width) {
            if (!change(rng)) {
                continue;
            }
            // One of the type's values a little up or down, or a new byte.
            auto* p = &states[k][static_cast<std::size_t>(at)];
            const std::uint64_t raw = type.Read(p);
            const int m = std::uniform_int_distribution<int>(0, 3)(rng);
            std::uint64_t next = raw;
            if (type.IsFloat()) {
                next = type.RawOfReal(type.Real(raw) + (m == 0 ? 1.0 : m == 1 ? -0.5 : 0.25));
            } else if (type.IsBcd() && ValueType::BcdDigits(raw)) {
                next = ValueType::BcdRaw((ValueType::BcdValue(raw) + (m == 0 ? 1 : 2)) % 100);
            } else {
                next = (raw + (m == 0 ? 1 : m == 1 ? type.Mask() : 2)) & type.Mask();
            }
            if (m == 3) {
                p[std::uniform_int_distribution<int>(0, type.Width - 1)(rng)] = palette[pick(rng)];
                continue;
            }
            for (int i = 0; i < type.Width; ++i) {
                p[i] = type.ByteOf(next, i);
            }
        }
        if (std::bernoulli_distribution(0.1)(rng)) {
            // A state of another size: the step compares the bytes both hold.
            states[k].resize(static_cast<std::size_t>(std::uniform_int_distribution<std::int64_t>(size / 2, size + 9)(rng)));
        }
    }
    return states;
}

// The reference's settings for a step over `type`.
ReferenceScan ReferenceFor(const Setup& setup, const StepRequest& request)
{
    const SearchSettings& s = setup.settings;
    ReferenceScan r;
    r.byteSize = s.Type.Width;
    r.kind = s.Type.IsFloat() ? ReferenceScan::Kind::Float : s.Type.IsBcd() ? ReferenceScan::Kind::Bcd : ReferenceScan::Kind::Integer;
    r.isSigned = s.Type.Signed;
    r.bigEndian = s.Type.BigEndian;
    r.tolerance = s.Type.IsFloat() ? s.Tolerance : 0;
    r.align = s.Align;
    r.rangeStart = s.RangeStart;
    r.rangeEnd = s.RangeEnd;
    for (const Region& region : setup.regions) {
        r.addressed.push_back({region.start, region.end, region.address});
    }
    std::string why;
    const auto value = [&](const std::string& text) {
        return ReferenceNumber(r, *marvek::ValueText::Read(s.Type, text, why));
    };
    const auto amount = [&](const std::string& text) {
        return s.Type.IsFloat() ? ReferenceScan::Number::Real(std::stod(text)) : ReferenceScan::Number(std::stoll(text));
    };
    using M = marvek::SearchMethod;
    switch (request.Kind) {
    case Rule::ZeroInFile1:
    case Rule::ZeroInFile2:
        r.method = M::Zero;
        r.zeroFile = request.Kind == Rule::ZeroInFile1 ? 1 : 2;
        r.zeroValue = value(request.Operand);
        break;
    case Rule::Values:
        r.method = M::Values;
        r.wanted = {request.Exact ? std::optional(value(request.Before)) : std::nullopt, value(request.Operand)};
        break;
    case Rule::Differ: r.method = M::Difference; break;
    case Rule::Unchanged: r.method = M::Unchanged; break;
    case Rule::Increased: r.method = M::Increased; break;
    case Rule::Decreased: r.method = M::Decreased; break;
    case Rule::NotIncreased: r.method = M::NotIncreased; break;
    case Rule::NotDecreased: r.method = M::NotDecreased; break;
    case Rule::IncreasedBy: r.method = M::IncreasedBy; break;
    case Rule::DecreasedBy: r.method = M::DecreasedBy; break;
    case Rule::ChangedByAtLeast: r.method = M::ChangedByAtLeast; break;
    case Rule::Below:
    case Rule::Above:
        r.method = request.Kind == Rule::Below ? M::Below : M::Above;
        r.low = value(request.Operand);
        break;
    case Rule::Between:
        r.method = M::Between;
        r.low = value(request.Before);
        r.high = value(request.Operand);
        break;
    case Rule::Every: break;
    }
    if (StepRequest::TakesAmount(request.Kind)) {
        r.amount = amount(request.Operand);
    }
    return r;
}

// The candidates a step leaves, one offset at a time: the windows both
// states hold whole, in the range, aligned, wholly in a chosen stretch,
// among the candidates, that pass the test.
std::vector<std::int64_t> ReferenceStep(const Setup& setup, const StepRequest& request, const Bytes& base,
                                        const Bytes& state, const Offsets& before)
{
    ReferenceScan r = ReferenceFor(setup, request);
    r.candidates = before;
    const std::size_t both = std::min(base.size(), state.size());
    r.run({Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(both)),
           Bytes(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(both))});
    std::vector<std::int64_t> left;
    const auto& spans = setup.settings.Spans;
    for (const std::int64_t offset : r.offsets) {
        const bool inside = spans.empty() || std::any_of(spans.begin(), spans.end(), [&](const SearchSettings::Span& s) {
                                return offset >= s.Start && offset + r.byteSize <= s.End;
                            });
        if (inside) {
            left.push_back(offset);
        }
    }
    return left;
}

// The numbers of a step, typed as a player would: values held by a state
// somewhere, amounts of 1 or 2 (0.5 or 1 for floats).
StepRequest RandomRequest(std::mt19937_64& rng, const StateSearch& search, const std::vector<Bytes>& states)
{
    const Rule tests[] = {Rule::Differ,       Rule::Unchanged,    Rule::Increased,    Rule::Decreased,
                          Rule::IncreasedBy,  Rule::DecreasedBy,  Rule::Values,       Rule::ZeroInFile1,
                          Rule::ZeroInFile2,  Rule::NotIncreased, Rule::NotDecreased, Rule::ChangedByAtLeast,
                          Rule::Below,        Rule::Above,        Rule::Between};
    const Rule test = tests[std::uniform_int_distribution<std::size_t>(0, std::size(tests) - 1)(rng)];
    const std::size_t count = states.size();
    const std::size_t base = std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
    const std::size_t state = (base + std::uniform_int_distribution<std::size_t>(1, count - 1)(rng)) % count;
    const ValueType& type = search.Type();
    const auto held = [&] {
        const Bytes& bytes = states[std::uniform_int_distribution<std::size_t>(0, count - 1)(rng)];
        std::uint64_t raw = 0;
        if (bytes.size() >= static_cast<std::size_t>(type.Width)) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - type.Width)(rng);
            raw = type.Read(&bytes[at]);
        }
        if (!type.Comparable(raw)) {
            raw = type.IsFloat() ? type.RawOfReal(1.0) : 0;
        }
        return marvek::ValueText::Text(type, raw);
    };
    std::string operand;
    std::string before;
    if (StepRequest::TakesAmount(test)) {
        const bool one = std::bernoulli_distribution(0.5)(rng);
        operand = type.IsFloat() ? (one ? "1" : "0.5") : (one ? "1" : "2");
    } else if (StepRequest::TakesOperand(test)) {
        operand = held();
        before = held();
        if (test == Rule::Between) {
            std::string why;
            const std::uint64_t low = *marvek::ValueText::Read(type, before, why);
            const std::uint64_t high = *marvek::ValueText::Read(type, operand, why);
            if (type.IsFloat() ? type.Real(low) > type.Real(high) : type.Key(low) > type.Key(high)) {
                std::swap(before, operand);
            }
        }
    }
    return search.Request(base, state, test, operand, before, std::bernoulli_distribution(0.5)(rng));
}

Offsets Now(const StateSearch& search)
{
    return search.Candidates() ? Offsets(search.Candidates()->ToVector()) : std::nullopt;
}

std::string Shown(const Offsets& offsets)
{
    if (!offsets) {
        return "every offset";
    }
    std::string text = std::to_string(offsets->size()) + " offsets:";
    for (std::size_t i = 0; i < offsets->size() && i < 12; ++i) {
        text += " " + std::to_string((*offsets)[i]);
    }
    return text;
}

// One round: states of `size` bytes, a search over them, and a random
// sequence of steps, undos, redos and changes of the settings, each checked
// against the reference's chain of steps.
void RunRound(std::uint64_t seed, std::int64_t size, int operations)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + ", states of " + std::to_string(size) + " bytes");
    std::mt19937_64 rng(seed);
    Setup setup = RandomSetup(rng, size);
    const std::vector<Bytes> states =
        RandomStates(rng, setup.settings.Type, std::uniform_int_distribution<std::size_t>(2, 4)(rng), size);
    TempDir dir;
    marvek::SnapshotStore store(std::uint64_t{1} << 28, dir.file("cache"));
    StateSearch search;
    for (std::size_t k = 0; k < states.size(); ++k) {
        marvek::SnapshotStore::Taken taken = store.FromBytes(states[k].data(), states[k].size());
        ASSERT_TRUE(taken.Snapshot);
        search.AddState(std::make_shared<marvek::SearchState>(search.NewId(), "state" + std::to_string(k), "", "",
                                                              taken.Snapshot, std::nullopt));
    }
    search.SetSettings(setup.settings);
    // A start from an earlier report: offsets anywhere, past the end too,
    // some close together and some far apart.
    Offsets start;
    if (std::bernoulli_distribution(0.35)(rng)) {
        start.emplace();
        const double density = std::bernoulli_distribution(0.5)(rng) ? 0.3 : 0.002;
        for (std::int64_t at = 0; at < size + 16; ++at) {
            if (std::bernoulli_distribution(density)(rng)) {
                start->push_back(at);
            }
        }
        search.StartFromOffsets(*start, "earlier.txt");
    }
    // The reference's chain: the requests and the candidates after each.
    std::vector<StepRequest> requests;
    std::vector<Offsets> after;
    std::size_t done = 0;  // steps not undone
    const auto current = [&] { return done == 0 ? start : after[done - 1]; };
    const auto stateOf = [&](std::uint64_t id) -> const Bytes& { return states[*search.IndexOf(id)]; };
    for (int op = 0; op < operations; ++op) {
        const int what = std::uniform_int_distribution<int>(0, 99)(rng);
        std::string label = "operation " + std::to_string(op) + ": ";
        if (what < 60 || done == 0) {
            const StepRequest request = RandomRequest(rng, search, states);
            label += "step " + search.Describe(request);
            SCOPED_TRACE(label);
            ASSERT_EQ(search.CheckStep(request), std::nullopt);
            const Offsets expected =
                ReferenceStep(setup, request, stateOf(request.Base), stateOf(request.State), current());
            // As the window runs a step: on a snapshot, then committed.
            CheckedTicks ticks;
            StateSearch::StepOutcome outcome = StateSearch::RunStep(search.Snap(), request, ticks);
            ASSERT_EQ(outcome.Failure, std::nullopt);
            ASSERT_EQ(search.Commit(std::move(outcome)), std::nullopt);
            requests.resize(done);
            after.resize(done);
            requests.push_back(request);
            after.push_back(expected);
            ++done;
        } else if (what < 75) {
            label += "undo";
            ASSERT_TRUE(search.Undo());
            --done;
        } else if (what < 85) {
            label += "redo";
            ASSERT_EQ(search.RedoStep(), done < after.size());
            done += done < after.size() ? 1 : 0;
        } else {
            // Other settings: the steps run again with them, as the window
            // runs them, and the undone ones are dropped.
            label += "the steps again with other settings";
            SCOPED_TRACE(label);
            setup = RandomSetup(rng, size);
            StateSearch::Snapshot snapshot = search.Snap();
            snapshot.Settings = setup.settings;
            requests.resize(done);
            after.resize(done);
            CheckedTicks ticks;
            StateSearch::ReplayOutcome replay = StateSearch::Replay(snapshot, requests, ticks);
            // A number typed for one type may be no value of another.
            const auto misfit = std::find_if(requests.begin(), requests.end(), [&](const StepRequest& r) {
                return r.CheckNumbers(setup.settings.Type).has_value();
            });
            ASSERT_EQ(replay.FailedStep.has_value(), misfit != requests.end());
            requests.erase(misfit, requests.end());
            after.clear();
            Offsets chain = start;
            for (const StepRequest& request : requests) {
                chain = ReferenceStep(setup, request, stateOf(request.Base), stateOf(request.State), chain);
                after.push_back(chain);
            }
            search.AdoptReplay(std::move(replay));
            ASSERT_EQ(search.Settings(), setup.settings);
            done = requests.size();
        }
        SCOPED_TRACE(label);
        ASSERT_EQ(search.Steps().size(), done);
        const Offsets expected = current();
        const Offsets got = Now(search);
        ASSERT_EQ(got, expected) << "the search has " << Shown(got) << "; the reference " << Shown(expected);
    }
}

std::uint64_t FirstSeed(std::uint64_t fallback)
{
    const char* given = std::getenv("MARVEK_SEARCH_SEED");
    return given != nullptr ? std::strtoull(given, nullptr, 10) : fallback;
}

} // namespace

TEST(SearchDifferential, SmallStates)
{
    const std::uint64_t first = FirstSeed(1000);
    for (std::uint64_t seed = first; seed < first + 300; ++seed) {
        std::mt19937_64 rng(seed);
        RunRound(seed, std::uniform_int_distribution<std::int64_t>(0, 5000)(rng), 12);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(SearchDifferential, StatesAcrossChunks)
{
    // Around one chunk and past two, so that ranges, regions and listed
    // offsets begin and end inside chunks after the first.
    const std::int64_t sizes[] = {Chunk - 1, Chunk + 3, Chunk + 4099, 2 * Chunk + 5, Chunk + 70000, 2 * Chunk - 3};
    const std::uint64_t first = FirstSeed(77);
    for (std::uint64_t k = 0; k < std::size(sizes); ++k) {
        RunRound(first + k, sizes[k], 10);
        if (HasFatalFailure()) {
            return;
        }
    }
}
