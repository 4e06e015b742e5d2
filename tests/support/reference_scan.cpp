/*
 * Decodes the value at each offset of a set of files one at a time, tests it with plain arithmetic
 * and builds the report and tick list a scan is expected to give. A run passes each position
 * through the tick check, then the alignment, range and candidate filters; valueAt then decodes
 * one value per file and matchesAt judges them through Rules. The results are cleared at the start
 * of a run while the settings stay, so one object can run repeatedly. The merge over several types
 * parses the text those runs wrote, so the line layout must change in both places together.
 */
#include "reference_scan.h"

#include "scan/progress_sink.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using Number = ReferenceScan::Number;
using Kind = ReferenceScan::Kind;

static_assert(std::endian::native == std::endian::little, "the reference copies little-endian bytes into numbers");

// One file's value at a position: the window's bytes, put in little-endian
// order and copied into a number of the type. A NaN or a BCD nibble above 9
// is no value.
struct Value {
    // False rejects the position in matchesAt, whatever the method; number and text are filled in
    // regardless.
    bool isValue = true;
    Number number;
    std::string text;
};

// The position is 1-based. Bytes past the end of a file read as 0, which lets a file shorter than
// the first one still yield a value at every position.
Value valueAt(const std::vector<std::uint8_t>& file, std::int64_t position, const ReferenceScan& scan)
{
    const int width = scan.byteSize;
    unsigned char little[8] = {};
    for (int i = 0; i < width; ++i) {
        const auto index = static_cast<std::size_t>(position - 1 + i);
        const unsigned char byte = index < file.size() ? file[index] : 0;
        // Big-endian bytes are stored back to front, so 12 34 becomes 34 12 here and the code
        // below needs to know only one order.
        little[scan.bigEndian ? width - 1 - i : i] = byte;
    }
    Value v;
    if (scan.kind == Kind::Float) {
        char text[32];
        if (width == 4) {
            float f = 0;
            std::memcpy(&f, little, 4);
            v.number = Number::Real(f);
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // number of that type, so a float must not be widened to double before this call.
            v.text.assign(text, std::to_chars(text, text + sizeof text, f).ptr);
        } else {
            double d = 0;
            std::memcpy(&d, little, 8);
            v.number = Number::Real(d);
            v.text.assign(text, std::to_chars(text, text + sizeof text, d).ptr);
        }
        v.isValue = !std::isnan(v.number.real);
        return v;
    }
    if (scan.kind == Kind::Bcd) {
        // The most significant byte last in `little`; two digits a byte.
        std::int64_t decimal = 0;
        for (int i = width - 1; i >= 0; --i) {
            const int high = little[i] >> 4;
            const int low = little[i] & 0xF;
            v.isValue = v.isValue && high <= 9 && low <= 9;
            // For the bytes 34 12 in `little`, the loop takes 12 first and then 34: 12 * 100 + 34
            // = 1234.
            decimal = decimal * 100 + high * 10 + low;
        }
        v.number = decimal;
        v.text = std::to_string(decimal);
        return v;
    }
    std::uint64_t u = 0;
    // Only the low bytes are overwritten, so a width of 3 leaves the upper bytes of `u` zero.
    std::memcpy(&u, little, static_cast<std::size_t>(width));
    const bool negative = scan.isSigned && (little[width - 1] & 0x80) != 0;
    if (negative) {
        // Two's complement: the value less 2^(8 width).
        __int128 full = 1;
        full <<= 8 * width;
        // A one-byte FE is 254 - 256 = -2. At width 8 the subtracted 2^64 does not fit 64 bits,
        // hence the 128-bit arithmetic.
        v.number.whole = static_cast<__int128>(u) - full;
        v.text = std::to_string(static_cast<std::int64_t>(v.number.whole));
    } else {
        v.number.whole = u;
        v.text = std::to_string(u);
    }
    return v;
}

// The plain rules: integers and BCD exactly; floats with the tolerance, two
// values within it counting as equal.
struct Rules {
    const ReferenceScan& scan;

    bool equal(const Number& a, const Number& b) const
    {
        if (scan.kind != Kind::Float) {
            return a.whole == b.whole;
        }
        // The direct comparison comes first because two equal infinities differ by NaN, which is
        // within no tolerance.
        return a.real == b.real || std::fabs(a.real - b.real) <= scan.tolerance;
    }
    // A float bound that is no number: nothing lies between it and another.
    bool notANumber(const Number& n) const { return scan.kind == Kind::Float && std::isnan(n.real); }
    // a is more than b, for floats by more than the tolerance.
    bool greater(const Number& a, const Number& b) const
    {
        if (scan.kind != Kind::Float) {
            return a.whole > b.whole;
        }
        // With a tolerance of 0.5, 10 is not greater than 9.5 but is greater than 9.25. Thus of
        // two finite numbers exactly one holds: equal, greater or less.
        return a.real > b.real && a.real - b.real > scan.tolerance;
    }
    // now - before; for floats 0 when they are equal (also two infinities).
    Number change(const Number& now, const Number& before) const
    {
        if (scan.kind != Kind::Float) {
            return changeWhole(now, before);
        }
        return Number::Real(now.real == before.real ? 0.0 : now.real - before.real);
    }
    static Number changeWhole(const Number& now, const Number& before)
    {
        Number n;
        // The 128-bit difference cannot overflow for 64-bit values, so a change never wraps round:
        // 0 after 255 in one byte is -255, not 1.
        n.whole = now.whole - before.whole;
        return n;
    }
    Number magnitude(const Number& n) const
    {
        Number m = n;
        m.whole = n.whole < 0 ? -n.whole : n.whole;
        m.real = std::fabs(n.real);
        return m;
    }
};

bool matchesAt(const ReferenceScan& scan, const std::vector<Value>& v)
{
    using Method = marvek::SearchMethod;
    // One value that is none rejects the position for every method, even in a file whose wanted
    // value is left open.
    for (const Value& value : v) {
        if (!value.isValue) {
            return false;
        }
    }
    const Rules rules{scan};
    switch (scan.method) {
    case Method::Zero: {
        // The chosen file must hold the value and the other must not. For floats, a value within
        // the tolerance of it counts as holding it. Both v[0] and v[1] are read, so two files are
        // needed.
        const Number& zero = scan.zeroValue;
        return scan.zeroFile == 1 ? (rules.equal(v[0].number, zero) && !rules.equal(v[1].number, zero))
                                  : (rules.equal(v[1].number, zero) && !rules.equal(v[0].number, zero));
    }
    case Method::Exact:
        // The comparison is made in double, so an operand with a fraction, such as 1.5, matches no
        // whole number.
        return static_cast<double>(v[0].number.whole) == scan.exact[0] &&
               static_cast<double>(v[1].number.whole) == scan.exact[1];
    case Method::Values:
        for (std::size_t k = 0; k < v.size(); ++k) {
            // Files beyond the end of `wanted`, or with an empty entry, accept any value.
            if (k < scan.wanted.size() && scan.wanted[k] && !rules.equal(v[k].number, *scan.wanted[k])) {
                return false;
            }
        }
        return true;
    case Method::Below:
    case Method::Above:
    case Method::Between:
        for (const Value& value : v) {
            const Number& n = value.number;
            // The tolerance narrows the open bounds and widens the closed ones: with 0.5 and a low
            // of 10, 9.5 is not below 10 yet passes as between 10 and 20. NaN bounds need their
            // own test because greater is false for them, which its negation would turn into a
            // pass.
            const bool ok = scan.method == Method::Below   ? rules.greater(scan.low, n)
                            : scan.method == Method::Above ? rules.greater(n, scan.low)
                                                           : !rules.greater(scan.low, n) && !rules.greater(n, scan.high) &&
                                  !rules.notANumber(scan.low) && !rules.notANumber(scan.high);
            if (!ok) {
                return false;
            }
        }
        return true;
    default: break;
    }
    // The remaining methods relate files to each other, and every pair has to pass. For values 5,
    // 7, 6, increased fails on 7 to 6 when each file is compared with the one before, but passes
    // when both are compared with the first.
    for (std::size_t k = 1; k < v.size(); ++k) {
        const Number& before = scan.againstFirst ? v[0].number : v[k - 1].number;
        const Number& now = v[k].number;
        const Number change = rules.change(now, before);
        bool ok = false;
        switch (scan.method) {
        case Method::Difference: ok = !rules.equal(now, before); break;
        case Method::Unchanged: ok = rules.equal(now, before); break;
        case Method::Increased: ok = rules.greater(now, before); break;
        case Method::Decreased: ok = rules.greater(before, now); break;
        case Method::NotIncreased: ok = !rules.greater(now, before); break;
        case Method::NotDecreased: ok = !rules.greater(before, now); break;
        case Method::IncreasedBy: ok = rules.equal(change, scan.amount); break;
        // The operands are swapped so that a fall gives a positive change: from 9 to 7 is 2.
        case Method::DecreasedBy: ok = rules.equal(rules.change(before, now), scan.amount); break;
        case Method::ChangedBy: ok = rules.equal(rules.magnitude(change), scan.amount); break;
        case Method::ChangedByAtLeast: {
            const Number size = rules.magnitude(change);
            // For floats the tolerance also lowers the threshold: with an amount of 1 and a
            // tolerance of 0.25, a change of 0.75 is enough.
            ok = !rules.greater(scan.amount, size) || rules.equal(size, scan.amount);
            break;
        }
        default: break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

void ReferenceScan::run(const std::vector<std::vector<std::uint8_t>>& files)
{
    report.clear();
    ticks.clear();
    matches = 0;
    offsets.clear();
    // The last position is the last whole window of the first file: 10 bytes at width 4 give 7
    // positions. A file shorter than the width gives 0 or less and the loop does not run.
    const std::int64_t scanLength = static_cast<std::int64_t>(files[0].size()) - (byteSize - 1);
    std::int64_t step = 0;
    if (scanLength >= marvek::ProgressSink::BarTicks) {
        step = scanLength / marvek::ProgressSink::BarTicks;
    }
    std::int64_t count = 1;
    for (std::int64_t position = 1; position <= scanLength; ++position) {
        // A step of 0 matches no position, as positions start at 1, so a short scan has no ticks.
        // The check stands before the filters and the test: skipped offsets tick too, and a match
        // at this very position is not yet counted.
        if (position == step * count) {
            ticks.push_back({count, matches});
            ++count;
        }
        const std::int64_t offset = position - 1;
        // The binary search needs the candidates in ascending order. No list admits every offset,
        // while an empty list admits none.
        const bool listed = !candidates || std::binary_search(candidates->begin(), candidates->end(), offset);
        std::uint64_t counted = static_cast<std::uint64_t>(offset);
        for (const Addressed& stretch : addressed) {
            if (offset >= stretch.start && offset < stretch.end) {
                // With a stretch that starts at 16 and has address 101, offset 19 counts as 104
                // and is aligned to 4 although 19 is not. Where stretches overlap, the last one
                // decides.
                counted = stretch.address + static_cast<std::uint64_t>(offset - stretch.start);
            }
        }
        // The range limits only where a window starts; its later bytes may lie past rangeEnd.
        if (counted % static_cast<std::uint64_t>(align) != 0 || offset < rangeStart || offset >= rangeEnd || !listed) {
            continue;
        }
        std::vector<Value> values;
        for (const auto& file : files) {
            values.push_back(valueAt(file, position, *this));
        }
        if (matchesAt(*this, values)) {
            // The heading waits for the first match, so a run without matches leaves the report
            // empty.
            if (matches == 0) {
                report = "\"# Offset";
                for (std::size_t k = 1; k <= files.size(); ++k) {
                    report.append(" File").append(std::to_string(k));
                }
                report += "\"\r\n";
            }
            ++matches;
            offsets.push_back(offset);
            report.append(std::to_string(matches)).append(",").append(std::to_string(offset));
            for (const Value& value : values) {
                report.append(",").append(value.text);
            }
            report += "\r\n";
        }
    }
}

// `names` is indexed by lane and needs an entry for every element of `perType`. The elements keep
// the results of their own runs.
std::string ReferenceTypedReport(std::vector<ReferenceScan>& perType, const std::vector<std::string>& names,
                                 const std::vector<std::vector<std::uint8_t>>& files)
{
    struct Line {
        std::int64_t offset;
        std::size_t lane;
        std::string values;  // ",v1,v2...\r\n"
    };
    std::vector<Line> lines;
    for (std::size_t lane = 0; lane < perType.size(); ++lane) {
        perType[lane].run(files);
        const std::string& report = perType[lane].report;
        // Skips the heading, which holds no match; an empty report skips the loop altogether.
        std::size_t at = report.empty() ? report.size() : report.find("\r\n") + 2;
        while (at < report.size()) {
            const std::size_t end = report.find("\r\n", at) + 2;
            const std::size_t first = report.find(',', at);
            const std::size_t second = report.find(',', first + 1);
            // In "3,17,5,6" the commas found are at 1 and 4: the offset is 17 and ",5,6" is kept
            // with its line end. The lane's own number 3 is dropped, since the merged lines are
            // counted anew.
            lines.push_back({std::stoll(report.substr(first + 1, second - first - 1)), lane,
                             report.substr(second, end - second)});
            at = end;
        }
    }
    if (lines.empty()) {
        return {};
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.lane < b.lane;
    });
    std::string out = "\"# Offset Type";
    for (std::size_t k = 1; k <= files.size(); ++k) {
        out += " File" + std::to_string(k);
    }
    out += "\"\r\n";
    std::int64_t number = 0;
    for (const Line& line : lines) {
        out += std::to_string(++number) + "," + std::to_string(line.offset) + "," + names[line.lane] + line.values;
    }
    return out;
}
