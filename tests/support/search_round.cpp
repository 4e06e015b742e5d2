#include "search_round.h"

#include "reference_scan.h"
#include "reference_settings.h"
#include "report/value_text.h"
#include "scan/step_table.h"
#include "search/snapshot_store.h"
#include "search/state_search.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

using marvek::SearchSettings;
using marvek::StateSearch;
using marvek::StepRequest;
using marvek::ValueType;
using Bytes = std::vector<std::uint8_t>;
using Offsets = std::optional<std::vector<std::int64_t>>;  // nothing: every offset
using Rule = marvek::MatchRule::Test;

std::int64_t SeededChoices::Pick(std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, std::max(low, high))(Generator);
}

ByteChoices::ByteChoices(const std::uint8_t* data, std::size_t size)
    : Data(data), Left(size), Generator(std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), size)))
{
}

std::int64_t ByteChoices::Pick(std::int64_t low, std::int64_t high)
{
    if (high <= low) {
        return low;
    }
    std::uint64_t drawn = 0;
    if (Left >= 8) {
        std::memcpy(&drawn, Data, 8);
        Data += 8;
        Left -= 8;
    } else {
        drawn = Generator();
    }
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(span == 0 ? drawn : drawn % span);
}

namespace {

// A memory region of a made-up layout: its offsets and its first address.
struct Region {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint64_t address = 0;
};

// The engine's settings, and the regions whose addresses the alignment
// counts from in the reference's words.
struct Setup {
    SearchSettings settings;
    std::vector<Region> regions;
};

ValueType RandomType(RoundChoices& c)
{
    ValueType type;
    const auto kind = c.Pick(0, 5);
    type.Number = kind == 0 ? ValueType::Kind::Float : kind == 1 ? ValueType::Kind::Bcd : ValueType::Kind::Integer;
    const int widths[] = {1, 2, 3, 4, 8};
    do {
        type.Width = widths[c.Pick(0, 4)];
        type.Signed = type.IsInteger() && c.Chance(50);
    } while (!type.Valid());
    type.BigEndian = c.Chance(40);
    return type;
}

// The types of a search over several: one, a few or all of them, in the
// order of ValueType::Every().
std::vector<ValueType> RandomLanes(RoundChoices& c)
{
    const std::vector<ValueType>& every = ValueType::Every();
    const auto kind = c.Pick(0, 3);
    if (kind == 0) {
        return every;
    }
    std::vector<ValueType> lanes;
    const int percent = kind == 1 ? 3 : kind == 2 ? 15 : 40;
    for (const ValueType& type : every) {
        if (c.Chance(percent)) {
            lanes.push_back(type);
        }
    }
    if (lanes.empty()) {
        lanes.push_back(every[static_cast<std::size_t>(c.Pick(0, static_cast<std::int64_t>(every.size()) - 1))]);
    }
    return lanes;
}

// Regions apart or touching at addresses whose alignment may differ from
// their offsets'; a range, and the stretches of chosen regions. With
// `typed`, a search over several types, aligned to one number or each
// type to its width.
Setup RandomSetup(RoundChoices& c, std::int64_t size, bool typed)
{
    Setup setup;
    SearchSettings& s = setup.settings;
    s.Type = RandomType(c);
    if (typed) {
        s.Lanes = RandomLanes(c);
        s.Type = s.Lanes[static_cast<std::size_t>(c.Pick(0, static_cast<std::int64_t>(s.Lanes.size()) - 1))];
        s.NaturalAlign = c.Chance(50);
    }
    s.Align = 1 << c.Pick(0, 3);
    if (s.Type.IsFloat() || s.Typed()) {
        const double tolerances[] = {0, 0, 0.25, 0.5};
        s.Tolerance = tolerances[c.Pick(0, 3)];
    }
    if (c.Chance(50)) {
        std::int64_t at = c.Pick(0, size / 8);
        for (auto k = c.Pick(1, 4); k > 0 && at < size; --k) {
            const std::int64_t end = std::min(size, at + c.Pick(1, size / 3));
            setup.regions.push_back({at, end, static_cast<std::uint64_t>(c.Pick(0, 0xFFFFF))});
            at = end + (c.Chance(30) ? 0 : c.Pick(1, size / 8));
        }
        for (const Region& r : setup.regions) {
            s.Phases.Add(r.start, r.end, r.address);
        }
    }
    const auto limit = c.Pick(0, 3);
    if (limit == 1 || limit == 3) {
        s.RangeStart = c.Pick(0, size);
        s.RangeEnd = s.RangeStart + c.Pick(1, size + 1);
    }
    if (limit >= 2) {
        // Chosen regions are joined where they touch.
        std::int64_t at = c.Pick(0, size / 4);
        for (auto k = c.Pick(1, 3); k > 0; --k) {
            const std::int64_t end = at + c.Pick(1, size / 3 + 8);
            s.Spans.push_back({at, end});
            at = end + c.Pick(1, size / 6 + 8);
        }
    }
    return setup;
}

// States whose values move by small steps: the first random over a few
// byte values, each next one the one before with some values of the type
// a little up or down and some bytes replaced; now and then one of another
// size.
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
            auto* p = &states[k][static_cast<std::size_t>(at)];
            const std::uint64_t raw = type.Read(p);
            const int m = std::uniform_int_distribution<int>(0, 3)(rng);
            if (m == 3) {
                p[std::uniform_int_distribution<int>(0, type.Width - 1)(rng)] = palette[pick(rng)];
                continue;
            }
            std::uint64_t next = raw;
            if (type.IsFloat()) {
                next = type.RawOfReal(type.Real(raw) + (m == 0 ? 1.0 : m == 1 ? -0.5 : 0.25));
            } else if (type.IsBcd() && ValueType::BcdDigits(raw)) {
                next = ValueType::BcdRaw((ValueType::BcdValue(raw) + (m == 0 ? 1 : 2)) % 100);
            } else {
                next = (raw + (m == 0 ? 1 : m == 1 ? type.Mask() : 2)) & type.Mask();
            }
            for (int i = 0; i < type.Width; ++i) {
                p[i] = type.ByteOf(next, i);
            }
        }
        if (std::bernoulli_distribution(0.1)(rng)) {
            // The step compares the bytes both states hold.
            states[k].resize(static_cast<std::size_t>(std::uniform_int_distribution<std::int64_t>(size / 2, size + 9)(rng)));
        }
    }
    return states;
}

// The reference's settings for a step.
ReferenceScan ReferenceFor(const Setup& setup, const StepRequest& request)
{
    const SearchSettings& s = setup.settings;
    ReferenceScan r;
    r.byteSize = s.Type.Width;
    r.kind = s.Type.IsFloat() ? ReferenceScan::Kind::Float
             : s.Type.IsBcd() ? ReferenceScan::Kind::Bcd
                              : ReferenceScan::Kind::Integer;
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
    default:
        // A relation between two states: the method of its row.
        r.method = *marvek::StepOf(request.Kind).Method;
        break;
    }
    if (StepRequest::TakesAmount(request.Kind)) {
        r.amount = s.Type.IsFloat() ? ReferenceScan::Number::Real(std::stod(request.Operand))
                                    : ReferenceScan::Number(std::stoll(request.Operand));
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
    const auto both = static_cast<std::ptrdiff_t>(std::min(base.size(), state.size()));
    r.run({Bytes(base.begin(), base.begin() + both), Bytes(state.begin(), state.begin() + both)});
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

// The same over several types: one chain of one type a lane, each with
// the lane's type and alignment and the candidates of its lane, and the
// lanes' survivors as (offset, lane) pairs. A lane the numbers do not fit
// keeps nothing.
Offsets ReferencePairs(const Setup& setup, const StepRequest& request, const Bytes& base, const Bytes& state,
                       const Offsets& before)
{
    const SearchSettings& s = setup.settings;
    if (!s.Typed()) {
        return ReferenceStep(setup, request, base, state, before);
    }
    std::vector<std::int64_t> pairs;
    for (std::size_t lane = 0; lane < s.LaneCount(); ++lane) {
        Setup one = setup;
        one.settings.Lanes.clear();
        one.settings.NaturalAlign = false;
        one.settings.Type = s.LaneType(lane);
        one.settings.Align = s.LaneAlign(lane);
        if (request.CheckNumbers(one.settings.Type)) {
            continue;
        }
        Offsets mine;
        if (before) {
            mine.emplace();
            for (const std::int64_t pair : *before) {
                if (s.LaneOf(pair) == lane) {
                    mine->push_back(s.OffsetOf(pair));
                }
            }
        }
        for (const std::int64_t offset : ReferenceStep(one, request, base, state, mine)) {
            pairs.push_back(s.PairOf(offset, lane));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Whether no lane of the search takes the step's numbers.
bool Misfit(const SearchSettings& s, const StepRequest& request)
{
    for (std::size_t lane = 0; lane < s.LaneCount(); ++lane) {
        if (!request.CheckNumbers(s.LaneType(lane))) {
            return false;
        }
    }
    return true;
}

// A step between two states, its numbers typed as a player would: values
// some state holds, amounts of 1 or 2 (1 or 0.5 for floats).
StepRequest RandomRequest(RoundChoices& c, const StateSearch& search, const std::vector<Bytes>& states)
{
    const auto rows = marvek::StepRows();
    const Rule test = rows[static_cast<std::size_t>(c.Pick(0, static_cast<std::int64_t>(rows.size()) - 1))].Test;
    const auto count = static_cast<std::int64_t>(states.size());
    const auto base = static_cast<std::size_t>(c.Pick(0, count - 1));
    const auto state = static_cast<std::size_t>((static_cast<std::int64_t>(base) + c.Pick(1, count - 1)) % count);
    // Over several types, numbers of one of them: the others they do not
    // fit are left out of the step.
    const SearchSettings& settings = search.Settings();
    const ValueType& type =
        settings.LaneType(static_cast<std::size_t>(c.Pick(0, static_cast<std::int64_t>(settings.LaneCount()) - 1)));
    const auto held = [&] {
        const Bytes& bytes = states[static_cast<std::size_t>(c.Pick(0, count - 1))];
        std::uint64_t raw = 0;
        if (bytes.size() >= static_cast<std::size_t>(type.Width)) {
            raw = type.Read(&bytes[static_cast<std::size_t>(c.Pick(0, static_cast<std::int64_t>(bytes.size()) - type.Width))]);
        }
        if (!type.Comparable(raw)) {
            raw = type.IsFloat() ? type.RawOfReal(1.0) : 0;
        }
        return marvek::ValueText::Text(type, raw);
    };
    std::string operand;
    std::string before;
    if (StepRequest::TakesAmount(test)) {
        const bool one = c.Chance(50);
        operand = one ? "1" : type.IsFloat() ? "0.5" : "2";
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
    return search.Request(base, state, test, operand, before, c.Chance(50));
}

std::string Shown(const Offsets& offsets)
{
    if (!offsets) {
        return "every offset";
    }
    std::string text = std::to_string(offsets->size()) + " offsets:";
    for (std::size_t i = 0; i < offsets->size() && i < 12; ++i) {
        text.append(" ").append(std::to_string((*offsets)[i]));
    }
    return text;
}

// Ticks in order, 1 to 255 at most; what went wrong, if anything.
class CheckedTicks : public marvek::ProgressSink {
public:
    void BeginProgress() override { Last = 0; }
    void Tick(std::int64_t k) override
    {
        if (k <= Last || k > 255) {
            Fault = "tick " + std::to_string(k) + " after tick " + std::to_string(Last);
        }
        Last = k;
    }
    std::string Fault;

private:
    std::int64_t Last = 0;
};

const TempDir& CacheFolder()
{
    static const TempDir dir;
    return dir;
}

} // namespace

std::string RunSearchRound(RoundChoices& c, std::int64_t size, int operations, bool typed)
{
    Setup setup = RandomSetup(c, size, typed);
    std::mt19937_64 contents(static_cast<std::uint64_t>(c.Pick(0, INT64_MAX)));
    const std::vector<Bytes> states =
        RandomStates(contents, setup.settings.Type, static_cast<std::size_t>(c.Pick(2, 4)), size);
    marvek::SnapshotStore store(std::uint64_t{1} << 28, CacheFolder().file("cache"));
    StateSearch search;
    for (std::size_t k = 0; k < states.size(); ++k) {
        marvek::SnapshotStore::Taken taken = store.FromBytes(states[k].data(), states[k].size());
        if (!taken.Snapshot) {
            return "state " + std::to_string(k + 1) + " was not taken: " + taken.Failure.value_or("");
        }
        search.AddState(std::make_shared<marvek::SearchState>(search.NewId(), "state" + std::to_string(k + 1), "", "",
                                                              taken.Snapshot, std::nullopt));
    }
    search.SetSettings(setup.settings);
    // A start from an earlier report: offsets anywhere, past the end too,
    // close together or far apart.
    Offsets start;
    if (c.Chance(35)) {
        start.emplace();
        std::bernoulli_distribution listed(c.Chance(50) ? 0.3 : 0.002);
        for (std::int64_t at = 0; at < setup.settings.PairOf(size + 16, 0); ++at) {
            if (listed(contents)) {
                start->push_back(at);
            }
        }
        search.StartFromOffsets(*start, "earlier.txt");
    }
    // The reference's chain: the requests and the candidates after each.
    std::vector<StepRequest> requests;
    std::vector<Offsets> after;
    std::size_t done = 0;  // the steps not undone
    const auto current = [&] { return done == 0 ? start : after[done - 1]; };
    const auto stateOf = [&](std::uint64_t id) -> const Bytes& { return states[*search.IndexOf(id)]; };
    for (int op = 0; op < operations; ++op) {
        const auto what = c.Pick(0, 99);
        std::string label = "operation " + std::to_string(op + 1) + ", ";
        CheckedTicks ticks;
        if (what < 60 || done == 0) {
            const StepRequest request = RandomRequest(c, search, states);
            label += "the step " + search.Describe(request);
            if (auto refused = search.CheckStep(request)) {
                return label + ": refused: " + refused->Text;
            }
            const Offsets expected =
                ReferencePairs(setup, request, stateOf(request.Base), stateOf(request.State), current());
            // As the window runs a step: over a snapshot, then committed.
            StateSearch::StepOutcome outcome = StateSearch::RunStep(search.Snap(), request, ticks);
            if (outcome.Failure) {
                return label + ": failed: " + outcome.Failure->Text;
            }
            if (auto failure = search.Commit(std::move(outcome))) {
                return label + ": not kept: " + failure->Text;
            }
            requests.resize(done);
            after.resize(done);
            requests.push_back(request);
            after.push_back(expected);
            ++done;
        } else if (what < 75) {
            label += "undo";
            if (!search.Undo()) {
                return label + ": nothing undone";
            }
            --done;
        } else if (what < 85) {
            label += "redo";
            if (search.RedoStep() != (done < after.size())) {
                return label + ": redo differs";
            }
            done += done < after.size() ? 1 : 0;
        } else {
            // Other settings: the steps run again with them, and the undone
            // ones are dropped.
            label += "the steps again with other settings";
            // Over several types the lanes stay: the pairs' numbers count
            // them.
            const std::vector<ValueType> lanes = setup.settings.Lanes;
            setup = RandomSetup(c, size, typed);
            if (typed) {
                setup.settings.Lanes = lanes;
            }
            StateSearch::Snapshot snapshot = search.Snap();
            snapshot.Settings = setup.settings;
            requests.resize(done);
            StateSearch::ReplayOutcome replay = StateSearch::Replay(snapshot, requests, ticks);
            // A number typed for one type may be no value of another.
            const auto misfit = std::find_if(requests.begin(), requests.end(), [&](const StepRequest& r) {
                return Misfit(setup.settings, r);
            });
            if (replay.FailedStep.has_value() != (misfit != requests.end())) {
                return label + ": " + (replay.Failure ? replay.Failure->Text : std::string("no step failed"));
            }
            requests.erase(misfit, requests.end());
            after.clear();
            Offsets chain = start;
            for (const StepRequest& request : requests) {
                chain = ReferencePairs(setup, request, stateOf(request.Base), stateOf(request.State), chain);
                after.push_back(chain);
            }
            search.AdoptReplay(std::move(replay));
            if (!(search.Settings() == setup.settings)) {
                return label + ": the settings were not taken";
            }
            done = requests.size();
        }
        if (!ticks.Fault.empty()) {
            return label + ": " + ticks.Fault;
        }
        if (search.Steps().size() != done) {
            return label + ": " + std::to_string(search.Steps().size()) + " steps, not " + std::to_string(done);
        }
        const Offsets expected = current();
        const Offsets got = search.Candidates() ? Offsets(search.Candidates()->ToVector()) : std::nullopt;
        if (got != expected) {
            return label + ": the search has " + Shown(got) + "; the reference " + Shown(expected);
        }
    }
    return {};
}
