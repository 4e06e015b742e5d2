#include "report/candidate_ranking.h"
#include "report/report_pairs.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using marvek::AlignmentPhases;
using marvek::CandidateRanking;
using marvek::ValueType;
using Pair = CandidateRanking::Pair;

ValueType Type(const char* name) { return *ValueType::FromShortName(name); }

std::uint64_t F32(float value) { return std::bit_cast<std::uint32_t>(value); }

std::vector<std::int64_t> Offsets(const std::vector<CandidateRanking::Row>& rows)
{
    std::vector<std::int64_t> offsets;
    for (const CandidateRanking::Row& row : rows) {
        offsets.push_back(row.Offset);
    }
    return offsets;
}

std::vector<std::string> Names(const CandidateRanking::Row& row)
{
    std::vector<std::string> names;
    for (const ValueType& type : row.Types) {
        names.push_back(type.ShortName());
    }
    return names;
}

// The order of the rows: each case pits two offsets against each other on
// one rule, the others alike, and names the one that comes first.
TEST(CandidateRanking, RowsComeInTheOrderOfTheRules)
{
    const std::vector<std::uint64_t> falling = {0x0105, 0x0104, 0x0103};
    // A shadow: its high byte carries a neighbour's change, its low byte
    // stays put.
    const std::vector<std::uint64_t> shadow = {0x0533, 0x0433, 0x0333};
    const struct {
        const char* rule;
        std::vector<Pair> pairs;
        std::vector<CandidateRanking::Span> workRam;
        std::vector<std::int64_t> order;
    } cases[] = {
        {"work RAM first, even when the other is earlier, aligned and no shadow",
         {{0x10, Type("u16le"), falling}, {0x101, Type("u16le"), shadow}},
         {{0x100, 0x200}},
         {0x101, 0x10}},
        {"a shadow after its neighbour",
         {{0x10, Type("u16le"), shadow}, {0x11, Type("u16le"), {0x05, 0x04, 0x03}}},
         {},
         {0x11, 0x10}},
        {"a value that never changes is no shadow",
         {{0x10, Type("u16le"), shadow}, {0x21, Type("u16le"), {0x0500, 0x0500, 0x0500}}},
         {},
         {0x21, 0x10}},
        {"aligned before unaligned",
         {{0x11, Type("u16le"), falling}, {0x20, Type("u16le"), falling}},
         {},
         {0x20, 0x11}},
        {"aligned to the width of the type",
         {{0x22, Type("u32le"), falling}, {0x24, Type("u32le"), falling}},
         {},
         {0x24, 0x22}},
        {"then by offset",
         {{0x30, Type("u16le"), falling}, {0x20, Type("u16le"), falling}},
         {},
         {0x20, 0x30}},
        {"one fitting type that is no shadow is enough",
         {{0x10, Type("u16le"), shadow}, {0x10, Type("u8"), {0x05, 0x04, 0x03}}, {0x20, Type("u16le"), shadow}},
         {},
         {0x10, 0x20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Offsets(CandidateRanking::Rank(c.pairs, c.workRam, {})), c.order);
    }
}

// Aligned as --align counts it: from the bus address of a region whose
// offsets are not aligned as its addresses are.
TEST(CandidateRanking, AlignmentCountsFromTheBusAddress)
{
    AlignmentPhases phases;
    phases.Add(0x4D, 0x84D, 0x0000);  // the NES RAM of a decoded FCEUX state
    const std::vector<std::uint64_t> falling = {3, 2, 1};
    const std::vector<Pair> pairs = {{0x4E, Type("u16le"), falling}, {0x4F, Type("u16le"), falling}};
    EXPECT_EQ(Offsets(CandidateRanking::Rank(pairs, {}, phases)), (std::vector<std::int64_t>{0x4F, 0x4E}));
    EXPECT_EQ(Offsets(CandidateRanking::Rank(pairs, {}, {})), (std::vector<std::int64_t>{0x4E, 0x4F}));
}

// Within a row: integers, BCD, ordinary floats, the other floats; widest
// first in each group.
TEST(CandidateRanking, TypesWithinARow)
{
    const std::vector<std::uint64_t> small = {0x10, 0x09, 0x08};
    const struct {
        const char* rule;
        std::vector<Pair> pairs;
        std::vector<std::string> order;
    } cases[] = {
        {"integers widest first, then BCD, then floats",
         {{0, Type("f32le"), {F32(3.5F), F32(2.5F), F32(1.0F)}},
          {0, Type("bcd2le"), small},
          {0, Type("u8"), small},
          {0, Type("s16le"), small},
          {0, Type("u16le"), small},
          {0, Type("u32le"), small}},
         {"u32le", "u16le", "s16le", "u8", "bcd2le", "f32le"}},
        {"a float with a NaN, a denormal or a huge value after an ordinary one",
         {{0, Type("f32le"), {F32(1e-40F), F32(1.0F), F32(2.0F)}},
          {0, Type("f64le"), {std::bit_cast<std::uint64_t>(1e10), std::bit_cast<std::uint64_t>(2.0), 0}},
          {0, Type("f32be"), {0x7FC00000, F32(1.0F), F32(2.0F)}},
          {0, Type("f32le"), {F32(-1e9F), F32(0.0F), F32(0.5F)}}},
         {"f32le", "f64le", "f32le", "f32be"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto rows = CandidateRanking::Rank(c.pairs, {}, {});
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(Names(rows[0]), c.order);
    }
    // The ordinary one of the two f32le above is the one of -1e9 to 0.5.
    EXPECT_FALSE(CandidateRanking::OrdinaryFloats(Type("f32le"), cases[1].pairs[0].Values));
    EXPECT_TRUE(CandidateRanking::OrdinaryFloats(Type("f32le"), cases[1].pairs[3].Values));
}

} // namespace

namespace {

using marvek::ReportPairs;

// A report of a scan over several types, read back and ranked: the pairs of
// one offset make one row, a float with a NaN goes last in its row, the
// shadow at 0x65 after the offsets that move their low byte.
TEST(CandidateRanking, ATypedReportReadBackIsRanked)
{
    const TempDir dir;
    const std::string path = dir.write("typed.txt",
                                       "\"# Offset Type File1 File2 File3\"\r\n"
                                       "1,100,u8,5,4,3\r\n"
                                       "2,100,u16le,261,260,259\r\n"
                                       "3,100,f32le,nan,1.5,2\r\n"
                                       "4,100,f32be,1,1.5,2\r\n"
                                       "5,101,u16le,1280,1024,768\r\n"
                                       "6,103,bcd1,1A,9,8\r\n");
    std::vector<Pair> pairs;
    ASSERT_EQ(ReportPairs::Read(path, Type("u8"), pairs), std::nullopt);
    ASSERT_EQ(pairs.size(), 6U);
    EXPECT_EQ(pairs[5].Values, (std::vector<std::uint64_t>{0x1A, 0x09, 0x08}));
    const auto rows = CandidateRanking::Rank(pairs, {}, {});
    EXPECT_EQ(Offsets(rows), (std::vector<std::int64_t>{100, 103, 101}));
    EXPECT_EQ(Names(rows[0]), (std::vector<std::string>{"u16le", "u8", "f32be", "f32le"}));
}

// A report of one type has the type the caller names; a value that is none
// of its type is refused with its line.
TEST(CandidateRanking, AReportOfOneTypeAndABadValue)
{
    const TempDir dir;
    const std::string one = dir.write("one.txt", "\"# Offset File1 File2\"\r\n1,7,-2,-3\r\n");
    std::vector<Pair> pairs;
    ASSERT_EQ(ReportPairs::Read(one, Type("s16be"), pairs), std::nullopt);
    ASSERT_EQ(pairs.size(), 1U);
    EXPECT_EQ(pairs[0].Values, (std::vector<std::uint64_t>{0xFFFE, 0xFFFD}));
    EXPECT_EQ(pairs[0].Type, Type("s16be"));

    const std::string bad = dir.write("bad.txt", "\"# Offset Type File1 File2\"\r\n1,7,u8,3,4\r\n2,8,u8,9,300\r\n");
    const auto failure = ReportPairs::Read(bad, Type("u8"), pairs);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Text, "\"" + bad + "\" line 3: \"300\" is no value of an unsigned 1-byte value");
}

} // namespace
