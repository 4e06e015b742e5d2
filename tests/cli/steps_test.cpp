// marvek-scan --steps: a whole hunt in one command gives the candidates of
// the chain of runs it stands for (one run a pair of states, each --within
// the report before), with the values of every state, and ranks the few
// left; a bad list is one line, exit 2, and nothing written.

#include "scan/step_table.h"
#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Hunt = std::string(MARVEK_REAL_STATES) + "/hunt";

// The report's lines after its header: offset and values, the running number
// left out.
std::vector<std::string> Lines(const std::string& report)
{
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line.substr(line.find(',') + 1));
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

std::vector<std::string> OffsetsOf(const std::string& report)
{
    std::vector<std::string> offsets;
    for (const std::string& line : Lines(report)) {
        offsets.push_back(line.substr(0, line.find(',')));
    }
    return offsets;
}

// The (offset, type) pairs of a report over several types: "137804,u16le".
std::vector<std::string> PairsOf(const std::string& report)
{
    std::vector<std::string> pairs;
    for (const std::string& line : Lines(report)) {
        const std::vector<std::string> fields = Fields(line);
        pairs.push_back(fields.at(0) + "," + fields.at(1));
    }
    return pairs;
}

// "s0", "s1", ...
std::string StateName(int k)
{
    std::string name = "s";
    name += std::to_string(k);
    return name;
}

// The words of --steps, separated by commas.
std::string Joined(const std::vector<std::string>& words)
{
    std::string list;
    for (const std::string& word : words) {
        list += (list.empty() ? "" : ",") + word;
    }
    return list;
}

// The chain of runs --steps stands for: a run a pair of states with the
// option of its word, each within the report of the one before. The last
// report, or nothing when a run found no match.
std::optional<std::string> Chain(const TempDir& dir, const std::vector<std::string>& type,
                                 const std::vector<std::string>& states, const std::vector<std::string>& words)
{
    std::string earlier;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::size_t colon = words[k].find(':');
        const marvek::StepRow* row = marvek::StepOfSpoken(words[k].substr(0, colon));
        EXPECT_NE(row, nullptr) << words[k];
        std::vector<std::string> args = type;
        args.emplace_back(row->Option);
        if (colon != std::string::npos) {
            args.push_back(words[k].substr(colon + 1));
        }
        if (!earlier.empty()) {
            args.insert(args.end(), {"-n", earlier});
        }
        const std::string report = dir.file("chain-" + std::to_string(k));
        args.insert(args.end(), {states[k], states[k + 1], report});
        std::string errors;
        const int status = ScanProcess::run(args, nullptr, &errors);
        if (status == 1) {
            return std::nullopt;
        }
        EXPECT_EQ(status, 0) << errors;
        earlier = report;
    }
    return TempDir::read(earlier);
}

// The hunt's health: two steps down, one unchanged, twice.
TEST(MarvekScanSteps, TheRealHuntGivesTheChainsCandidatesAndRanksItsHealthFirst)
{
    const TempDir dir;
    std::vector<std::string> states;
    for (int k = 1; k <= 7; ++k) {
        const std::string name = "hunt-" + std::to_string(k) + ".png";
        states.push_back(dir.write(name, TempDir::read(Hunt + "/" + name)));
    }
    const std::vector<std::string> words = {"down", "down", "same", "down", "down", "same"};
    const auto chained = Chain(dir, {"-w", "2"}, states, words);
    ASSERT_TRUE(chained.has_value());

    std::vector<std::string> args = {"-w", "2", "--steps", Joined(words)};
    args.insert(args.end(), states.begin(), states.end());
    args.push_back(dir.file("report"));
    std::string errors;
    ASSERT_EQ(ScanProcess::run(args, nullptr, &errors), 0) << errors;
    const std::string report = TempDir::read(dir.file("report"));
    EXPECT_EQ(report.substr(0, report.find('\n') + 1), "\"# Offset File1 File2 File3 File4 File5 File6 File7\"\r\n");
    EXPECT_EQ(OffsetsOf(report), OffsetsOf(*chained));
    EXPECT_EQ(OffsetsOf(report).size(), 6U);
    // The values of every state: the last two columns are the chain's.
    const std::vector<std::string> all = Lines(report);
    const std::vector<std::string> last = Lines(*chained);
    ASSERT_EQ(all.size(), last.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::vector<std::string> fields = Fields(all[i]);
        ASSERT_EQ(fields.size(), 8U) << all[i];
        EXPECT_EQ(fields[0] + "," + fields[6] + "," + fields[7], last[i]);
    }
    EXPECT_NE(errors.find("marvek-scan: 6 matches written to \"" + dir.file("report") + "\"\n"
                          "marvek-scan: ranked, best first:\n"
                          "marvek-scan: 1. 137804  0x21A4C EWRAM 0x02000A4C  u16le\n"),
              std::string::npos)
        << errors;
    // Work RAM first: the EWRAM pair, then the offsets elsewhere.
    EXPECT_NE(errors.find("marvek-scan: 2. 137803  0x21A4B EWRAM 0x02000A4B  u16le\n"), std::string::npos) << errors;
    for (const std::string& state : states) {
        const std::string name = state.substr(state.rfind('/') + 1);
        EXPECT_EQ(TempDir::read(state), TempDir::read(Hunt + "/" + name)) << name;
    }
}

// Over several types: the pairs of the chain of typed runs, the values of
// every state, and the rows ranked with their types in the order to try
// them.
TEST(MarvekScanSteps, SeveralTypesGiveThePairsOfTheTypedChain)
{
    const TempDir dir;
    std::vector<std::string> states;
    for (int k = 1; k <= 7; ++k) {
        const std::string name = "hunt-" + std::to_string(k) + ".png";
        states.push_back(dir.write(name, TempDir::read(Hunt + "/" + name)));
    }
    const std::vector<std::string> words = {"down", "down", "same", "down-by:1", "down", "same"};
    const std::vector<std::vector<std::string>> types = {
        {"--types", "u8,u16le,u16be,u32le"},
        {"--any-type", "--align", "natural"},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(Joined(type));
        const auto chained = Chain(dir, type, states, words);
        ASSERT_TRUE(chained.has_value());
        std::vector<std::string> args = type;
        args.insert(args.end(), {"--steps", Joined(words)});
        args.insert(args.end(), states.begin(), states.end());
        args.push_back(dir.file("report"));
        std::string errors;
        ASSERT_EQ(ScanProcess::run(args, nullptr, &errors), 0) << errors;
        const std::string report = TempDir::read(dir.file("report"));
        EXPECT_EQ(report.substr(0, report.find('\n') + 1),
                  "\"# Offset Type File1 File2 File3 File4 File5 File6 File7\"\r\n");
        EXPECT_EQ(PairsOf(report), PairsOf(*chained));
        EXPECT_NE(report.find(",137804,u16le,100,99,98,98,97,96,96\r\n"), std::string::npos);
    }
    // The last run's rows: the health first, its types widest first (its
    // high byte first falls by 256 where the step says by 1), then its
    // neighbour, whose u16be reads the health's value.
    std::string errors;
    std::vector<std::string> args = {"--types", "u8,u16le,u16be,u32le", "--steps", Joined(words)};
    args.insert(args.end(), states.begin(), states.end());
    args.push_back(dir.file("report"));
    ASSERT_EQ(ScanProcess::run(args, nullptr, &errors), 0) << errors;
    EXPECT_NE(errors.find("marvek-scan: ranked, best first:\n"
                          "marvek-scan: 1. 137804  0x21A4C EWRAM 0x02000A4C  u32le u16le u8\n"
                          "marvek-scan: 2. 137803  0x21A4B EWRAM 0x02000A4B  u16be\n"),
              std::string::npos)
        << errors;
}

// A scan over several types ranks its report too, also one written to
// standard output; one of one type does not.
TEST(MarvekScanSteps, AScanOverSeveralTypesRanksItsReport)
{
    const TempDir dir;
    std::vector<std::string> states;
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "hunt-" + std::to_string(k) + ".png";
        states.push_back(dir.write(name, TempDir::read(Hunt + "/" + name)));
    }
    const struct {
        std::vector<std::string> type;
        std::string rows;  // what follows the count of matches, whole
    } cases[] = {
        {{"--types", "u8,u16le"},
         "marvek-scan: ranked, best first:\nmarvek-scan: 1. 137804  0x21A4C EWRAM 0x02000A4C  u16le u8\n"},
        {{"-w", "2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.type));
        std::vector<std::string> args = c.type;
        args.insert(args.end(), {"--values", "100,99,98"});
        args.insert(args.end(), states.begin(), states.end());
        args.push_back(dir.file("report"));
        std::string errors;
        ASSERT_EQ(ScanProcess::run(args, nullptr, &errors), 0) << errors;
        const std::string count = "written to \"" + dir.file("report") + "\"\n";
        ASSERT_NE(errors.find(count), std::string::npos) << errors;
        EXPECT_EQ(errors.substr(errors.find(count) + count.size()), c.rows);
        // The report on standard output, byte for byte the file's, and the
        // same rows after it on standard error.
        args.back() = "-";
        std::string output;
        ASSERT_EQ(ScanProcess::run(args, &output, &errors), 0) << errors;
        EXPECT_EQ(output, TempDir::read(dir.file("report")));
        const std::string counted = "written to standard output\n";
        ASSERT_NE(errors.find(counted), std::string::npos) << errors;
        EXPECT_EQ(errors.substr(errors.find(counted) + counted.size()), c.rows);
    }
}

// A console that stores its values high byte first: the Mega Drive's gold,
// grown by 357 between mednafen's two states, is found over every type and
// its row names the big-endian types alone.
TEST(MarvekScanSteps, AnyTypeFindsTheMegaDrivesValueHighByteFirst)
{
    const TempDir dir;
    const std::string states = std::string(MARVEK_EMULATOR_STATES) + "/mednafen/";
    std::string errors;
    ASSERT_EQ(ScanProcess::run({"--any-type", "--align", "natural", "--region", "RAM", "--steps", "up-by:357",
                                states + "md.mca", states + "md-2.mca", dir.file("report")},
                               nullptr, &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("marvek-scan: 1. 503  0x1F7 RAM $FF0102  u16be s16be\n"), std::string::npos) << errors;
    EXPECT_EQ(PairsOf(TempDir::read(dir.file("report"))), (std::vector<std::string>{"503,u16be", "503,s16be"}));
}

// Small files of no layout whose bytes wander by a little from state to
// state: every word, in lists of three, against the chain of runs.
TEST(MarvekScanSteps, EveryWordGivesTheCandidatesOfTheChain)
{
    const TempDir dir;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> bytes(4096);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(rng() % 200 + 20);
    }
    std::vector<std::string> states;
    for (int k = 0; k < 4; ++k) {
        states.push_back(dir.write(StateName(k), bytes));
        // Half the bytes stay as they were, so that some 2-byte values move
        // by their low byte alone.
        for (std::uint8_t& byte : bytes) {
            if (rng() % 2 == 0) {
                byte = static_cast<std::uint8_t>(byte + static_cast<int>(rng() % 7) - 3);
            }
        }
    }
    const std::vector<std::vector<std::string>> lists = {
        {"changed", "same", "up"},
        {"down", "not-up", "not-down"},
        {"up-by:2", "changed-by:1", "same"},
        {"changed-by-at-least:2", "changed-by-at-least:0", "same"},
        {"down-by:3", "not-down", "up"},
    };
    std::size_t matched = 0;
    std::size_t runs = 0;
    for (const auto& words : lists) {
        SCOPED_TRACE(Joined(words));
        for (const std::vector<std::string>& type : {std::vector<std::string>{}, {"-w", "2", "-s"}}) {
            const auto chained = Chain(dir, type, states, words);
            std::vector<std::string> args = type;
            args.insert(args.end(), {"--steps", Joined(words)});
            args.insert(args.end(), states.begin(), states.end());
            args.push_back(dir.file("report"));
            std::string errors;
            const int status = ScanProcess::run(args, nullptr, &errors);
            if (!chained) {
                EXPECT_EQ(status, 1) << errors;
                continue;
            }
            ASSERT_EQ(status, 0) << errors;
            EXPECT_EQ(OffsetsOf(TempDir::read(dir.file("report"))), OffsetsOf(*chained));
            matched += OffsetsOf(*chained).size();
            ++runs;
        }
    }
    // The fixture leaves candidates after every list, for both types.
    EXPECT_EQ(runs, 2 * lists.size());
    EXPECT_GT(matched, 10 * runs);
}

TEST(MarvekScanSteps, ABadListIsOneLineAndWritesNothing)
{
    const TempDir dir;
    std::vector<std::string> states;
    for (int k = 0; k < 3; ++k) {
        states.push_back(dir.write(StateName(k), std::string(64, static_cast<char>(k))));
    }
    std::string errors;
    const std::string words = "changed, same, up, down, up-by:N, down-by:N, not-up, not-down, "
                              "changed-by-at-least:N, changed-by:N";
    const struct {
        std::string list;
        std::string errors;
    } cases[] = {
        {"up,sideways", "--steps: \"sideways\" is no step; the steps are " + words},
        {"up,", "--steps: \"\" is no step; the steps are " + words},
        {"up,up-by", "--steps: up-by needs an amount N of 1 or more: up-by:N"},
        {"up,up-by:", "--steps: up-by needs an amount N of 1 or more: up-by:N"},
        {"up,down-by:x", "--steps down-by: \"x\" is not a number"},
        {"up,down-by:0", "--steps down-by must be from 1 to 255 for an unsigned 1-byte value, not \"0\""},
        {"up,changed-by:256",
         "--steps changed-by must be from 1 to 255 for an unsigned 1-byte value, not \"256\"; 256 does not fit in "
         "1 byte, try --width 2"},
        {"up,same:3", "--steps: same takes no N, not \"same:3\""},
        {"up", "--steps gives 1 step for 3 states: one a pair of states in order, 2 in all"},
        {"up,up,up", "--steps gives 3 steps for 3 states: one a pair of states in order, 2 in all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::string> args = {"--steps", c.list};
        args.insert(args.end(), states.begin(), states.end());
        args.push_back(dir.file("report"));
        std::string errors;
        EXPECT_EQ(ScanProcess::run(args, nullptr, &errors), 2);
        EXPECT_EQ(errors, "marvek-scan: " + c.errors + "\n");
        EXPECT_FALSE(TempDir::exists(dir.file("report")));
    }
    // Over several types, a type an N does not fit is left out; when it fits
    // none, the refusal says so.
    EXPECT_EQ(ScanProcess::run({"--types", "u8,u16le", "--steps", "up-by:300,same", states[0], states[1], states[2],
                                dir.file("r")},
                               nullptr, &errors),
              1);
    EXPECT_EQ(ScanProcess::run({"--types", "u8,s8", "--steps", "up-by:300,same", states[0], states[1], states[2],
                                dir.file("r")},
                               nullptr, &errors),
              2);
    EXPECT_EQ(errors, "marvek-scan: no type searched holds the N of --steps: --steps up-by must be from 1 to 255 "
                      "for an unsigned 1-byte value, not \"300\"; 300 does not fit in 1 byte\n");
    // Each step compares a state with the one before it.
    EXPECT_EQ(ScanProcess::run({"--compare-with", "first", "--steps", "up,up", states[0], states[1], states[2],
                                dir.file("r")},
                               nullptr, &errors),
              2);
    EXPECT_EQ(errors, "marvek-scan: --compare-with first does not go with --steps: each step compares a state with "
                      "the one before it\n");
    // A report of one type is no start for a hunt over several.
    const std::string one = dir.write("one.txt", "\"# Offset File1 File2\"\r\n1,3,0,0\r\n");
    EXPECT_EQ(ScanProcess::run({"--any-type", "-n", one, "--steps", "same,same", states[0], states[1], states[2],
                                dir.file("r")},
                               nullptr, &errors),
              2);
    EXPECT_EQ(errors, "marvek-scan: The earlier report \"" + one +
                          "\" lists offsets of one type: --any-type and --types search within a report that lists "
                          "types\n");
    EXPECT_FALSE(TempDir::exists(dir.file("r")));
    // The states are searched decoded: --raw is refused.
    EXPECT_EQ(ScanProcess::run({"--raw", "--steps", "up,up", states[0], states[1], states[2], dir.file("r")}, nullptr,
                               &errors),
              2);
    EXPECT_EQ(errors, "marvek-scan: --steps compares the states as they are decoded; it does not go with --raw\n");
    // --steps stands in place of the method: not beside one.
    EXPECT_EQ(ScanProcess::run({"--steps", "up,up", "--increased", states[0], states[1], states[2], dir.file("r")},
                               nullptr, &errors),
              2);
    EXPECT_EQ(errors.rfind("marvek-scan: give exactly one of --zero", 0), 0U) << errors;
    EXPECT_FALSE(TempDir::exists(dir.file("r")));
}

} // namespace
