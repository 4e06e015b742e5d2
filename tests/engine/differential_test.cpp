// The buffered scan against the naive reference: random contents, every
// width and method, sizes around the tick and chunk boundaries.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <random>

using Bytes = std::vector<std::uint8_t>;

namespace {

// All the inputs of one run, so that Check can hand the engine and the reference exactly the same.
// The exact values are doubles because Random sometimes gives one a fractional part.
struct Scenario {
    Bytes one, two;
    int width = 1;
    int method = 3;
    int zeroFile = 1;
    std::int64_t zeroValue = 0;
    double exact[2] = {0, 0};
};

// Runs the engine and the reference on one scenario and compares the report
// text, the tick numbers and where each tick fell among the matches.
void Check(const TempDir& dir, const Scenario& s, const std::string& label)
{
    SCOPED_TRACE(label);
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    ASSERT_TRUE(comparer.ChooseInputFile(0, dir.write("one", s.one)));
    ASSERT_TRUE(comparer.ChooseInputFile(1, dir.write("two", s.two)));
    const std::string report = dir.file("report.txt");
    // Each round uses the same report path, so the last round's report has to go first; a run that
    // writes none would otherwise seem to have written one.
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    comparer.SetByteSize(s.width);
    comparer.SetSearchMethod(s.method);
    comparer.SetZeroFile(s.zeroFile);
    comparer.CommitZeroText("1");
    comparer.SetZeroValue(s.zeroValue);
    comparer.SetExactValue(0, s.exact[0]);
    comparer.SetExactValue(1, s.exact[1]);
    // The warning is expected only if the first file holds at least one whole value. With 3 bytes
    // against 1, width 2 gives "Warning", but width 4 gives "Confirmation".
    const bool short2 = s.two.size() < s.one.size() && s.one.size() >= static_cast<std::size_t>(s.width);
    ASSERT_EQ(comparer.StartCompare(sink).Title(), short2 ? "Warning" : "Confirmation");
    ASSERT_TRUE(comparer.LastScanFinished());

    ReferenceScan reference;
    reference.byteSize = s.width;
    reference.method = s.method;
    reference.zeroFile = s.zeroFile;
    reference.zeroValue = s.zeroValue;
    reference.exact[0] = s.exact[0];
    reference.exact[1] = s.exact[1];
    reference.run(s.one, s.two);

    // When the reference reports nothing, the engine must not leave even an empty file.
    ASSERT_EQ(TempDir::exists(report), !reference.report.empty());
    if (!reference.report.empty()) {
        ASSERT_EQ(TempDir::read(report), reference.report);
    }
    // The counts must agree before the loop, which indexes both lists by the engine's count.
    ASSERT_EQ(sink.ticks.size(), reference.ticks.size());
    for (std::size_t i = 0; i < sink.ticks.size(); ++i) {
        ASSERT_EQ(sink.ticks[i].number, reference.ticks[i].number);
        ASSERT_EQ(sink.ticks[i].matchesBefore, reference.ticks[i].matchesBefore) << "tick " << i + 1;
    }
}

// Contents drawn from a few byte values, so that equal runs, zero values and
// exact values all occur; `changeRate` is the share of differing bytes.
Scenario Random(std::mt19937_64& rng, std::size_t size1, std::size_t size2, double changeRate)
{
    Scenario s;
    std::uniform_int_distribution<int> pick(0, 3);
    const std::uint8_t palette[] = {0, 1, 0xFF, 23};
    s.one.resize(size1);
    for (auto& b : s.one) {
        b = palette[pick(rng)];
    }
    std::bernoulli_distribution change(changeRate);
    s.two.resize(size2);
    for (std::size_t i = 0; i < size2; ++i) {
        // A changed byte is drawn from the palette again and may come out the same: at a rate of
        // 0.6 only about 0.45 of the bytes really differ. At 0.0 files of equal size are
        // identical. Bytes past the end of the first file are always drawn.
        s.two[i] = i < size1 && !change(rng) ? s.one[i] : palette[pick(rng)];
    }
    s.width = std::uniform_int_distribution<int>(1, 4)(rng);
    s.method = std::uniform_int_distribution<int>(1, 3)(rng);
    s.zeroFile = std::uniform_int_distribution<int>(1, 2)(rng);
    // Apart from -1, these values consist of palette bytes alone, such as 0x17FF of 23 and 0xFF,
    // so random contents can hit them at sufficient widths.
    const std::int64_t candidates[] = {0, 1, 255, 23, 0x17FF, 256, -1, 0xFFFF, 0x01000000 - 1, 4294967295};
    std::uniform_int_distribution<std::size_t> value(0, std::size(candidates) - 1);
    s.zeroValue = candidates[value(rng)];
    s.exact[0] = static_cast<double>(candidates[value(rng)]);
    s.exact[1] = std::bernoulli_distribution(0.3)(rng) ? s.exact[0] : static_cast<double>(candidates[value(rng)]);
    // Added after the second value was copied, so an equal pair is split: 255 and 255 become 255.5
    // and 255.
    if (std::bernoulli_distribution(0.05)(rng)) {
        s.exact[0] += 0.5;
    }
    return s;
}

} // namespace

// The seed is fixed, so the round number in a failure's trace leads back to the same scenario.
// Sizes start at 0 and include files shorter than one value.
TEST(Differential, SmallRandomFiles)
{
    TempDir dir;
    std::mt19937_64 rng(20261222);
    for (int round = 0; round < 1500; ++round) {
        const std::size_t size1 = std::uniform_int_distribution<std::size_t>(0, 1100)(rng);
        const std::size_t size2 = std::bernoulli_distribution(0.2)(rng)
                                      ? std::uniform_int_distribution<std::size_t>(0, 1100)(rng)
                                      : size1;
        const double rate = std::uniform_real_distribution<double>(0.0, 0.6)(rng);
        Check(dir, Random(rng, size1, size2, rate), "round " + std::to_string(round));
        // A failed ASSERT leaves only Check, so the loop has to stop itself.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, AroundChunkBoundaries)
{
    TempDir dir;
    std::mt19937_64 rng(7);
    const std::size_t chunk = std::size_t{1} << 20;
    // One byte short of a chunk, then one and three bytes into the second, and last two bytes into
    // the third.
    for (std::size_t size : {chunk - 1, chunk + 1, chunk + 3, 2 * chunk + 2}) {
        for (int method = 1; method <= 3; ++method) {
            for (int width = 1; width <= 4; ++width) {
                // A change rate of 0.0 makes both files equal, so the bytes altered below are the
                // only differences.
                Scenario s = Random(rng, size, size, 0.0);
                // Differences right at the chunk seams, where windows span
                // two chunks, and a few elsewhere.
                for (std::size_t at : {chunk - 3, chunk - 2, chunk - 1, chunk, chunk + 1, std::size_t{0}, size - 1}) {
                    if (at < size) {
                        // Computed from the first file, so an offset listed twice is not changed
                        // back: with size chunk - 1, both chunk - 2 and size - 1 name the same
                        // byte.
                        s.two[at] = static_cast<std::uint8_t>(s.one[at] ^ 0x5A);
                    }
                }
                s.method = method;
                s.width = width;
                s.zeroValue = 0;
                s.exact[0] = 0;
                // 0x5A is what a zero byte becomes above, so 0 and 0x5A is a pair that occurs at
                // width 1. Method 2 with widths 1 and 3 gets two equal values instead.
                s.exact[1] = method == 2 && width % 2 ? 0 : 0x5A;
                Check(dir, s, "size " + std::to_string(size) + " method " + std::to_string(method) + " width " +
                                  std::to_string(width));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}
