// The comparer on packed save states: the member choice, the read-as texts,
// the detection of a packed file changed during the comparison, and the
// texts left exactly as they were when nothing was decoded.

#include "comparer.h"
#include "decode/opened_state.h"
#include "decode/state_decoder.h"
#include "recording_sink.h"
#include "packed_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

namespace {

class ScriptedChoice : public marvek::MemberChoice {
public:
    std::vector<std::optional<std::string>> answers;  // one per question
    std::vector<std::pair<int, std::vector<std::string>>> asked;

    std::optional<std::string> ChooseMember(int slot, const std::string&,
                                            const std::vector<marvek::ArchiveMember>& members) override
    {
        std::vector<std::string> names;
        for (const auto& m : members) {
            names.push_back(m.Name);
        }
        asked.emplace_back(slot, names);
        return asked.size() <= answers.size() ? answers[asked.size() - 1] : std::nullopt;
    }
};

struct Fixture {
    TempDir dir;
    std::string one, two, gzOne, gzTwo, zipBoth, zipOther, report;
    Fixture()
    {
        one = dir.write("one.sav", std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
        two = dir.write("two.sav", std::vector<std::uint8_t>{1, 9, 3, 4, 5, 7});
        const std::string cd = "cd '" + dir.path() + "' && ";
        EXPECT_EQ(std::system((cd + "gzip -kn one.sav two.sav && zip -q both.zip one.sav two.sav && "
                                    "cp two.sav three.sav && cp one.sav one.sav.bak && zip -q other.zip three.sav one.sav.bak").c_str()),
                  0);
        gzOne = dir.file("one.sav.gz");
        gzTwo = dir.file("two.sav.gz");
        zipBoth = dir.file("both.zip");
        zipOther = dir.file("other.zip");
        report = dir.file("report.txt");
    }
};

marvek::Message Compare(marvek::Comparer& comparer, const std::string& a, const std::string& b,
                        const std::string& report, RecordingSink& sink)
{
    EXPECT_TRUE(comparer.ChooseInputFile(0, a));
    EXPECT_TRUE(comparer.ChooseInputFile(1, b));
    comparer.ChooseReportFile(report);
    comparer.SetSearchMethod(marvek::SearchMethod::Difference);
    return comparer.StartCompare(sink);
}

} // namespace

TEST(DecodeCompare, ReadAsTextsAndTooltipFormats)
{
    Fixture f;
    // The message is the one of raw files; the line naming what each file
    // was read as is offered apart, for the front end to show with it.
    struct Case {
        const char* name;
        bool decoding;
        std::string a, b;
        std::string format1, readAs;
    };
    const std::vector<Case> cases = {
        {"both decoded", true, f.gzOne, f.gzTwo, "gzip",
         "File 1: gzip, 6 bytes decoded; File 2: gzip, 6 bytes decoded"},
        {"one decoded", true, f.gzOne, f.two, "gzip", "File 1: gzip, 6 bytes decoded; File 2: as it is"},
        {"raw files: no line", true, f.one, f.two, "", ""},
        {"decoding off", false, f.gzOne, f.gzTwo, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetDecoding(c.decoding);
        const marvek::Message outcome = Compare(comparer, c.a, c.b, f.report, sink);
        EXPECT_EQ(outcome, marvek::Message::Confirmation("Finished"));
        EXPECT_EQ(comparer.ReadAsLine(), c.readAs);
        EXPECT_EQ(comparer.Format(0), c.format1);
        if (c.decoding) {
            EXPECT_EQ(TempDir::read(f.report), "\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,5,6,7\r\n");
        }
    }
}

TEST(DecodeCompare, MemberChoice)
{
    // Asked for the first archive; the name chosen serves the second when it
    // holds a member of that name, and is asked again when it does not.
    Fixture f;
    struct Case {
        const char* name;
        std::string a, b;
        std::vector<std::optional<std::string>> answers;
        std::size_t questions;
        bool finished;
    };
    const std::vector<Case> cases = {
        {"one question for two archives", f.zipBoth, f.zipBoth, {"two.sav"}, 1, true},
        {"asked again where the name is missing", f.zipBoth, f.zipOther, {"two.sav", "three.sav"}, 2, true},
        {"declined", f.zipBoth, f.two, {std::nullopt}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        ScriptedChoice choice;
        choice.answers = c.answers;
        comparer.SetDecoding(true);
        comparer.SetMemberChoice(&choice);
        std::remove(f.report.c_str());
        const marvek::Message outcome = Compare(comparer, c.a, c.b, f.report, sink);
        ASSERT_EQ(choice.asked.size(), c.questions);
        EXPECT_EQ(choice.asked[0].first, 0);
        EXPECT_EQ(choice.asked[0].second, (std::vector<std::string>{"one.sav", "two.sav"}));
        EXPECT_EQ(outcome.IsError(), !c.finished) << outcome.Text;
        if (c.questions == 2) {
            EXPECT_EQ(choice.asked[1].first, 1);
            EXPECT_EQ(choice.asked[1].second, (std::vector<std::string>{"three.sav", "one.sav.bak"}));
        }
        if (c.finished) {
            // two.sav against its copy three.sav: nothing differs.
            EXPECT_EQ(outcome.Text, "Finished");
            EXPECT_EQ(comparer.ReadAsLine().rfind("File 1: zip member two.sav", 0), 0u) << comparer.ReadAsLine();
        } else {
            EXPECT_NE(outcome.Text.find("No member of the zip archive File 1"), std::string::npos) << outcome.Text;
            EXPECT_FALSE(TempDir::exists(f.report));
        }
    }
}

TEST(DecodeCompare, PackedFileChangedDuringTheComparison)
{
    // The scan reads the decoded content; the packed file written meanwhile
    // is noticed as a raw file would be, and the report counts as failed,
    // also when its modification time was put back. A change of its mode
    // alone is no change.
    Fixture f;
    std::vector<std::uint8_t> big(100000, 0);
    big[99999] = 1;
    const std::string a = f.dir.write("big.sav", big);
    const std::string gz = a + ".gz";
    const std::string changed = "File 1 \"" + gz + "\" was changed by another program during the comparison; compare again";
    struct Case {
        const char* name;
        std::function<void()> meddle;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a byte appended", [&] { std::ofstream(gz, std::ios::app) << "x"; }, changed},
        {"a byte written, its modification time put back", [&] {
             struct stat before {};
             ASSERT_EQ(::stat(gz.c_str(), &before), 0);
             const int fd = ::open(gz.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "x", 1, 20), 1);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         }, changed},
        {"its mode changed", [&] { ASSERT_EQ(::chmod(gz.c_str(), 0640), 0); }, "Finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(gz.c_str());
        ASSERT_EQ(std::system(("gzip -kn '" + a + "'").c_str()), 0);
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetDecoding(true);
        sink.onTick = [&](std::int64_t k) {
            if (k == 3) {
                c.meddle();
            }
        };
        const marvek::Message outcome = Compare(comparer, gz, a, f.report, sink);
        EXPECT_EQ(outcome.Text, c.expected);
    }
}

TEST(DecodeCompare, DecodedContentSharesOneMemoryBudget)
{
    // Four packed states of 100,000 bytes each against a budget of 256 KiB:
    // two lie in memory, the others on disk, and the comparison reads them
    // all alike. A file listed twice is decoded once and held once.
    Fixture f;
    std::vector<std::string> raw;
    for (int n = 0; n < 4; ++n) {
        std::vector<std::uint8_t> bytes(100000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 7 + (i % 5 == 0 ? n : 0)) >> 3);
        }
        raw.push_back(f.dir.write("state" + std::to_string(n), bytes));
        ASSERT_EQ(std::system(("bzip2 -k '" + raw.back() + "'").c_str()), 0);
    }
    const auto run = [&](const std::vector<std::string>& files, bool decoding, marvek::MemoryBudget* budget,
                         const std::string& report) {
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetDecoding(decoding);
        comparer.SetMemoryBudget(budget);
        comparer.SetInputCount(files.size());
        for (std::size_t slot = 0; slot < files.size(); ++slot) {
            EXPECT_TRUE(comparer.ChooseInputFile(static_cast<int>(slot), files[slot]));
        }
        comparer.ChooseReportFile(report);
        comparer.SetSearchMethod(marvek::SearchMethod::Unchanged);
        EXPECT_EQ(comparer.StartCompare(sink).Text, "Finished");
        return budget != nullptr ? budget->Held() : 0;
    };
    struct Case {
        const char* name;
        std::vector<int> files;
        std::uint64_t budget;
        std::uint64_t held; // while the comparer keeps the content
    };
    const std::vector<Case> cases = {
        {"four files, room for two", {0, 1, 2, 3}, 256 << 10, 200000},
        {"room for all", {0, 1, 2, 3}, 1 << 20, 400000},
        {"a file listed twice", {0, 1, 1, 2}, 1 << 20, 300000},
        {"no room at all", {0, 1, 2}, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> packed;
        std::vector<std::string> plain;
        for (const int n : c.files) {
            packed.push_back(raw[static_cast<std::size_t>(n)] + ".bz2");
            plain.push_back(raw[static_cast<std::size_t>(n)]);
        }
        marvek::MemoryBudget budget(c.budget);
        EXPECT_EQ(run(packed, true, &budget, f.report), c.held);
        const std::string expected = f.dir.file("expected.txt");
        run(plain, false, nullptr, expected);
        EXPECT_GT(TempDir::read(expected).size(), 100000u);
        EXPECT_EQ(TempDir::read(f.report), TempDir::read(expected));
        EXPECT_EQ(budget.Held(), 0u) << "the comparer gave its content back when it went";
    }
}

namespace {

// Two contents of 300,000 bytes (ticks every 1,176 windows) that differ in
// a few places, raw and packed in the ways the scan streams or must not.
struct PackedPair {
    TempDir dir;
    std::string a, b, report;
    PackedPair()
    {
        std::vector<std::uint8_t> one(300000), two;
        for (std::size_t i = 0; i < one.size(); ++i) {
            one[i] = static_cast<std::uint8_t>((i / 4096) % 2 == 0 ? 0 : (i * 7919) >> 5);
        }
        two = one;
        for (const std::size_t at : {0u, 1175u, 1176u, 150000u, 299999u}) {
            two[at] ^= 0x5a;
        }
        a = dir.write("a", one);
        b = dir.write("b", two);
        dir.write("a.rzip", RzipFile(1, 65536, one));
        dir.write("b.rzip", RzipFile(2, 100000, two));
        dir.write("b.v1.rzip", RzipFile(1, 131072, two));
        dir.write("a.ducc", DuccFile(1, one));
        dir.write("b.ducc", DuccFile(2, two));
        dir.write("b.raw.ducc", DuccFile(0, two));
        dir.write("b.zlib.ducc", DuccFile(1, two));
        report = dir.file("report.txt");
        const std::string cd = "cd '" + dir.path() + "' && ";
        EXPECT_EQ(std::system((cd + "gzip -kn a b && zstd -q a b && "
                                    // b in two gzip members, and with bytes after its member
                                    "head -c 100000 b | gzip -n > b.two.gz && tail -c +100001 b | gzip -n >> b.two.gz && "
                                    "cp b.gz b.junk.gz && printf 'junk' >> b.junk.gz && "
                                    // xz in one stream and in two, with bytes after it, damaged in
                                    // the middle
                                    "xz -k a b && head -c 100000 b | xz > b.two.xz && tail -c +100001 b | xz >> b.two.xz && "
                                    "cp b.xz b.junk.xz && printf 'junk' >> b.junk.xz && cp b.xz b.bad.xz && "
                                    "printf 'X' | dd of=b.bad.xz bs=1 seek=$(($(stat -c %s b.xz) / 2)) conv=notrunc 2>/dev/null && "
                                    // a damaged CRC-32 (seen at the end), a cut zstd frame
                                    "cp b.gz b.crc.gz && printf 'X' | dd of=b.crc.gz bs=1 seek=$(($(stat -c %s b.gz) - 8)) "
                                    "conv=notrunc 2>/dev/null && head -c $(($(stat -c %s b.zst) - 20)) b.zst > b.cut.zst && "
                                    // RZIP files cut in half, after their first chunk
                                    "head -c $(($(stat -c %s b.v1.rzip) / 2)) b.v1.rzip > b.cut.rzip && "
                                    "head -c $(($(stat -c %s b.rzip) / 2)) b.rzip > b.cut2.rzip && "
                                    "cp b.rzip b.junk.rzip && printf 'junk' >> b.junk.rzip && "
                                    // zip members, deflate and stored, one of two named 'state', and one
                                    // cut in half
                                    "zip -q a.zip a && zip -q -0 b.stored.zip b && zip -q b.zip b && "
                                    "mkdir m && cp a m/state && cp b.gz m/other && (cd m && zip -q ../a.two.zip other state) && "
                                                                        "head -c $(($(stat -c %s b.zip) / 2)) b.zip > b.cut.zip && "
                                    // DUCC zlib data damaged in the middle (its header's sizes stay right)
                                    "cp b.zlib.ducc b.bad.ducc && printf 'XXXX' | dd of=b.bad.ducc bs=1 "
                                    "seek=$(($(stat -c %s b.zlib.ducc) / 2)) conv=notrunc 2>/dev/null")
                                       .c_str()),
                  0);
    }
    std::string file(const std::string& name) const { return dir.file(name); }
};

struct Outcome {
    marvek::Message outcome = marvek::Message::Confirmation("");
    std::string report;
    std::vector<std::int64_t> ticks;
    int begins = 0;
};

Outcome CompareWithThreads(const PackedPair& p, const std::string& a, const std::string& b, bool pool,
                           const std::string& member = {})
{
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    comparer.SetDecoding(true);
    comparer.SetMember(member);
    if (pool) {
        comparer.SetPoolShape(4096, 1);
    } else {
        comparer.SetThreads(1);
    }
    std::ofstream(p.report, std::ios::trunc) << "an earlier report\n";
    Outcome run;
    run.outcome = Compare(comparer, a, b, p.report, sink);
    run.report = TempDir::read(p.report);
    run.ticks = sink.numbers();
    run.begins = sink.begins;
    return run;
}

std::vector<std::int64_t> AllTicks()
{
    std::vector<std::int64_t> ticks;
    for (std::int64_t k = 1; k <= marvek::ProgressSink::BarTicks; ++k) {
        ticks.push_back(k);
    }
    return ticks;
}

} // namespace

TEST(DecodeCompare, StreamedStatesGiveTheReportAndTicksOfTheirContent)
{
    // Whichever way a file is packed, streamed or decoded whole, with one
    // thread or the pool: the raw files' report and ticks, each tick once.
    PackedPair p;
    const Outcome raw = CompareWithThreads(p, p.a, p.b, false);
    ASSERT_EQ(raw.outcome, marvek::Message::Confirmation("Finished"));
    ASSERT_EQ(raw.ticks, AllTicks());
    struct Pair {
        std::string a, b, member{};
    };
    const std::vector<Pair> pairs = {
        {"a.gz", "b.gz"},         {"a.zst", "b.zst"},      {"a", "b.zst"},
        {"a.gz", "b"},            {"a.zst", "b.two.gz"},   {"a.rzip", "b.rzip"},
        {"a", "b.v1.rzip"},       {"a.rzip", "b.gz"},      {"a.zip", "b.gz"},
        {"a", "b.stored.zip"},    {"a.two.zip", "b", "state"}, {"a.xz", "b"},
        {"a.gz", "b.two.xz"},     {"a.ducc", "b"},         {"a", "b.ducc"},
        {"a.zst", "b.raw.ducc"},
    };
    for (const bool pool : {false, true}) {
        for (const auto& [a, b, member] : pairs) {
            SCOPED_TRACE(a + " " + b + (pool ? " (pool)" : " (one thread)"));
            const Outcome run = CompareWithThreads(p, p.file(a), p.file(b), pool, member);
            EXPECT_EQ(run.outcome, marvek::Message::Confirmation("Finished"));
            EXPECT_EQ(run.report, raw.report);
            EXPECT_EQ(run.ticks, raw.ticks);
            EXPECT_EQ(run.begins, 1);
        }
        // Bytes after the stream make its file fail as when decoded whole,
        // and the earlier report stays.
        const std::vector<std::pair<std::string, std::string>> junked = {
            {"b.junk.gz", "4 stray bytes follow the gzip data"},
            {"b.junk.xz", "4 stray bytes follow the xz data"},
            {"b.junk.rzip", "is cut short"},
        };
        for (const auto& [name, reason] : junked) {
            SCOPED_TRACE(name + (pool ? " (pool)" : " (one thread)"));
            const Outcome junk = CompareWithThreads(p, p.file("a.gz"), p.file(name), pool);
            EXPECT_EQ(junk.outcome.Type, marvek::Message::Kind::Error);
            EXPECT_NE(junk.outcome.Text.find(reason), std::string::npos) << junk.outcome.Text;
            EXPECT_EQ(junk.report, "an earlier report\n");
        }
    }
}

TEST(DecodeCompare, AStreamThatFailsGivesTheWholeFileReason)
{
    // The damage is found while the scan runs; the message is the one the
    // file decoded whole gives, the earlier report is left as it was.
    PackedPair p;
    const auto reason = [&](const std::string& name, int slot) {
        const int fd = ::open(p.file(name).c_str(), O_RDONLY);
        const marvek::DecodeOutcome whole = marvek::StateDecoder::Decode(fd, {});
        ::close(fd);
        EXPECT_EQ(whole.GetKind(), marvek::DecodeOutcome::Kind::Failed);
        return marvek::Message::Error("Cannot decode File " + std::to_string(slot) + " \"" + p.file(name) +
                                      "\": " + whole.Reason());
    };
    const std::vector<std::tuple<std::string, std::string, marvek::Message>> cases = {
        {"a.gz", "b.crc.gz", reason("b.crc.gz", 2)},
        {"a.zst", "b.cut.zst", reason("b.cut.zst", 2)},
        {"b.cut.zst", "b.crc.gz", reason("b.cut.zst", 1)},
        {"a", "b.crc.gz", reason("b.crc.gz", 2)},
        {"a.rzip", "b.cut.rzip", reason("b.cut.rzip", 2)},
        {"b.cut2.rzip", "a.rzip", reason("b.cut2.rzip", 1)},
        {"a.zip", "b.cut.zip", reason("b.cut.zip", 2)},
        {"a.xz", "b.bad.xz", reason("b.bad.xz", 2)},
        {"a.ducc", "b.bad.ducc", reason("b.bad.ducc", 2)},
    };
    for (const bool pool : {false, true}) {
        for (const auto& [a, b, message] : cases) {
            SCOPED_TRACE(a + " " + b + (pool ? " (pool)" : " (one thread)"));
            const Outcome run = CompareWithThreads(p, p.file(a), p.file(b), pool);
            EXPECT_EQ(run.outcome, message);
            EXPECT_EQ(run.report, "an earlier report\n");
        }
    }
}

TEST(DecodeCompare, StateOpenedBeforeIsComparedAndWatchedFromItsOpening)
{
    // A state the front end opened and decoded is compared as if the
    // comparer had opened it, and a write after it was opened (before the
    // comparison starts) is noticed, its modification time put back or not.
    Fixture f;
    const std::string changed =
        "File 1 \"" + f.gzOne + "\" was changed by another program during the comparison; compare again";
    const auto putBack = [&] {
        struct stat before {};
        ASSERT_EQ(::stat(f.gzOne.c_str(), &before), 0);
        const int fd = ::open(f.gzOne.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "x", 1, 20), 1);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    struct Case {
        const char* name;
        bool stream;
        std::function<void()> meddle;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"decoded whole", false, [] {}, "Finished"},
        {"streamed", true, [] {}, "Finished"},
        {"a byte appended", false, [&] { std::ofstream(f.gzOne, std::ios::app) << "x"; }, changed},
        {"a byte written, its modification time put back", false, putBack, changed},
        {"the same while streamed", true, putBack, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(f.gzOne.c_str());
        std::remove(f.report.c_str());
        ASSERT_EQ(std::system(("gzip -kn '" + f.one + "'").c_str()), 0);
        marvek::OpenedState state;
        auto sums = std::make_unique<marvek::RangeChecksums>();
        ASSERT_TRUE(state.Open(f.gzOne));
        ASSERT_TRUE(c.stream ? state.DecodeOrStream({}, sums.get()) : state.Decode({}, sums.get()));
        ASSERT_EQ(state.GetKind(), c.stream ? marvek::OpenedState::Kind::Streamed : marvek::OpenedState::Kind::Decoded);
        c.meddle();
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetDecoding(true);
        comparer.ChooseOpenedInput(0, f.gzOne, std::move(state), std::move(sums));
        EXPECT_TRUE(comparer.ChooseInputFile(1, f.two));
        EXPECT_EQ(comparer.Format(0), "gzip");
        comparer.ChooseReportFile(f.report);
        comparer.SetSearchMethod(marvek::SearchMethod::Difference);
        EXPECT_EQ(comparer.StartCompare(sink).Text, c.expected);
        if (c.expected == "Finished") {
            EXPECT_EQ(comparer.ReadAsLine(), "File 1: gzip, 6 bytes decoded; File 2: as it is");
            EXPECT_EQ(TempDir::read(f.report), "\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,5,6,7\r\n");
        } else {
            EXPECT_FALSE(TempDir::exists(f.report));
        }
    }
}
