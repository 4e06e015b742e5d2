// A search over several types at once: a step whose numbers some lanes do
// not take, the count of pairs before the first step, and what reads the
// pairs' values: the export (read back as the pairs of an earlier report)
// and the table's order.

#include "report/listed_offsets.h"
#include "report/value_text.h"
#include "search/candidate_export.h"
#include "search/candidate_order.h"
#include "search/state_search.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using marvek::CandidateOrder;
using marvek::SearchSettings;
using marvek::SnapshotStore;
using marvek::StateSearch;
using marvek::ValueType;
using Bytes = std::vector<std::uint8_t>;
using Rule = marvek::MatchRule::Test;

namespace {

class Silent : public marvek::ProgressSink {
public:
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

std::vector<ValueType> Types(std::initializer_list<const char*> names)
{
    std::vector<ValueType> types;
    for (const char* name : names) {
        types.push_back(*ValueType::FromShortName(name));
    }
    return types;
}

// Three states over a small palette, each the one before with some bytes
// replaced, the last shorter.
std::vector<Bytes> States(std::uint64_t seed, std::size_t size)
{
    std::mt19937_64 rng(seed);
    const std::uint8_t palette[] = {0, 1, 2, 0x80, 0xFF, 0x3F, 0x99, 0x40};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(palette) - 1);
    std::bernoulli_distribution change(0.3);
    std::vector<Bytes> states(3, Bytes(size));
    for (auto& b : states[0]) {
        b = palette[pick(rng)];
    }
    for (std::size_t k = 1; k < states.size(); ++k) {
        states[k] = states[k - 1];
        for (auto& b : states[k]) {
            b = change(rng) ? palette[pick(rng)] : b;
        }
    }
    states[2].resize(size - 5);
    return states;
}

struct Fixture {
    TempDir dir;
    SnapshotStore store{1 << 20, dir.file("cache")};
    std::vector<Bytes> bytes;
    StateSearch search;

    Fixture(const SearchSettings& settings, std::uint64_t seed, std::size_t size) : bytes(States(seed, size))
    {
        search.SetSettings(settings);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            EXPECT_EQ(search.AddFile(dir.write("s" + std::to_string(k), bytes[k]), store), std::nullopt);
        }
    }
    // The raw bits of `type` at `offset` of state k, 0 past its end.
    std::uint64_t Raw(std::size_t k, const ValueType& type, std::int64_t offset) const
    {
        unsigned char b[8] = {};
        for (int i = 0; i < type.Width; ++i) {
            const auto at = static_cast<std::size_t>(offset + i);
            b[i] = at < bytes[k].size() ? bytes[k][at] : 0;
        }
        return type.Read(b);
    }
};

std::vector<std::int64_t> Candidates(const StateSearch& search)
{
    return search.Candidates() ? search.Candidates()->ToVector() : std::vector<std::int64_t>{};
}

// The offsets of one lane of a search's candidates.
std::vector<std::int64_t> LaneOffsets(const StateSearch& search, std::size_t lane)
{
    std::vector<std::int64_t> offsets;
    for (const std::int64_t pair : Candidates(search)) {
        if (search.Settings().LaneOf(pair) == lane) {
            offsets.push_back(search.Settings().OffsetOf(pair));
        }
    }
    return offsets;
}

} // namespace

TEST(TypedSearch, ALaneTheNumbersDoNotFitLosesItsPairsAndTheWarningNamesIt)
{
    SearchSettings settings;
    settings.Lanes = Types({"u8", "s8", "u16le", "s16be", "f32le", "bcd1"});
    settings.Type = settings.Lanes.front();
    // Each step, the lanes it keeps searching and the types its warning
    // names; those left out hold no pair after it.
    struct Case {
        Rule test;
        const char* operand;
        std::vector<bool> searched;
        const char* named;
    };
    const Case cases[] = {
        {Rule::Values, "-1", {false, true, false, true, true, false}, "u8, u16le, bcd1"},
        {Rule::DecreasedBy, "0.5", {false, false, false, false, true, false}, "u8, s8, u16le, s16be, bcd1"},
        {Rule::Below, "300", {false, false, true, true, true, false}, "u8, s8, bcd1"},
        {Rule::Decreased, "", {true, true, true, true, true, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " " + c.named);
        Fixture f(settings, 3, 700);
        Silent silent;
        const auto said = f.search.Narrow(f.search.Request(0, 1, c.test, c.operand), silent);
        ASSERT_TRUE(f.search.Candidates());
        if (*c.named != '\0') {
            ASSERT_TRUE(said.has_value());
            EXPECT_FALSE(said->IsError()) << said->Text;
            EXPECT_NE(said->Text.find("no values of " + std::string(c.named) + ":"), std::string::npos) << said->Text;
        } else {
            EXPECT_FALSE(said.has_value()) << said->Text;
        }
        // Each lane against a search of its type alone: the same offsets,
        // or none for a lane left out.
        for (std::size_t lane = 0; lane < settings.Lanes.size(); ++lane) {
            SearchSettings one;
            one.Type = settings.Lanes[lane];
            Fixture single(one, 3, 700);
            std::vector<std::int64_t> expected;
            if (c.searched[lane]) {
                ASSERT_EQ(single.search.Narrow(single.search.Request(0, 1, c.test, c.operand), silent), std::nullopt);
                expected = Candidates(single.search);
            } else {
                EXPECT_TRUE(single.search.CheckStep(single.search.Request(0, 1, c.test, c.operand)).has_value());
            }
            EXPECT_EQ(LaneOffsets(f.search, lane), expected) << settings.Lanes[lane].ShortName();
        }
    }
    // Numbers no lane takes: the step is refused, and fails when run.
    Fixture f(settings, 3, 700);
    const auto request = f.search.Request(0, 1, Rule::Values, "1e39");
    const auto refused = f.search.CheckStep(request);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->Text.find("No type of the search holds the step's numbers"), std::string::npos) << refused->Text;
    Silent silent;
    EXPECT_TRUE(StateSearch::RunStep(f.search.Snap(), request, silent).Failure.has_value());
}

TEST(TypedSearch, CoveredPairsCountEachLaneByItsWidthAndAlignment)
{
    const std::int64_t size = 203;
    struct Case {
        bool natural;
        int align;
        std::int64_t start, end;
        std::vector<SearchSettings::Span> spans;
    };
    const Case cases[] = {
        {false, 1, 0, SearchSettings::NoEnd, {}},
        {true, 1, 0, SearchSettings::NoEnd, {}},
        {false, 4, 3, 190, {}},
        {true, 1, 5, 201, {{0, 17}, {40, 41}, {100, 203}}},
    };
    for (const Case& c : cases) {
        SearchSettings s;
        s.Lanes = Types({"u8", "u16be", "s24le", "f32le", "f64be", "bcd3le"});
        s.NaturalAlign = c.natural;
        s.Align = c.align;
        s.RangeStart = c.start;
        s.RangeEnd = c.end;
        s.Spans = c.spans;
        std::int64_t expected = 0;
        for (std::size_t lane = 0; lane < s.LaneCount(); ++lane) {
            const int width = s.LaneType(lane).Width;
            const int align = c.natural ? (width == 3 ? 1 : width) : c.align;
            for (std::int64_t at = 0; at + width <= size; ++at) {
                expected += at % align == 0 && at >= c.start && at < c.end && s.CoversPair(at, lane);
            }
        }
        EXPECT_EQ(s.CoveredPairs(size), expected) << c.natural << " " << c.align << " " << c.start;
    }
}

TEST(TypedSearch, TheExportIsAReportOverSeveralTypesReadBackAsItsPairs)
{
    SearchSettings settings;
    settings.Lanes = Types({"u8", "u16le", "u16be", "s32le", "f32be", "bcd2le"});
    settings.Type = settings.Lanes.front();
    settings.NaturalAlign = true;
    Fixture f(settings, 11, 500);
    Silent silent;
    ASSERT_EQ(f.search.Narrow(f.search.Request(0, 1, Rule::Differ), silent), std::nullopt);
    const std::vector<std::int64_t> pairs = Candidates(f.search);
    ASSERT_GT(pairs.size(), 50u);
    bool cancelled = false;
    const std::string path = f.dir.file("export.txt");
    const auto said = marvek::CandidateExport::Write(f.search.Snap(), path, silent, nullptr, cancelled);
    // The third state is shorter: its values past its end read as 0.
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(said->Type, marvek::Message::Kind::Warning) << said->Text;
    EXPECT_EQ(TempDir::read(path).rfind("\"# Offset Type File1 File2 File3\"\r\n", 0), 0u);

    marvek::ListedOffsets listed;
    listed.KeepValues(true);
    ASSERT_EQ(listed.Read(path), std::nullopt);
    ASSERT_TRUE(listed.Typed());
    ASSERT_EQ(listed.Pairs().size(), pairs.size());
    const std::vector<ValueType>& every = ValueType::Every();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::int64_t offset = settings.OffsetOf(pairs[i]);
        const ValueType& type = settings.LaneType(settings.LaneOf(pairs[i]));
        ASSERT_EQ(listed.Pairs()[i].Offset, offset);
        ASSERT_EQ(every[listed.Pairs()[i].Lane], type);
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_EQ(listed.Values(i)[k], marvek::ValueText::Text(type, f.Raw(k, type, offset)))
                << type.ShortName() << " at " << offset << " in state " << k + 1;
        }
    }
    // A search over some of those types starts from the report's pairs of
    // its own types.
    SearchSettings fewer = settings;
    fewer.Lanes = Types({"u16be", "bcd2le"});
    Fixture g(fewer, 11, 500);
    ASSERT_EQ(g.search.StartFromReport(path), std::nullopt);
    EXPECT_EQ(LaneOffsets(g.search, 0), LaneOffsets(f.search, 2));
    EXPECT_EQ(LaneOffsets(g.search, 1), LaneOffsets(f.search, 5));
    // A search of one type does not start from it, nor one over several
    // types from a report of one.
    SearchSettings single;
    single.Type = settings.Lanes.front();
    Fixture h(single, 11, 500);
    ASSERT_EQ(h.search.Narrow(h.search.Request(0, 1, Rule::Differ), silent), std::nullopt);
    const std::string plain = f.dir.file("plain.txt");
    const auto written = marvek::CandidateExport::Write(h.search.Snap(), plain, silent, nullptr, cancelled);
    ASSERT_TRUE(!written || !written->IsError()) << written->Text;
    EXPECT_EQ(TempDir::read(plain).rfind("\"# Offset File1 File2 File3\"\r\n", 0), 0u);
    EXPECT_TRUE(g.search.StartFromReport(plain).has_value());
}

TEST(TypedSearch, TheOrderSortsTheLanesTogetherByTheNumbersTheyHold)
{
    SearchSettings settings;
    // Numbers of fewer than 21 bits, whose keys order them exactly.
    settings.Lanes = Types({"u8", "s8", "s16le", "u16be", "bcd1", "bcd2le"});
    settings.Type = settings.Lanes.front();
    Fixture f(settings, 21, 300);
    Silent silent;
    ASSERT_EQ(f.search.Narrow(f.search.Request(0, 1, Rule::Differ), silent), std::nullopt);
    const std::vector<std::int64_t> pairs = Candidates(f.search);
    const auto number = [&](std::size_t k, std::int64_t pair) {
        const ValueType& type = settings.LaneType(settings.LaneOf(pair));
        const std::uint64_t raw = f.Raw(k, type, settings.OffsetOf(pair));
        if (type.IsFloat()) {
            return type.Real(raw);
        }
        return type.IsBcd() ? static_cast<double>(type.Key(raw)) : static_cast<double>(type.Whole(raw));
    };
    const auto comparable = [&](std::size_t k, std::int64_t pair) {
        const ValueType& type = settings.LaneType(settings.LaneOf(pair));
        return type.Comparable(f.Raw(k, type, settings.OffsetOf(pair)));
    };
    using Key = CandidateOrder::Key;
    const CandidateOrder::Request requests[] = {
        {Key::Value, 1, false, std::nullopt},
        {Key::Value, 0, true, std::nullopt},
        {Key::Difference, 0, false, std::nullopt},
        {Key::Offset, 0, false, 2},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(static_cast<int>(request.SortKey));
        const auto outcome = CandidateOrder::Build(f.search.Snap(), request, silent);
        ASSERT_FALSE(outcome.Failure.has_value());
        ASSERT_NE(outcome.Rows, nullptr);
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            bool holds = !request.Filter || settings.OffsetOf(pairs[i]) == *request.Filter;
            for (std::size_t k = 0; k < 3 && !holds; ++k) {
                holds = comparable(k, pairs[i]) && number(k, pairs[i]) == static_cast<double>(*request.Filter);
            }
            if (holds) {
                expected.push_back(i);
            }
        }
        // Values not compared (a BCD byte that holds no digits) sort last.
        const auto key = [&](std::size_t i) {
            const std::int64_t pair = pairs[i];
            const std::size_t at = request.SortKey == Key::Value ? request.State : 1;
            if (!comparable(at, pair) || (request.SortKey == Key::Difference && !comparable(0, pair))) {
                return HUGE_VAL;
            }
            return request.SortKey == Key::Value ? number(at, pair) : number(1, pair) - number(0, pair);
        };
        if (request.SortKey != Key::Offset) {
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return request.Descending ? key(a) > key(b) : key(a) < key(b);
            });
        }
        std::vector<std::size_t> got;
        for (std::size_t row = 0; row < outcome.Rows->size(); ++row) {
            got.push_back((*outcome.Rows)[row]);
        }
        EXPECT_EQ(got, expected);
    }
}
