// A search over several states against the naive reference scan: every step,
// value type and offset selection; undo without reading; cancel; the
// export; the table's order and filter; the bytes around a candidate; faults.

#include "search/byte_neighbourhood.h"
#include "search/candidate_export.h"
#include "search/candidate_order.h"
#include "io/page_cache.h"
#include "recording_sink.h"
#include "reference_scan.h"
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
using marvek::StateSearch;
using Bytes = std::vector<std::uint8_t>;
using Rule = MatchRule::Test;

namespace {

// The offsets of a report's lines.
std::vector<std::int64_t> ReportOffsets(const std::string& report)
{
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

marvek::SearchMethod MethodOf(Rule test)
{
    using Method = marvek::SearchMethod;
    switch (test) {
    case Rule::Differ: return Method::Difference;
    case Rule::Unchanged: return Method::Unchanged;
    case Rule::Increased: return Method::Increased;
    case Rule::Decreased: return Method::Decreased;
    case Rule::IncreasedBy: return Method::IncreasedBy;
    case Rule::DecreasedBy: return Method::DecreasedBy;
    default: return Method::Values;
    }
}

// States that differ from one to the next in a few places, drawn from a
// small palette so that equal values, small steps and wanted values occur.
std::vector<Bytes> RandomStates(std::mt19937_64& rng, std::size_t count, std::size_t size)
{
    const std::uint8_t palette[] = {0, 1, 2, 5, 50, 45, 40, 0xFF, 0x80};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(palette) - 1);
    std::bernoulli_distribution change(0.3);
    std::vector<Bytes> states(count, Bytes(size));
    for (auto& b : states[0]) {
        b = palette[pick(rng)];
    }
    for (std::size_t k = 1; k < count; ++k) {
        states[k] = states[k - 1];
        for (auto& b : states[k]) {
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

class Silent : public marvek::ProgressSink {
public:
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

} // namespace

TEST(StateSearch, StepsMatchTheReferenceScan)
{
    TempDir dir;
    std::mt19937_64 rng(4242);
    const Rule tests[] = {Rule::Differ,     Rule::Unchanged,   Rule::Increased, Rule::Decreased,
                          Rule::IncreasedBy, Rule::DecreasedBy, Rule::Values};
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
        const std::vector<Bytes> files = RandomStates(rng, 4, size);
        StateSearch search;
        marvek::ValueType type;
        type.Width = std::uniform_int_distribution<int>(1, 4)(rng);
        type.Signed = std::bernoulli_distribution(0.4)(rng);
        type.BigEndian = std::bernoulli_distribution(0.4)(rng);
        search.SetValueType(type);
        const int align = 1 << std::uniform_int_distribution<int>(0, 2)(rng);
        search.SetAlign(align);
        std::int64_t rangeStart = 0;
        std::int64_t rangeEnd = StateSearch::NoEnd;
        if (std::bernoulli_distribution(0.3)(rng)) {
            rangeStart = std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(size))(rng);
            rangeEnd = rangeStart + std::uniform_int_distribution<std::int64_t>(1, 2000)(rng);
            search.SetRange(rangeStart, rangeEnd);
        }
        std::optional<std::vector<std::int64_t>> list;
        if (std::bernoulli_distribution(0.25)(rng)) {
            list.emplace();
            for (std::int64_t at = 0; at < static_cast<std::int64_t>(size) + 8; ++at) {
                if (std::bernoulli_distribution(0.4)(rng)) {
                    list->push_back(at);
                }
            }
            search.StartFromOffsets(*list, "listed");
        }

        for (std::size_t k = 0; k < files.size(); ++k) {
            ASSERT_EQ(search.AddState(dir.write(Numbered("s", k), files[k])), std::nullopt);
            if (k == 0) {
                continue;
            }
            // One or two steps on each new state, against the one before it
            // or against the first.
            const int steps = std::bernoulli_distribution(0.3)(rng) ? 2 : 1;
            for (int s = 0; s < steps; ++s) {
                const Rule test = tests[std::uniform_int_distribution<std::size_t>(0, std::size(tests) - 1)(rng)];
                const bool againstFirst = std::bernoulli_distribution(0.3)(rng);
                std::int64_t operand = 0;
                if (test == Rule::IncreasedBy || test == Rule::DecreasedBy) {
                    operand = std::bernoulli_distribution(0.5)(rng) ? 5 : 1;
                } else if (test == Rule::Values) {
                    const std::int64_t wanted[] = {0, 40, 45, 5, -1, 0xFF};
                    operand = wanted[std::uniform_int_distribution<std::size_t>(0, std::size(wanted) - 1)(rng)];
                    if (!type.Holds(operand)) {
                        operand = 40;
                    }
                }
                const auto request = search.NextStep(test, operand, againstFirst);
                ASSERT_TRUE(request.has_value());
                const StateSearch::SharedOffsets before = search.Candidates();

                ReferenceScan reference;
                reference.byteSize = type.Width;
                reference.isSigned = type.Signed;
                reference.bigEndian = type.BigEndian;
                reference.align = align;
                reference.rangeStart = rangeStart;
                reference.rangeEnd = rangeEnd;
                reference.method = MethodOf(test);
                reference.amount = operand;
                reference.wanted = {std::nullopt, operand};
                if (before) {
                    reference.candidates = *before;
                }
                reference.run(files[againstFirst ? 0 : k - 1], files[k]);

                Silent silent;
                const auto outcome = search.Narrow(*request, silent);
                ASSERT_TRUE(!outcome || !outcome->IsError()) << outcome->Text;
                ASSERT_EQ(*search.Candidates(), ReportOffsets(reference.report))
                    << search.Describe(search.Steps().size() - 1);
            }
        }
    }
}

TEST(StateSearch, UndoReadsNothingAndRemovingAStateUndoesItsSteps)
{
    TempDir dir;
    StateSearch search;
    // The value at 8 goes 50, 45, 40; at 20 it goes 50, 49, 40.
    Bytes hp(64, 7);
    std::vector<Bytes> states(3, hp);
    states[0][8] = 50, states[1][8] = 45, states[2][8] = 40;
    states[0][20] = 50, states[1][20] = 49, states[2][20] = 40;
    states[1][30] = 9;
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < states.size(); ++k) {
        paths.push_back(dir.write(Numbered("hp", k), states[k]));
        ASSERT_EQ(search.AddState(paths.back()), std::nullopt);
    }
    Silent silent;
    // Against the first state: decreased; then 3 against 2: decreased by 5.
    ASSERT_EQ(search.Narrow(*search.NextStep(Rule::Decreased, 0, true), silent), std::nullopt);
    EXPECT_EQ(*search.Candidates(), (std::vector<std::int64_t>{8, 20}));
    ASSERT_EQ(search.Narrow(*search.NextStep(Rule::DecreasedBy, 5, false), silent), std::nullopt);
    EXPECT_EQ(*search.Candidates(), (std::vector<std::int64_t>{8}));
    EXPECT_EQ(search.Describe(0), "State 3 against state 1: decreased");
    EXPECT_EQ(search.Describe(1), "State 3 against state 2: decreased by 5");

    // Emptied files: an undo that read them would find nothing.
    for (const auto& path : paths) {
        std::filesystem::resize_file(path, 0);
    }
    search.UndoTo(1);
    EXPECT_EQ(*search.Candidates(), (std::vector<std::int64_t>{8, 20}));
    search.UndoTo(0);
    EXPECT_EQ(search.Candidates(), nullptr);

    // Steps name states by id: moving one keeps them; removing one drops
    // the steps from the first that used it.
    StateSearch other;
    for (std::size_t k = 0; k < states.size(); ++k) {
        ASSERT_EQ(other.AddState(dir.write(Numbered("again", k), states[k])), std::nullopt);
    }
    ASSERT_EQ(other.Narrow(*other.NextStep(Rule::Differ, 0, false), silent), std::nullopt);  // 3 vs 2
    other.MoveState(0, 2);
    EXPECT_EQ(other.Describe(0), "State 2 against state 1: changed");
    ASSERT_EQ(other.Narrow(*other.NextStep(Rule::Differ, 0, false), silent), std::nullopt);  // state 1 vs 2
    ASSERT_EQ(other.Steps().size(), 2u);
    EXPECT_EQ(other.FirstStepUsing(2), std::optional<std::size_t>(1));
    other.RemoveState(2);
    EXPECT_EQ(other.Steps().size(), 1u);
    EXPECT_EQ(other.StateCount(), 2u);
}

TEST(StateSearch, CancelAndFailureLeaveTheCandidatesAsTheyWere)
{
    TempDir dir;
    // Three chunks, so that a cancel raised at a tick is seen at the next.
    Bytes one(3 << 20, 1);
    Bytes two = one;
    for (std::size_t i = 0; i < two.size(); i += 3) {
        two[i] = 2;
    }
    StateSearch search;
    ASSERT_EQ(search.AddState(dir.write("one", one)), std::nullopt);
    ASSERT_EQ(search.AddState(dir.write("two", two)), std::nullopt);
    RecordingSink sink;
    ASSERT_EQ(search.Narrow(*search.NextStep(Rule::Increased, 0, false), sink), std::nullopt);
    const StateSearch::SharedOffsets first = search.Candidates();
    ASSERT_EQ(first->size(), (two.size() + 2) / 3);

    std::atomic<bool> cancel{false};
    sink.onTick = [&](std::int64_t k) {
        if (k == 3) {
            cancel = true;
        }
    };
    const auto request = *search.NextStep(Rule::Unchanged, 0, false);
    StateSearch::StepOutcome outcome = StateSearch::RunStep(search.Snap(), request, sink, &cancel);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Candidates, nullptr);
    EXPECT_LT(sink.ticks.size(), 255u + 100u);
    EXPECT_EQ(search.Commit(std::move(outcome)), std::nullopt);
    EXPECT_EQ(search.Steps().size(), 1u);
    EXPECT_EQ(search.Candidates(), first);

    // A step computed from candidates that an undo has replaced is not kept.
    StateSearch::StepOutcome stale = StateSearch::RunStep(search.Snap(), request, sink);
    search.UndoTo(0);
    const auto refused = search.Commit(std::move(stale));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(search.Steps().size(), 0u);

    // A state rewritten in place after it was added: the step fails, names
    // it, marks it, and the candidates stay.
    ASSERT_EQ(search.Narrow(request, sink), std::nullopt);
    const auto kept = search.Candidates();
    { std::ofstream(dir.file("two"), std::ios::binary | std::ios::trunc) << "changed"; }
    const auto failure = search.Narrow(request, sink);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Text, "State 2 \"" + dir.file("two") +
                                 "\" was changed by another program after it was added; add it again as a new state");
    EXPECT_FALSE(search.State(1).Readable());
    EXPECT_EQ(search.Candidates(), kept);
    EXPECT_TRUE(search.CheckStep(request).has_value());
}

TEST(StateSearch, RefusalsNameTheFileAndTheReason)
{
    TempDir dir;
    StateSearch search;
    struct Case {
        std::string path;
        std::string text;
    };
    const std::string missing = dir.file("missing.sav");
    const std::vector<Case> states = {
        {missing, "The state \"" + missing + "\" cannot be read: No such file or directory"},
        {dir.path(), "The state \"" + dir.path() + "\" cannot be read: Is a directory"},
    };
    for (const auto& c : states) {
        const auto failure = search.AddState(c.path);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Text, c.text);
    }
    EXPECT_EQ(search.StateCount(), 0u);
    ASSERT_TRUE(search.AddState(missing, true).has_value());
    ASSERT_EQ(search.StateCount(), 1u);
    EXPECT_EQ(search.State(0).Problem(), "cannot be read: No such file or directory");

    // A report that does not parse: the start stays as it was.
    search.StartFromOffsets({1, 2, 3}, "earlier");
    const std::string bad = dir.write("bad.txt", std::string("\"# Offset File1 File2\"\r\n1,5,0,0\r\n2,x,1,1\r\n"));
    const auto failure = search.StartFromReport(bad);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Text, "The earlier report \"" + bad + "\" line 3 does not parse: the offset is not a whole number");
    EXPECT_EQ(*search.Candidates(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(search.StartReport(), "earlier");

    // Operands out of the type's range, and a step with one state.
    StateSearch two;
    ASSERT_EQ(two.NextStep(Rule::Differ, 0, false), std::nullopt);
    ASSERT_EQ(two.AddState(dir.write("a", Bytes(4, 0))), std::nullopt);
    ASSERT_EQ(two.AddState(dir.write("b", Bytes(4, 0))), std::nullopt);
    const std::vector<std::pair<StateSearch::StepRequest, std::string>> refusals = {
        {*two.NextStep(Rule::IncreasedBy, 0, false), "The amount must be from 1 to 255 for an unsigned 1-byte value"},
        {*two.NextStep(Rule::DecreasedBy, 256, false), "The amount must be from 1 to 255 for an unsigned 1-byte value"},
        {*two.NextStep(Rule::Values, -1, false), "The value must be from 0 to 255 for an unsigned 1-byte value"},
    };
    for (const auto& [request, text] : refusals) {
        const auto refusal = two.CheckStep(request);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->Text, text);
    }
}

TEST(StateSearch, ExportWritesOneValueColumnPerState)
{
    TempDir dir;
    std::mt19937_64 rng(99);
    const std::vector<Bytes> files = RandomStates(rng, 4, 5000);
    StateSearch search;
    marvek::ValueType type;
    type.Width = 2;
    type.Signed = true;
    search.SetValueType(type);
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < files.size(); ++k) {
        paths.push_back(dir.write(Numbered("s", k), files[k]));
        ASSERT_EQ(search.AddState(paths.back()), std::nullopt);
    }
    Silent silent;
    ASSERT_EQ(search.Narrow(*search.NextStep(Rule::Differ, 0, true), silent), std::nullopt);
    ASSERT_FALSE(search.Candidates()->empty());

    ReferenceScan reference;
    reference.byteSize = 2;
    reference.isSigned = true;
    reference.method = marvek::SearchMethod::Values;
    reference.candidates = *search.Candidates();
    reference.run(files);

    const std::string report = dir.file("report.txt");
    bool cancelled = true;
    EXPECT_EQ(CandidateExport::Write(search.Snap(), report, silent, nullptr, cancelled), std::nullopt);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(TempDir::read(report), reference.report);

    // A full disk, and a report path that is one of the states.
    const auto full = CandidateExport::Write(search.Snap(), "/dev/full", silent, nullptr, cancelled);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->Text, "Cannot write the output file \"/dev/full\": No space left on device");
    const auto onState = CandidateExport::Write(search.Snap(), paths[2], silent, nullptr, cancelled);
    ASSERT_TRUE(onState.has_value());
    EXPECT_EQ(onState->Text, "The output file \"" + paths[2] + "\" is one of the input files; choose another output file");
    EXPECT_EQ(TempDir::read(paths[2]), std::string(files[2].begin(), files[2].end()));
    EXPECT_EQ(search.Steps().size(), 1u);
}

TEST(CandidateOrder, SortsAndFiltersLikeANaiveTable)
{
    TempDir dir;
    std::mt19937_64 rng(5);
    const std::vector<Bytes> files = RandomStates(rng, 3, 4000);
    for (const bool isSigned : {false, true}) {
        StateSearch search;
        marvek::ValueType type;
        type.Width = 2;
        type.Signed = isSigned;
        search.SetValueType(type);
        for (std::size_t k = 0; k < files.size(); ++k) {
            ASSERT_EQ(search.AddState(dir.write(Numbered("s", k), files[k])), std::nullopt);
        }
        // Every other offset, and two past the end of every state.
        std::vector<std::int64_t> list;
        for (std::int64_t at = 0; at < 4000; at += 2) {
            list.push_back(at);
        }
        list.push_back(5000);
        list.push_back(5001);
        search.StartFromOffsets(list, "listed");

        auto value = [&](std::size_t k, std::int64_t at) -> std::int64_t {
            unsigned char b[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                const auto p = static_cast<std::size_t>(at + i);
                b[i] = p < files[k].size() ? files[k][p] : 0;
            }
            return type.Whole(type.Read(b));
        };
        using Key = CandidateOrder::Key;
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
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return request.Descending ? key(a) > key(b) : key(a) < key(b);
            });
            std::vector<std::size_t> got;
            for (std::size_t row = 0; row < outcome.Rows->size(); ++row) {
                got.push_back((*outcome.Rows)[row]);
            }
            EXPECT_EQ(got, expected);
        }
        Silent silent;
        EXPECT_EQ(CandidateOrder::Build(search.Snap(), {}, silent).Rows, nullptr);
    }
}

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
    bytes.Read(40, 2, {&caches[0], &caches[1], &caches[2], &caches[3], nullptr});
    EXPECT_EQ(bytes.First(), 16);
    ASSERT_EQ(bytes.Rows().size(), 5u);
    auto cell = [&](std::size_t state, std::int64_t offset) { return bytes.Rows()[state][static_cast<std::size_t>(offset - 16)]; };
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(cell(k, 40).Differs && cell(k, 41).Differs);
        EXPECT_TRUE(cell(k, 40).InWindow && cell(k, 41).InWindow && !cell(k, 42).InWindow && !cell(k, 39).InWindow);
        EXPECT_FALSE(cell(k, 39).Differs);
    }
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
    const std::vector<Bytes> raw = {Bytes{50, 0, 7, 9}, Bytes{45, 0, 7, 8}, Bytes{40, 1, 7, 7}};
    StateSearch plain;
    StateSearch packed;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const std::string path = dir.write(Numbered("s", k), raw[k]);
        ASSERT_EQ(plain.AddState(path), std::nullopt);
        ASSERT_EQ(std::system(("gzip -kn '" + path + "'").c_str()), 0);
        ASSERT_EQ(packed.AddState(path + ".gz"), std::nullopt);
        EXPECT_EQ(packed.State(k).ReadAs(), "gzip");
        EXPECT_EQ(packed.State(k).Size(), 4);
        EXPECT_EQ(plain.State(k).ReadAs(), "");
    }
    Silent silent;
    for (StateSearch* search : {&plain, &packed}) {
        ASSERT_EQ(search->Narrow(*search->NextStep(Rule::Decreased, 0, true), silent), std::nullopt);
    }
    ASSERT_NE(packed.Candidates(), nullptr);
    EXPECT_EQ(*packed.Candidates(), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(*packed.Candidates(), *plain.Candidates());

    const std::string damaged = dir.write("damaged.gz", TempDir::read(dir.file(Numbered("s", 0)) + ".gz").substr(0, 12));
    const auto refused = packed.AddState(damaged);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->Text.find("\"" + damaged + "\" cannot be decoded: the gzip data is cut short"), std::string::npos)
        << refused->Text;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q both.zip " + Numbered("s", 0) + " " + Numbered("s", 1)).c_str()), 0);
    std::vector<marvek::ArchiveMember> choices;
    const auto several = packed.AddState(dir.file("both.zip"), false, {}, &choices);
    ASSERT_TRUE(several.has_value());
    EXPECT_NE(several->Text.find("holds several members"), std::string::npos) << several->Text;
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].Name, Numbered("s", 1));
    // With the member named, the archive is that member.
    const std::size_t before = packed.StateCount();
    ASSERT_EQ(packed.AddState(dir.file("both.zip"), false, Numbered("s", 1), &choices), std::nullopt);
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(packed.State(before).ReadAs(), "zip member " + Numbered("s", 1) + " (stored)");
    EXPECT_EQ(packed.State(before).Member(), Numbered("s", 1));
}
