// marvek-scan and inputs that are not what they seem: a File 1 that holds
// nothing to compare, files whose size is made up as they are read, packed
// states that decode to more than the memory budget, packed states whose
// sizes lie and outputs that cannot take a byte.

#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace {

// Gives the scanner empty, made-up, oversized, damaged or wrongly labelled inputs, and outputs
// that cannot be written, then compares the exit status and the full text of standard error. The
// helpers pack one raw state with the command-line packers, then overwrite the size stored in the
// zstd header or the xz index, or turn over a byte. The tests run their cases through ScanProcess,
// and ScopedVariable sets the memory budget and the temporary folder before those runs start.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // For a last line without a newline `end` is npos; the length is then larger than the rest
        // of the text and substr stops at its end. A final newline adds no empty line, so "a\n"
        // gives one line, while an empty line in the middle is kept.
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Counts hidden entries too and leaves out only "." and "..". A folder that cannot be opened gives
// 0, so the caller has to make sure that it exists.
int Entries(const std::string& folder)
{
    int count = 0;
    if (DIR* entries = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1 : 0;
        }
        ::closedir(entries);
    }
    return count;
}

// Sets an environment variable for the runs of one test, as it was after.
class ScopedVariable {
public:
    // Keeps the pointer `name` without copying the text, so it has to outlive the object; the
    // callers pass string literals.
    ScopedVariable(const char* name, const std::string& value) : Name(name)
    {
        if (const char* old = std::getenv(name)) {
            // Copied before setenv runs, because the pointer from getenv may no longer be valid
            // after the variable changes.
            Old = old;
            Had = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the earlier value back, also when an assertion leaves the test early, so that later
    // tests in the same process see the environment they expect.
    ~ScopedVariable()
    {
        if (Had) {
            ::setenv(Name, Old.c_str(), 1);
        } else {
            ::unsetenv(Name);
        }
    }
    // A copy would restore the variable a second time, possibly while the first object is still
    // meant to hold its value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* Name;
    std::string Old;
    // Tells a variable that was set to an empty text from one that was not set at all: the first
    // is set again, the second removed.
    bool Had = false;
};

using Bytes = std::vector<std::uint8_t>;

const std::string Hunt = std::string(MARVEK_REAL_STATES) + "/hunt";

// The command has to write to standard output and take the path of the raw file as its last
// argument. Each call overwrites the same file "packed" in `dir`; the bytes are returned, so
// earlier results stay usable.
Bytes Packed(const TempDir& dir, const std::string& command)
{
    const std::string packed = dir.file("packed");
    EXPECT_EQ(std::system((command + " '" + Hunt + "/hunt-1.raw' > '" + packed + "'").c_str()), 0) << command;
    const std::string text = TempDir::read(packed);
    return Bytes(text.begin(), text.end());
}

// hunt-1.raw in one zstd frame, packed by `command`, whose header says it
// holds `delta` bytes more than it does.
Bytes LyingZstd(const TempDir& dir, int delta, const std::string& command = "zstd -q -c")
{
    Bytes frame = Packed(dir, command);
    const std::uint8_t descriptor = frame[4];
    const bool single = (descriptor & 0x20) != 0;
    // The header starts with a 4-byte magic number and the descriptor. A window byte follows
    // unless the frame is a single segment, then a dictionary ID of 0, 1, 2 or 4 bytes, chosen by
    // the low two bits. Without a dictionary the content size thus starts at byte 5 in a single
    // segment and at byte 6 otherwise.
    const std::size_t at = 5 + (single ? 0 : 1) + std::vector<std::size_t>{0, 1, 2, 4}[descriptor & 3];
    // The top two bits hold 2 for a 4-byte size. Any other width would make the loops below
    // overwrite bytes that belong to something else.
    EXPECT_EQ(descriptor >> 6, 2) << "a 4-byte content size";
    std::uint32_t size = 0;
    // The field is little-endian, so reading starts at its highest byte.
    for (int i = 3; i >= 0; --i) {
        size = size << 8 | frame[at + static_cast<std::size_t>(i)];
    }
    // A negative delta wraps around in the cast and the sum wraps back: 397,312 with -1000 becomes
    // 396,312. Only the size field changes; the blocks and the checksum stay those of the real
    // content.
    size += static_cast<std::uint32_t>(delta);
    for (int i = 0; i < 4; ++i) {
        frame[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return frame;
}

// Encodes a number as xz stores it: seven bits per byte, the lowest first, with the high bit set
// on each byte but the last. 397,312 becomes 80 A0 18. The loop body runs before the test, so 0
// still gives one byte.
Bytes Vli(std::uint64_t value)
{
    Bytes out;
    do {
        out.push_back(static_cast<std::uint8_t>((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
        value >>= 7;
    } while (value != 0);
    return out;
}

// hunt-1.raw in one xz stream of one block whose index, its CRC right, says
// the block holds `delta` bytes more than it does.
Bytes LyingXz(const TempDir& dir, int delta)
{
    Bytes file = Packed(dir, "xz -c");
    // An xz stream ends in a footer of 12 bytes, with the index directly before it.
    const std::size_t footer = file.size() - 12;
    // The footer stores the size of the index in units of 4 bytes, less one: an index of 12 bytes
    // is stored as 2, and 2 * 4 + 4 gives 12 again. Two of the four bytes of this field are read,
    // which is enough for an index of up to 256 KiB.
    const std::size_t indexSize = (std::size_t{file[footer + 4]} | std::size_t{file[footer + 5]} << 8) * 4 + 4;
    const std::size_t index = footer - indexSize;
    EXPECT_EQ(file[index + 1], 1) << "one record";
    // The record: unpadded size, then decoded size, as variable-length numbers.
    std::size_t at = index + 2;
    std::uint64_t unpadded = 0;
    for (int shift = 0;; shift += 7) {
        // Collects seven bits per byte until one without the high bit ends the number. The
        // unpadded size is kept as it is, so that the decoded size is the only false entry.
        unpadded |= std::uint64_t{file[at] & 0x7Fu} << shift;
        if ((file[at++] & 0x80) == 0) {
            break;
        }
    }
    // The new index starts with its marker byte 0 and the count of one record.
    Bytes body = {0, 1};
    // 397,312 is the true size of the raw state. With 1,000 more or less the number still takes
    // three bytes, so the index keeps its length.
    for (const std::uint64_t field : {unpadded, static_cast<std::uint64_t>(397312 + delta)}) {
        const Bytes number = Vli(field);
        body.insert(body.end(), number.begin(), number.end());
    }
    // Zero bytes pad the index to a multiple of 4 before its CRC, and the CRC covers them.
    while (body.size() % 4 != 0) {
        body.push_back(0);
    }
    // Without a matching CRC the index would be rejected as corrupt before its size could be
    // compared with that of the block.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int i = 0; i < 4; ++i) {
        body.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
    // The new index goes over the old one in place, so the lengths must agree for the footer to
    // stay right.
    EXPECT_EQ(body.size(), indexSize);
    std::copy(body.begin(), body.end(), file.begin() + static_cast<std::ptrdiff_t>(index));
    return file;
}

// A byte in the middle of the packed data turned over.
Bytes Damaged(Bytes packed)
{
    // Turning over all eight bits changes the byte whatever its value was. The middle lies away
    // from the header and the index, so the format is still recognised.
    packed[packed.size() / 2] ^= 0xFF;
    return packed;
}

} // namespace

TEST(MarvekScanInputs, NothingToCompareIsSaidAndMadeUpSizesAreRefused)
{
    TempDir dir;
    const std::string empty = dir.write("empty", std::string());
    const std::string one = dir.write("one", std::string("a"));
    const std::string two = dir.write("two", std::string("abc"));
    const std::string report = dir.file("report.txt");
    const std::string proc = "/proc/self/status";
    const std::string madeUp = "the size it gives (0 bytes) is not what it holds, as for the files of /proc and "
                               "/sys; copy it to a regular file first";
    const std::string longer = "warning: File 2 \"" + two + "\" is longer than File 1: its last ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines; // of standard error, each after "marvek-scan: "
    };
    // File 2 holds 3 bytes, so the part past File 1 is 3 bytes for the empty file and 2 for the
    // one of a single byte. Having nothing to compare counts as no match, status 1, while a file
    // with a made-up size is refused with 2.
    const std::vector<Case> cases = {
        {"an empty File 1", {"--difference", empty, two, report}, 1,
         {"warning: File 1 \"" + empty + "\" holds no bytes; nothing was compared",
          longer + "3 bytes, past the end of File 1, were not compared",
          "No match: \"" + report + "\" was left as it was"}},
        {"a File 1 shorter than a value", {"-w", "2", "--difference", one, two, report}, 1,
         {"warning: File 1 \"" + one + "\" holds only 1 byte, fewer than one value of 2 bytes; nothing was compared",
          longer + "2 bytes, past the end of File 1, were not compared",
          "No match: \"" + report + "\" was left as it was"}},
        {"File 1 of /proc", {"--difference", proc, two, report}, 2,
         {"cannot open File 1 \"" + proc + "\": " + madeUp}},
        {"File 2 of /proc", {"--difference", two, proc, report}, 2,
         {"cannot open File 2 \"" + proc + "\": " + madeUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        EXPECT_EQ(ScanProcess::run(c.args, nullptr, &errors), c.status) << errors;
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) {
            expected.push_back("marvek-scan: " + line);
        }
        // The lists must agree in number and order, so a message too many fails as well as one
        // that is missing.
        EXPECT_EQ(Lines(errors), expected);
        // None of the rows may make a report, so the path needs no clearing between them.
        EXPECT_FALSE(TempDir::exists(report));
    }
}

TEST(MarvekScanMemory, DecodedContentBeyondTheBudgetGoesToDiskOrIsRefused)
{
    // Four copies of a zstd state of 4 MiB whose frames give no content
    // size, against a budget of 1 MiB: three quarters and more of the
    // content goes to temporary files in TMPDIR. Where the files may not
    // grow past 2 MiB either, the run is refused and leaves the earlier
    // report as it was.
    TempDir dir;
    // Random bytes do not shrink, and zstd reads them from a pipe, where it cannot know the length
    // in advance; that is why the frame states no size.
    const std::string state = dir.file("state.zst");
    ASSERT_EQ(std::system(("head -c 4194304 /dev/urandom | zstd -q -c > '" + state + "'").c_str()), 0);
    // Identical copies never decrease, so the run that succeeds ends with 1 and "No match". The
    // option is args[0], which makes args[1] the first copy, the one named in the expected
    // message.
    std::vector<std::string> args = {"--decreased"};
    for (int copy = 1; copy <= 4; ++copy) {
        const std::string name = dir.file("copy" + std::to_string(copy) + ".zst");
        ASSERT_EQ(std::system(("cp '" + state + "' '" + name + "'").c_str()), 0);
        args.push_back(name);
    }
    const std::string report = dir.write("report.txt", std::string("\"# Offset File1 File2\"\r\n1,0,1,0\r\n"));
    args.push_back(report);
    ASSERT_EQ(::mkdir(dir.file("tmp").c_str(), 0700), 0);
    // Both variables have to be set before the runs start. They are declared after `dir` and so
    // are put back before it is destroyed.
    const ScopedVariable budget("MARVEK_MEMORY_BUDGET", "1048576");
    const ScopedVariable folder("TMPDIR", dir.file("tmp"));
    struct Case {
        const char* name;
        ScanProcess::Limits limits;
        int status;
        std::vector<std::string> lines; // of standard error
    };
    const std::string decoded = "zstd, 4,194,304 bytes decoded";
    // The first row has no limit on file size. In the second even the whole budget of 1 MiB leaves
    // 3 MiB of File 1 for the disk, more than the 2 MiB that a file may reach, so the run already
    // stops at File 1.
    const std::vector<Case> cases = {
        {"the disk holds it", {-1, false}, 1,
         {"marvek-scan: File 1: " + decoded + "; File 2: " + decoded + "; File 3: " + decoded + "; File 4: " + decoded,
          "marvek-scan: No match: \"" + report + "\" was left as it was"}},
        {"the disk cannot hold it either", {2 << 20, true}, 2,
         {"marvek-scan: Cannot decode File 1 \"" + args[1] + "\": the decoded content does not fit: beyond the "
          "memory budget of 1 MiB it goes to a temporary file in " + dir.file("tmp") + ", and the disk cannot hold "
          "it: File too large; --raw compares the files as they are"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // (The run's own output files lie in TMPDIR while it lasts.)
            ScanProcess scan(args, c.limits);
            // wait comes before the messages are compared, as they are complete only once the
            // program has ended. The block around it destroys the process object, and with it its
            // output files, before the folder is counted.
            EXPECT_EQ(scan.wait(), c.status) << scan.errors();
            EXPECT_EQ(Lines(scan.errors()), c.lines);
        }
        EXPECT_EQ(TempDir::read(report), "\"# Offset File1 File2\"\r\n1,0,1,0\r\n");
        // The count is 0 after the refused run too, so nothing may stay behind on the failing
        // path.
        EXPECT_EQ(Entries(dir.file("tmp")), 0) << "the temporary files have names";
    }
}

TEST(MarvekScanMessages, EachSaysWhatHappened)
{
    // "@" stands for the fixture's path, made by `make` (a file, or a FIFO
    // with no reader); only damage that is not a lying size keeps the
    // library's words.
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        std::vector<std::string> args;
        std::string said;
        // Has a default, so that only the two rows about standard output need to give it.
        bool closedOutput = false;
    };
    const auto file = [](std::function<Bytes(const TempDir&)> bytes) {
        // Turns a function that makes bytes into one that writes them to "state" and returns the
        // path, the form that `make` needs. The inner lambda holds a copy of `bytes`, because the
        // parameter is gone by the time a row runs.
        return [bytes](const TempDir& dir) { return dir.write("state", bytes(dir)); };
    };
    const auto fifo = [](const TempDir& dir) {
        const std::string path = dir.file("fifo");
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    };
    // Ignores the folder and names a state that is there already, so nothing is written for these
    // rows.
    const auto hunt = [](const TempDir&) { return Hunt + "/hunt-1.png"; };
    const std::string raw2 = Hunt + "/hunt-2.raw";
    const std::string cannotDecode = "marvek-scan: the state \"@\" cannot be decoded: ";
    // The true size is 397,312 bytes, so a delta of -1000 has to be reported as 396,312 and one of
    // 1000 as 398,312. Both appear in the message with the real count, which shows that the
    // content was recounted.
    const std::vector<Case> cases = {
        {"zstd saying less", file([](const TempDir& d) { return LyingZstd(d, -1000); }), {"--where", "0x10", "@"},
         cannotDecode + "the zstd data is damaged: its frame says it holds 396,312 bytes, but it holds 397,312"},
        {"zstd saying more", file([](const TempDir& d) { return LyingZstd(d, 1000); }),
         {"--decreased", "@", raw2, "-"},
         "marvek-scan: Cannot decode File 1 \"@\": the zstd data is damaged: its frame says it holds 398,312 bytes, "
         "but it holds 397,312; --raw compares the files as they are"},
        // A window of 4 KiB, less than its content: the frame is no single
        // segment, and its recount keeps that window.
        {"zstd of a small window saying less", file([](const TempDir& d) {
             Bytes frame = LyingZstd(d, -1000, "zstd -q -c --zstd=wlog=12");
             EXPECT_EQ(frame[4] & 0x20, 0) << "a frame of segments";
             // The upper five bits of the window byte hold the exponent above 10: 2 stands for 2
             // to the 12th, 4,096 bytes. The lower three bits would add eighths of that and are 0.
             EXPECT_EQ(frame[5], 2 << 3) << "a 4 KiB window";
             return frame;
         }),
         {"--where", "0x10", "@"},
         cannotDecode + "the zstd data is damaged: its frame says it holds 396,312 bytes, but it holds 397,312"},
        {"zstd damaged", file([](const TempDir& d) { return Damaged(Packed(d, "zstd -q -c")); }),
         {"--where", "0x10", "@"}, cannotDecode + "the zstd data is damaged: Restored data doesn't match checksum"},
        {"xz index saying less", file([](const TempDir& d) { return LyingXz(d, -1000); }), {"--where", "0x10", "@"},
         cannotDecode + "the xz data is damaged: its index says the stream holds 396,312 bytes, but its blocks hold "
                        "397,312"},
        {"xz index saying more", file([](const TempDir& d) { return LyingXz(d, 1000); }),
         {"--decreased", "@", raw2, "-"},
         "marvek-scan: Cannot decode File 1 \"@\": the xz data is damaged: its index says the stream holds 398,312 "
         "bytes, but its blocks hold 397,312; --raw compares the files as they are"},
        {"xz damaged", file([](const TempDir& d) { return Damaged(Packed(d, "xz -c")); }), {"--where", "0x10", "@"},
         cannotDecode + "the xz data is damaged: the compressed data is corrupt"},
        {"a FIFO with no reader", fifo, {"--decreased", Hunt + "/hunt-1.raw", raw2, "@"},
         "marvek-scan: Cannot create the output file \"@\": nothing reads the FIFO; start the program that reads it "
         "first"},
        {"a report to closed standard output", hunt, {"--decreased", "@", Hunt + "/hunt-2.png", "-"},
         "marvek-scan: Cannot create the output file \"-\": standard output is closed", true},
        {"a cheat to closed standard output", hunt, {"--cheat", "0x21A4C=1", "--format", "mgba", "@", "-"},
         "marvek-scan: cannot write the output file \"-\": standard output is closed; nothing was written", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has a folder of its own, so "state", "packed" and "fifo" never meet those of
        // another row.
        TempDir dir;
        const std::string path = c.make(dir);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            // Only an argument that is exactly "@" is replaced, whereas the message below may hold
            // it anywhere in its text.
            args.push_back(arg == "@" ? path : arg);
        }
        std::string said = c.said;
        // Each pass takes out one "@", so the loop ends as long as the path holds none of its own.
        for (std::size_t at; (at = said.find('@')) != std::string::npos;) {
            said.replace(at, 1, path);
        }
        ScanProcess run(args, {-1, false, c.closedOutput});
        EXPECT_EQ(run.wait(), 2);
        // The message has to be the only output on standard error, newline included, and each row
        // ends with status 2.
        EXPECT_EQ(run.errors(), said + "\n");
    }
}
