// Runs the engine's scan and the naive reference scan on the same random
// files, value type, method and values, and stops at the first difference
// in the report or in the ticks. The engine runs twice: on one thread, and on a
// pool of threads forced on with chunks of a few windows; both must give
// the reference's report and ticks.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "scan/step_table.h"
#include "reference_settings.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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
    std::uint64_t value = 0;
    for (int i = std::min(width, 4) - 1; i >= 0; --i) {
        value = value * 256 + bytes[i];
    }
    switch (mode % 8) {
    case 6: return -1;
    case 7: return std::int64_t{1} << (8 * std::min(width, 4));
    default: return static_cast<std::int64_t>(mode % 2 ? value : value & 0xFF);
    }
}

// A scan over several types at once (the types whose bits `mask` sets, by
// their place in ValueType::Every()), on one thread and on a pool, against
// the reference run type by type: the report text.
void CheckTypes(const ReferenceScan& base, std::uint32_t mask, const std::vector<std::vector<std::uint8_t>>& files,
                const int threads[2], const std::int64_t chunkWindows[2])
{
    std::vector<ReferenceScan> perType;
    std::vector<std::string> names;
    std::vector<marvek::TypeLane> lanes;
    const std::vector<marvek::ValueType>& every = marvek::ValueType::Every();
    for (std::size_t t = 0; t < every.size(); ++t) {
        if ((mask >> t & 1) == 0) {
            continue;
        }
        const marvek::ValueType& type = every[t];
        ReferenceScan r = base;
        r.setType(type);
        r.tolerance = type.IsFloat() ? base.tolerance : 0;
        marvek::Comparer one;
        ApplyReferenceSettings(r, one);
        lanes.push_back({type, one.Settings().Rule, r.align});
        perType.push_back(r);
        names.push_back(type.ShortName());
    }
    if (lanes.empty()) {
        return;
    }
    const std::string expected = ReferenceTypedReport(perType, names, files);
    const TempDir& dir = Folder();
    for (int pass = 0; pass < 2; ++pass) {
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetThreads(threads[pass]);
        comparer.SetPoolShape(chunkWindows[pass], 1);
        comparer.SetInputCount(files.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            Require(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])), "an input opens");
        }
        const std::string report = dir.file("report.txt");
        std::remove(report.c_str());
        comparer.ChooseReportFile(report);
        ApplyReferenceSettings(perType.front(), comparer);
        comparer.SetCandidates(std::nullopt);
        comparer.SetLanes(lanes);
        Require(!comparer.StartCompare(sink).IsError(), "the scan over several types finishes");
        Require(TempDir::exists(report) == !expected.empty(), "a typed report exists exactly when something matched");
        if (!expected.empty()) {
            Require(TempDir::read(report) == expected, "the typed report text");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t HeaderSize = 16;
    if (size < HeaderSize) {
        return 0;
    }
    // The header's low bits choose what the first two-file version chose;
    // its high bits add the value type, the offset selection and the number
    // of files.
    using Kind = ReferenceScan::Kind;
    const int kindBits = (data[0] >> 4) % 4;
    const Kind kind = kindBits == 2 ? Kind::Float : kindBits == 3 ? Kind::Bcd : Kind::Integer;
    const int width = kind == Kind::Float ? (data[0] % 2 ? 8 : 4)
                      : kind == Kind::Integer && (data[0] & 0x04) != 0 ? 8
                                                                       : data[0] % 4 + 1;
    // The methods are numbered from 1 Zero; Zero and Exact take two files,
    // and Exact, the main window's, integers.
    auto method = static_cast<marvek::SearchMethod>(data[1] % marvek::SearchMethods().size() + 1);
    if (method == marvek::SearchMethod::Exact && kind != Kind::Integer) {
        method = marvek::SearchMethod::Values;
    }
    const int zeroFile = data[2] % 2 + 1;
    const bool twoFiles = method == marvek::SearchMethod::Zero || method == marvek::SearchMethod::Exact;
    const int fileCount = twoFiles ? 2 : 2 + (data[2] >> 1) % 4;
    const bool isSigned = kind == Kind::Integer && (data[3] & 0x08) != 0;
    const bool bigEndian = (data[3] & 0x10) != 0;
    const int align = 1 << ((data[8] >> 3) & 3);
    const bool ranged = (data[13] & 0x40) != 0;
    const bool listed = (data[14] & 0x20) != 0;
    const std::int64_t zeroValue = PickValue(data[3], data + 4, width);
    const std::int64_t exact1 = PickValue(data[8], data + 9, width);
    const bool sameExact = data[13] % 3 == 0;
    const std::int64_t exact2 = sameExact ? exact1 : PickValue(data[13], data + 9, width);
    const bool fraction = data[14] % 16 == 0;
    const std::int64_t amount = static_cast<std::int64_t>(marvek::StepOf(method).LowestAmount) + data[9] % 3;

    // The rest splits into the files: two at a point the input chooses, more
    // in equal parts. In edit mode each later file repeats File 1 with its
    // own part's bytes as sparse changes.
    const std::uint8_t* rest = data + HeaderSize;
    const std::size_t restSize = size - HeaderSize;
    std::vector<std::vector<std::uint8_t>> files;
    if (fileCount == 2) {
        const std::size_t split = restSize == 0 ? 0 : data[15] * restSize / 255;
        files.emplace_back(rest, rest + split);
        files.emplace_back(rest + split, rest + restSize);
    } else {
        const std::size_t part = restSize / static_cast<std::size_t>(fileCount);
        for (int k = 0; k < fileCount; ++k) {
            const std::size_t end = k + 1 == fileCount ? restSize : part * static_cast<std::size_t>(k + 1);
            files.emplace_back(rest + part * static_cast<std::size_t>(k), rest + end);
        }
    }
    if (data[14] % 2 == 0) {
        for (std::size_t k = 1; k < files.size(); ++k) {
            std::vector<std::uint8_t> edits = files[k];
            files[k] = files[k - 1];
            for (std::size_t i = 0; i + 1 < edits.size() && !files[k].empty(); i += 2) {
                auto& byte = files[k][edits[i] * 7919u % files[k].size()];
                // Small steps up and down as often as new bytes.
                byte = static_cast<std::uint8_t>(edits[i + 1] % 4 == 0 ? byte + 1 : edits[i + 1] % 4 == 1 ? byte - 1 : edits[i + 1]);
            }
        }
    }

    const std::vector<std::uint8_t>& one = files[0];
    const std::int64_t windows = static_cast<std::int64_t>(one.size()) - (width - 1);
    ReferenceScan reference;
    reference.byteSize = width;
    reference.method = method;
    reference.zeroFile = zeroFile;
    reference.zeroValue = zeroValue;
    const double e1 = static_cast<double>(exact1) + (fraction ? 0.5 : 0.0);
    reference.exact[0] = e1;
    reference.exact[1] = static_cast<double>(exact2);
    reference.amount = amount;
    for (int k = 0; k < fileCount; ++k) {
        const std::uint8_t mode = data[4 + k];
        reference.wanted.push_back(mode & 0x80 ? std::nullopt
                                               : std::optional<std::int64_t>(PickValue(mode, data + 9, width)));
    }
    reference.isSigned = isSigned;
    reference.bigEndian = bigEndian;
    reference.kind = kind;
    reference.againstFirst = marvek::NamesOf(method).Relative && (data[12] & 0x10) != 0;
    if (kind != Kind::Integer || width == 8) {
        // Operands of the type from the input's bytes: BCD ones made of
        // digits, NaNs left as they are (they match nothing).
        const auto operand = [&](const std::uint8_t* bytes) {
            std::uint64_t raw = 0;
            for (int i = width - 1; i >= 0; --i) {
                raw = raw << 8 | bytes[i];
            }
            if (kind == Kind::Bcd && !marvek::ValueType::BcdDigits(raw)) {
                raw &= 0x7777777777777777ull;
            }
            return ReferenceNumber(reference, raw);
        };
        reference.zeroValue = operand(data + 4);
        for (int k = 0; k < fileCount; ++k) {
            if (reference.wanted[static_cast<std::size_t>(k)]) {
                reference.wanted[static_cast<std::size_t>(k)] = operand(data + 1 + k);
            }
        }
        reference.low = operand(data + 5);
        reference.high = operand(data + 6);
        const bool swapped = kind == Kind::Float ? reference.low.real > reference.high.real
                                                 : reference.low.whole > reference.high.whole;
        if (swapped) {
            std::swap(reference.low, reference.high);
        }
        if (kind == Kind::Float) {
            const double tolerances[] = {0, 0.25, 1, 0};
            reference.tolerance = tolerances[data[12] % 4];
            reference.amount = ReferenceScan::Number::Real(0.5 * static_cast<double>(amount));
        }
    } else {
        // Bounds are values of the type: the command line refuses others.
        const std::int64_t bits = 8 * width;
        const std::int64_t least = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
        const std::int64_t most = isSigned ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
        reference.low = std::clamp(PickValue(data[5], data + 9, width), least, most);
        reference.high = std::clamp(PickValue(data[6], data + 10, width), least, most);
        if (reference.low.whole > reference.high.whole) {
            std::swap(reference.low, reference.high);
        }
    }
    reference.align = align;
    if (ranged) {
        reference.rangeStart = data[5];
        reference.rangeEnd = reference.rangeStart + data[6] + 1;
    }
    if (listed) {
        std::vector<std::int64_t> list;
        for (std::size_t i = 0; i < restSize + 4; ++i) {
            if ((i < restSize ? rest[i] : i) % 5 == 0) {
                list.push_back(static_cast<std::int64_t>(i));
            }
        }
        reference.candidates = list;
    }

    const TempDir& dir = Folder();
    bool shorter = false;
    for (std::size_t k = 1; k < files.size(); ++k) {
        shorter = shorter || (files[k].size() < one.size() && windows >= 1);
    }
    std::int64_t past = 0;
    if (reference.candidates) {
        for (const std::int64_t offset : *reference.candidates) {
            past += offset >= windows ? 1 : 0;
        }
    }
    // A warning where a file is shorter than File 1, listed offsets lie past
    // its last window, or File 1 holds no whole value.
    const bool warned = shorter || past > 0 || windows < 1;
    // The one-thread path, then 2 to 5 threads with chunks of 1 to 64
    // windows, chosen by the header.
    const int threads[2] = {1, 2 + data[10] % 4};
    const std::int64_t chunkWindows[2] = {0, 1 + data[11] % 64};
    // A relative method over every file, or some, of the types at once.
    if ((data[12] & 0x80) != 0 && marvek::NamesOf(method).Relative && !listed) {
        ReferenceScan typed = reference;
        typed.amount = amount;
        const std::uint32_t mask = (data[7] & 1) != 0 ? ~std::uint32_t{0}
                                                      : (std::uint32_t{data[4]} << 16 | std::uint32_t{data[7]} << 8 | data[15]);
        CheckTypes(typed, mask, files, threads, chunkWindows);
        return 0;
    }
    reference.run(files);
    for (int pass = 0; pass < 2; ++pass) {
        marvek::Comparer comparer;
        RecordingSink sink(&comparer);
        comparer.SetThreads(threads[pass]);
        comparer.SetPoolShape(chunkWindows[pass], 1);
        comparer.SetInputCount(files.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            Require(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])), "an input opens");
        }
        const std::string report = dir.file("report.txt");
        std::remove(report.c_str());
        comparer.ChooseReportFile(report);
        ApplyReferenceSettings(reference, comparer);

        Require(comparer.StartCompare(sink).Title() == (warned ? "Warning" : "Confirmation"), "the scan finishes");
        Require(comparer.LastScanFinished(), "every position was visited");
        Require(comparer.LastSkippedCandidates() == past, "listed offsets past the last window are counted");

        Require(TempDir::exists(report) == !reference.report.empty(), "a report exists exactly when something matched");
        if (!reference.report.empty()) {
            Require(TempDir::read(report) == reference.report, "the report text");
        }
        Require(sink.ticks.size() == reference.ticks.size(), "the number of ticks");
        for (std::size_t i = 0; i < sink.ticks.size(); ++i) {
            Require(sink.ticks[i].number == reference.ticks[i].number, "tick numbers");
            Require(sink.ticks[i].matchesBefore == reference.ticks[i].matchesBefore, "ticks among the matches");
        }
    }
    return 0;
}
