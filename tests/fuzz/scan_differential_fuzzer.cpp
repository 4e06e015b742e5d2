// Runs the engine's scan and the naive reference scan on the same random
// files, width, method and values, and stops at the first difference in the
// report or in the ticks.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "difference: %s\n", what);
        std::abort();
    }
}

const TempDir& Folder()
{
    static const TempDir dir;
    return dir;
}

// A value of `width` bytes from the input, or one of the values that can
// never match, chosen by `mode`.
std::int64_t PickValue(std::uint8_t mode, const std::uint8_t* bytes, int width)
{
    std::int64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value * 256 + bytes[i];
    }
    switch (mode % 8) {
    case 6: return -1;
    case 7: return std::int64_t{1} << (8 * width);
    default: return mode % 2 ? value : value & 0xFF;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t HeaderSize = 16;
    if (size < HeaderSize) {
        return 0;
    }
    const int width = data[0] % 4 + 1;
    const int method = data[1] % 3 + 1;
    const int zeroFile = data[2] % 2 + 1;
    const std::int64_t zeroValue = PickValue(data[3], data + 4, width);
    const std::int64_t exact1 = PickValue(data[8], data + 9, width);
    const bool sameExact = data[13] % 3 == 0;
    const std::int64_t exact2 = sameExact ? exact1 : PickValue(data[13], data + 9, width);
    const bool fraction = data[14] % 16 == 0;

    // The rest splits into File 1 and File 2 at a point the input chooses;
    // File 2 then mostly repeats File 1 with the input's bytes as changes.
    const std::uint8_t* rest = data + HeaderSize;
    const std::size_t restSize = size - HeaderSize;
    const std::size_t split = restSize == 0 ? 0 : data[15] * restSize / 255;
    std::vector<std::uint8_t> one(rest, rest + split);
    std::vector<std::uint8_t> two(rest + split, rest + restSize);
    if (data[14] % 2 == 0) {
        // Make File 2 a copy of File 1 with the tail bytes as sparse edits.
        std::vector<std::uint8_t> edits = two;
        two = one;
        for (std::size_t i = 0; i + 1 < edits.size() && !two.empty(); i += 2) {
            two[edits[i] * 7919u % two.size()] = edits[i + 1];
        }
    }

    const TempDir& dir = Folder();
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    Require(comparer.ChooseInputFile(0, dir.write("one", one)), "File 1 opens");
    Require(comparer.ChooseInputFile(1, dir.write("two", two)), "File 2 opens");
    const std::string report = dir.file("report.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    comparer.SetByteSize(width);
    comparer.SetSearchMethod(method);
    comparer.SetZeroFile(zeroFile);
    comparer.CommitZeroText("1");
    comparer.SetZeroValue(zeroValue);
    const double e1 = static_cast<double>(exact1) + (fraction ? 0.5 : 0.0);
    comparer.SetExactValue(0, e1);
    comparer.SetExactValue(1, static_cast<double>(exact2));
    const bool short2 = two.size() < one.size() && one.size() >= static_cast<std::size_t>(width);
    Require(comparer.StartCompare(sink).Title() == (short2 ? "Warning" : "Confirmation"), "the scan finishes");
    Require(comparer.LastScanFinished(), "every position was visited");

    ReferenceScan reference;
    reference.byteSize = width;
    reference.method = method;
    reference.zeroFile = zeroFile;
    reference.zeroValue = zeroValue;
    reference.exact[0] = e1;
    reference.exact[1] = static_cast<double>(exact2);
    reference.run(one, two);

    Require(TempDir::exists(report) == !reference.report.empty(), "a report exists exactly when something matched");
    if (!reference.report.empty()) {
        Require(TempDir::read(report) == reference.report, "the report text");
    }
    Require(sink.ticks.size() == reference.ticks.size(), "the number of ticks");
    for (std::size_t i = 0; i < sink.ticks.size(); ++i) {
        Require(sink.ticks[i].number == reference.ticks[i].number, "tick numbers");
        Require(sink.ticks[i].matchesBefore == reference.ticks[i].matchesBefore, "ticks among the matches");
    }
    return 0;
}
