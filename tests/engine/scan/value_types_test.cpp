// Every value type at its edges and every relation, the scan against the
// naive reference: files that hold each combination of a type's edge values
// (largest, smallest, the zeros, NaN, the infinities, denormals, BCD 9999
// and bytes that are no BCD), and the plain facts of the rules on a few
// chosen pairs, checked on both.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "scan/step_table.h"
#include "reference_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Kind = ReferenceScan::Kind;
using Method = marvek::SearchMethod;
using Number = ReferenceScan::Number;

namespace {

// Works on the bits, not the value, so that -0 stays apart from +0: F4(-0.0f) is 0x80000000. The
// upper 32 bits of the result are zero.
std::uint64_t F4(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t F8(double d) { return std::bit_cast<std::uint64_t>(d); }

// One value type under test. An edge is held in the low bytes of its 64 bits, whatever the type,
// and Put cuts it to the width; the sign and the byte order come in only when the bytes are read
// back.
struct TypeCase {
    const char* name;
    Kind kind;
    int width;
    bool isSigned;
    bool bigEndian;
    std::vector<std::uint64_t> edges;  // raw bits
};

const std::vector<TypeCase>& Types()
{
    constexpr std::uint64_t top = ~std::uint64_t{0};
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    const float fmax = std::numeric_limits<float>::max();
    const double dmax = std::numeric_limits<double>::max();
    // The order of the edges matters: Operands keeps it, and the Exact and Values cases pick
    // operands by index up to 3. Each type so needs at least four comparable edges; BCD 1 byte has
    // just four whose nibbles are all decimal digits: 00, 09, 10 and 99.
    static const std::vector<TypeCase> types = {
        {"unsigned 8 bytes", Kind::Integer, 8, false, false, {0, 1, 1000, sign - 1, sign, top - 1, top}},
        {"signed 8 bytes, big-endian", Kind::Integer, 8, true, true, {0, 1, top, top - 1, sign, sign - 1, 1000}},
        {"signed 1 byte", Kind::Integer, 1, true, false, {0, 1, 0x7F, 0x80, 0xFF}},
        {"unsigned 4 bytes, big-endian", Kind::Integer, 4, false, true, {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}},
        {"binary32",
         Kind::Float,
         4,
         false,
         false,
         {F4(0.0f), F4(-0.0f), F4(1.0f), F4(-1.0f), F4(1.5f), F4(2.5f), 1, 0x80000001, 0x00800000, F4(fmax), F4(-fmax),
          F4(INFINITY), F4(-INFINITY), 0x7FC00000, 0xFFC00001}},
        {"binary64, big-endian",
         Kind::Float,
         8,
         false,
         true,
         {F8(0.0), F8(-0.0), F8(1.0), F8(-1.0), F8(1.5), F8(2.5), 1, sign | 1, F8(dmax), F8(-dmax), F8(INFINITY),
          F8(-INFINITY), 0x7FF8000000000000, 0x7FF0000000000001}},
        {"BCD 2 bytes, big-endian", Kind::Bcd, 2, false, true, {0x0000, 0x0001, 0x0099, 0x0100, 0x1234, 0x9998, 0x9999, 0x99A9, 0xF000}},
        {"BCD 4 bytes", Kind::Bcd, 4, false, false, {0, 0x99999999, 0x12345678, 0x12345679, 0x0000000A, 0x10000000}},
        {"BCD 1 byte", Kind::Bcd, 1, false, false, {0x00, 0x09, 0x10, 0x99, 0x9A, 0xA0}},
    };
    return types;
}

// The type's bytes of a raw value, in the type's order.
void Put(Bytes& out, const TypeCase& type, std::uint64_t raw)
{
    for (int i = 0; i < type.width; ++i) {
        // For 0x1234 in two bytes, big-endian shifts by 8 and then 0 and writes 12 34;
        // little-endian shifts by 0 and then 8 and writes 34 12.
        const int shift = 8 * (type.bigEndian ? type.width - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(raw >> shift));
    }
}

// Fills in only the fields that describe the type. Method, operands, tolerance and alignment keep
// their defaults until the caller sets them.
ReferenceScan Settings(const TypeCase& type)
{
    ReferenceScan r;
    r.kind = type.kind;
    r.byteSize = type.width;
    r.isSigned = type.isSigned;
    r.bigEndian = type.bigEndian;
    return r;
}

// A value of the type an operand may be: comparable.
std::vector<Number> Operands(const TypeCase& type)
{
    const marvek::ValueType t = ReferenceType(Settings(type));
    std::vector<Number> out;
    for (const std::uint64_t raw : type.edges) {
        // Edges such as NaN or a BCD nibble above 9 still go into the files, but are left out
        // here, so the result can be shorter than the edges and its indexes can differ from
        // theirs.
        if (t.Comparable(raw)) {
            out.push_back(ReferenceNumber(Settings(type), raw));
        }
    }
    return out;
}

// What one run gave on both sides. The two report texts are kept beside the verdict so that a
// failing test can print them.
struct Outcome {
    std::int64_t matches = 0;
    bool same = false;
    std::string engine;
    std::string reference;
};

// Runs the engine and the reference on the same files and settings.
Outcome RunBoth(const TempDir& dir, const std::vector<Bytes>& files, const ReferenceScan& settings)
{
    // Each run gets a new comparer, so no setting of the case before can leak into this one.
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    comparer.SetInputCount(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        // The names in0, in1 and so on repeat from run to run in the same folder, so each run
        // replaces the files of the last.
        EXPECT_TRUE(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])));
    }
    const std::string report = dir.file("report.txt");
    // The folder is shared by many runs. Without this, a run that writes no report would be judged
    // by the one an earlier case left behind.
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    ApplyReferenceSettings(settings, comparer);
    const marvek::Message message = comparer.StartCompare(sink);
    EXPECT_FALSE(message.IsError()) << message.Text;

    // Works on a copy because run() leaves its matches and report in the object, while the
    // caller's settings are const.
    ReferenceScan reference = settings;
    reference.run(files);
    Outcome outcome;
    outcome.matches = comparer.LastMatchCount();
    // No report file counts as an empty report, which then has to equal the reference's text.
    outcome.engine = TempDir::exists(report) ? TempDir::read(report) : std::string();
    outcome.reference = reference.report;
    // Both the count and the full report text must agree; equal counts at different offsets would
    // not be enough.
    outcome.same = outcome.matches == reference.matches && outcome.engine == outcome.reference;
    return outcome;
}

// Names a case in the failure trace, leaving out what is off: a tolerance of 0.5 at alignment 4
// ends in " within 0.500000, align 4".
std::string Describe(const ReferenceScan& r)
{
    return std::string(marvek::NamesOf(r.method).Option) + (r.againstFirst ? " against file 1" : "") +
           (r.tolerance != 0 ? " within " + std::to_string(r.tolerance) : "") + ", align " + std::to_string(r.align);
}

} // namespace

// For each type this builds the files once, then a list of settings for every method, and runs
// each of them through RunBoth at two alignments. No expected result is written down: the
// reference scan decides what is right.
TEST(ValueTypes, EveryRelationOnEveryTypesEdgesAgreesWithTheReference)
{
    TempDir dir;
    for (const TypeCase& type : Types()) {
        SCOPED_TRACE(type.name);
        // Three files whose aligned windows hold every triple of edge values
        // (the third file cycles with a stride so that triples vary), and
        // the two-file pairs for Zero and Exact.
        std::vector<Bytes> three(3);
        std::vector<Bytes> two(2);
        // With n edges, two holds n * n windows and three holds n * n * n. The 15 edges of
        // binary32 give 225 and 3375 windows, the latter 13500 bytes a file.
        const std::size_t n = type.edges.size();
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = 0; b < n; ++b) {
                Put(two[0], type, type.edges[a]);
                Put(two[1], type, type.edges[b]);
                for (std::size_t c = 0; c < n; ++c) {
                    Put(three[0], type, type.edges[a]);
                    Put(three[1], type, type.edges[b]);
                    Put(three[2], type, type.edges[c]);
                }
            }
        }
        const std::vector<Number> operands = Operands(type);
        // Guards the fixed indexes below, the highest of which is operands[3].
        ASSERT_GE(operands.size(), 4u);
        const bool real = type.kind == Kind::Float;
        // A tolerance other than 0 is tried on floats only, so integer and BCD types go through
        // the methods once.
        const std::vector<double> tolerances = real ? std::vector<double>{0, 0.5} : std::vector<double>{0};
        const std::vector<Number> amounts = real ? std::vector<Number>{Number::Real(0.5), Number::Real(1), Number::Real(0)}
                                                 : std::vector<Number>{Number(1), Number(99), Number(0)};

        std::vector<ReferenceScan> cases;
        for (const double tolerance : tolerances) {
            // Walks the methods by number, which relies on their values following each other
            // without a gap from Zero up to the size of the list. A method added in that range is
            // tested here without a new line, through the default branch if it has no case of its
            // own.
            for (int m = static_cast<int>(Method::Zero); m <= static_cast<int>(marvek::SearchMethods().size()); ++m) {
                const auto method = static_cast<Method>(m);
                for (const bool first : {false, true}) {
                    // Comparing against the first file is tried only for methods marked as
                    // relative; the others get one round.
                    if (first && !marvek::NamesOf(method).Relative) {
                        continue;
                    }
                    ReferenceScan r = Settings(type);
                    r.method = method;
                    r.tolerance = tolerance;
                    r.againstFirst = first;
                    if (marvek::StepOf(method).Takes == marvek::StepOperand::Amount) {
                        for (const Number& amount : amounts) {
                            // A Number holds a float's value in real and that of an integer or BCD
                            // type in whole, so the test for zero has to look at the right one.
                            const bool zero = real ? amount.real == 0 : amount.whole == 0;
                            // An amount of 0 is tried only where the method's lowest amount is 0.
                            if (zero && marvek::StepOf(method).LowestAmount != 0) {
                                continue;
                            }
                            r.amount = amount;
                            cases.push_back(r);
                        }
                        continue;
                    }
                    // Each continue in this switch goes on with the loop over first, as a switch
                    // has no continue of its own. The methods that take an amount have already
                    // left above.
                    switch (method) {
                    case Method::Exact:
                        // The main window's numbers: integers only.
                        if (type.kind != Kind::Integer || type.width > 4) {
                            continue;
                        }
                        // The operands pass through double, which holds every integer of up to 4
                        // bytes exactly. For the signed 1-byte type they are 1 and 127.
                        r.exact[0] = static_cast<double>(operands[1].whole);
                        r.exact[1] = static_cast<double>(operands[2].whole);
                        cases.push_back(r);
                        continue;
                    case Method::Zero:
                        for (const Number& zero : operands) {
                            r.zeroValue = zero;
                            // Switches between file 1 and file 2 from one operand to the next, so
                            // that both files get their turn without doubling the cases.
                            r.zeroFile = r.zeroFile == 1 ? 2 : 1;
                            cases.push_back(r);
                        }
                        continue;
                    case Method::Values:
                        // One entry for each of the three files. The first case leaves the middle
                        // file without a wanted value, the second the first file.
                        r.wanted = {operands[2], std::nullopt, operands[2]};
                        cases.push_back(r);
                        r.wanted = {std::nullopt, operands[1], operands[3]};
                        cases.push_back(r);
                        continue;
                    case Method::Below:
                    case Method::Above:
                        for (const Number& bound : operands) {
                            r.low = bound;
                            cases.push_back(r);
                        }
                        continue;
                    case Method::Between:
                        for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
                            // Neighbouring edges are not sorted, so the pair is swapped where
                            // needed to keep low at or below high. In the signed 8-byte type 1 is
                            // followed by -1, which gives low -1 and high 1.
                            const bool ordered = real ? operands[i].real <= operands[i + 1].real
                                                      : operands[i].whole <= operands[i + 1].whole;
                            r.low = ordered ? operands[i] : operands[i + 1];
                            r.high = ordered ? operands[i + 1] : operands[i];
                            cases.push_back(r);
                        }
                        continue;
                    // Methods that take no operand need only the settings made above.
                    default: cases.push_back(r); continue;
                    }
                }
            }
        }
        std::int64_t matched = 0;
        for (ReferenceScan r : cases) {
            const bool twoFiles = r.method == Method::Zero || r.method == Method::Exact;
            // At the type's width the windows are just the values written. At 1 they also start
            // inside a value and span two neighbours, which brings in bytes no edge lists. For a
            // 1-byte type both rounds are the same.
            for (const int align : {type.width, 1}) {
                r.align = align;
                SCOPED_TRACE(Describe(r));
                const Outcome outcome = RunBoth(dir, twoFiles ? two : three, r);
                // Stops at the first disagreement, so that one fault does not print a pair of
                // reports for every case that follows; the traces name the type and the settings.
                ASSERT_TRUE(outcome.same) << "engine:\n" << outcome.engine << "reference:\n" << outcome.reference;
                matched += outcome.matches > 0 ? 1 : 0;
            }
        }
        // Most cases find something: the files hold what they test.
        EXPECT_GT(matched, static_cast<std::int64_t>(cases.size()));
    }
}

// Agreement alone would also hold if both sides had the same rule wrong, so here the expected
// answers are written down by hand.
TEST(ValueTypes, PlainFactsOfTheRulesOnChosenValues)
{
    // Each row: a type, a method and its operand, the values of two or more
    // files at one aligned window, and whether that window matches. The
    // engine and the reference must both say so.
    struct Case {
        // A text that starts with "..." carries on from the row above it.
        const char* what;
        TypeCase type;
        Method method;
        std::vector<std::uint64_t> values;  // one per file, raw
        bool matches;
        Number operand = {};                // amount, V or LOW
        double tolerance = 0;
        bool againstFirst = false;
    };
    // The edges stay empty in these types, as each row brings its own values and only the layout
    // is used.
    const TypeCase f4{"binary32", Kind::Float, 4, false, false, {}};
    const TypeCase f8{"binary64", Kind::Float, 8, false, true, {}};
    const TypeCase u8{"unsigned 8 bytes", Kind::Integer, 8, false, false, {}};
    const TypeCase s8{"signed 8 bytes", Kind::Integer, 8, true, false, {}};
    const TypeCase s2{"signed 2 bytes", Kind::Integer, 2, true, false, {}};
    const TypeCase u2{"unsigned 2 bytes", Kind::Integer, 2, false, false, {}};
    const TypeCase bcdBig{"BCD 2 bytes, big-endian", Kind::Bcd, 2, false, true, {}};
    const TypeCase bcdLittle{"BCD 2 bytes", Kind::Bcd, 2, false, false, {}};
    const std::uint64_t nan = 0x7FC00000;
    // The same bits serve two types: 2^63 as an unsigned value, the smallest value as a signed
    // one.
    const std::uint64_t sign = std::uint64_t{1} << 63;
    // A relation must hold at every step: 100, 90, 90, 80 is not Decreased because of 90 to 90,
    // though against the first file all three are lower. For ChangedByAtLeast 10 on 100, 110, 112,
    // 80 the distances to the first are 10, 12 and 20, but the step from 110 to 112 is only 2. A
    // tolerance widens equality: 1 to 1.55 is 0.55, within 0.1 of 0.5. The type decides the
    // distance: 0xFFFF to 1 is 2 when signed (-1 to 1) and 65534 when unsigned.
    const std::vector<Case> cases = {
        {"+0 equals -0", f4, Method::Unchanged, {F4(0.0f), F4(-0.0f)}, true},
        {"+0 and -0 do not differ", f4, Method::Difference, {F4(0.0f), F4(-0.0f)}, false},
        {"NaN is not unchanged", f4, Method::Unchanged, {nan, nan}, false},
        {"NaN does not differ either", f4, Method::Difference, {F4(1.0f), nan}, false},
        {"NaN is not below anything", f4, Method::Below, {nan, nan}, false, Number::Real(INFINITY)},
        {"an infinity stays unchanged", f4, Method::Unchanged, {F4(INFINITY), F4(INFINITY)}, true},
        {"from -inf to inf is an increase", f4, Method::Increased, {F4(-INFINITY), F4(INFINITY)}, true},
        {"1 to inf changed by at least the largest float", f8, Method::ChangedByAtLeast,
         {F8(1.0), F8(INFINITY)}, true, Number::Real(std::numeric_limits<double>::max())},
        {"-max to max: the difference overflows, still an increase by at least 1e308", f8, Method::ChangedByAtLeast,
         {F8(-std::numeric_limits<double>::max()), F8(std::numeric_limits<double>::max())}, true, Number::Real(1e308)},
        {"a denormal is below the smallest normal", f4, Method::Below, {1, 2}, true, Number::Real(0x1p-126)},
        {"a denormal is above 0", f4, Method::Above, {1, 0x80}, true, Number::Real(0.0)},
        {"within the tolerance is unchanged", f4, Method::Unchanged, {F4(1.0f), F4(1.25f)}, true, {}, 0.25},
        {"within the tolerance is no increase", f4, Method::Increased, {F4(1.0f), F4(1.25f)}, false, {}, 0.25},
        {"beyond the tolerance is an increase", f4, Method::Increased, {F4(1.0f), F4(1.5f)}, true, {}, 0.25},
        {"within the tolerance is not increased", f4, Method::NotIncreased, {F4(1.0f), F4(1.25f)}, true, {}, 0.25},
        {"increased by 0.5 within 0.1", f4, Method::IncreasedBy, {F4(1.0f), F4(1.55f)}, true, Number::Real(0.5), 0.1},
        {"a value at the bound within the tolerance is not below it", f4, Method::Below, {F4(0.9f), F4(0.95f)},
         false, Number::Real(1.0), 0.25},
        {"2^63 - 1 to 2^63 is an increase of an unsigned value", u8, Method::Increased, {sign - 1, sign}, true},
        {"2^64 - 1 to 0 is no increase by 1", u8, Method::IncreasedBy, {~std::uint64_t{0}, 0}, false, Number(1)},
        {"the largest unsigned value is above 2^63", u8, Method::Above, {~std::uint64_t{0}, sign + 1}, true,
         Number(sign)},
        {"the largest signed value to the smallest is a decrease", s8, Method::Decreased, {sign - 1, sign}, true},
        {"... by 2^64 - 1, at least", s8, Method::ChangedByAtLeast, {sign - 1, sign}, true, Number(~std::uint64_t{0})},
        {"-1 to 0 is an increase by 1", s8, Method::IncreasedBy, {~std::uint64_t{0}, 0}, true, Number(1)},
        {"-1 is below 0", s2, Method::Below, {0xFFFF, 0x8000}, true, Number(0)},
        {"bytes 12 34 read big-endian are 1234", bcdBig, Method::Values, {0x1234, 0x1234}, true, Number(1234)},
        {"bytes 12 34 read little-endian are 3412", bcdLittle, Method::Values, {0x3412, 0x3412}, true, Number(3412)},
        {"0099 to 0100 is an increase by 1 in decimal", bcdBig, Method::IncreasedBy, {0x0099, 0x0100}, true, Number(1)},
        {"9999 is above 9998", bcdBig, Method::Above, {0x9999, 0x9999}, true, Number(9998)},
        {"a nibble above 9 is no value: it does not differ", bcdBig, Method::Difference, {0x99A9, 0x9999}, false},
        {"... and is not below 9999", bcdBig, Method::Below, {0x0001, 0xF000}, false, Number(9999)},
        {"a health that goes down, stays, goes down: not increased", s2, Method::NotIncreased, {100, 90, 90, 80}, true},
        {"... but not decreased at every step", s2, Method::Decreased, {100, 90, 90, 80}, false},
        {"... yet decreased against the first state", s2, Method::Decreased, {100, 90, 90, 80}, true, {}, 0, true},
        {"changed by at least 10 against the first state", s2, Method::ChangedByAtLeast, {100, 110, 112, 80}, true,
         Number(10), 0, true},
        {"... but not against the state before", s2, Method::ChangedByAtLeast, {100, 110, 112, 80}, false, Number(10)},
        {"between includes both ends", s2, Method::Between, {0xFFF6, 10}, true, Number(-10)},
        {"a health that goes down 10, then up 10: changed by 10", s2, Method::ChangedBy, {100, 90, 100}, true,
         Number(10)},
        {"... but not down 9 and up 9", s2, Method::ChangedBy, {100, 91, 100}, false, Number(10)},
        {"... nor where one step changes by 20", s2, Method::ChangedBy, {100, 90, 110}, false, Number(10)},
        {"changed by 20 against the first state, up and down", s2, Method::ChangedBy, {100, 120, 80}, true,
         Number(20), 0, true},
        {"-1 to 1 is a change by 2 of a signed value", s2, Method::ChangedBy, {0xFFFF, 1}, true, Number(2)},
        {"... and by 65534 of an unsigned one", u2, Method::ChangedBy, {0xFFFF, 1}, true, Number(65534)},
        {"the largest signed value to the smallest: by 2^64 - 1", s8, Method::ChangedBy, {sign - 1, sign}, true,
         Number(~std::uint64_t{0})},
        {"2^64 - 1 to 0 unsigned: by 2^64 - 1 down", u8, Method::ChangedBy, {~std::uint64_t{0}, 0}, true,
         Number(~std::uint64_t{0})},
        {"a float down by 0.5 within 0.1", f4, Method::ChangedBy, {F4(1.55f), F4(1.0f)}, true, Number::Real(0.5), 0.1},
        {"... not by 0.5 when it changed by 0.7", f4, Method::ChangedBy, {F4(1.7f), F4(1.0f)}, false, Number::Real(0.5),
         0.1},
        {"BCD 0100 to 0099 is a change by 1 in decimal", bcdBig, Method::ChangedBy, {0x0100, 0x0099}, true, Number(1)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type.name) + ": " + c.what);
        std::vector<Bytes> files(c.values.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Each file holds one value and nothing else, so with the alignment at the width there
            // is a single window and the count can only be 1 or 0.
            Put(files[k], c.type, c.values[k]);
        }
        ReferenceScan r = Settings(c.type);
        r.method = c.method;
        r.align = c.type.width;
        r.tolerance = c.tolerance;
        r.againstFirst = c.againstFirst;
        // A row has one operand, so it goes into both amount and low, whichever of them the method
        // takes.
        r.amount = c.operand;
        r.low = c.operand;
        // The upper bound matters to the one Between row, which runs from its operand -10 to this
        // 10; its values 0xFFF6 (-10) and 10 lie right on the ends.
        r.high = c.type.kind == Kind::Float ? Number::Real(c.operand.real) : Number(10);
        if (c.method == Method::Values) {
            r.wanted.assign(files.size(), c.operand);
        }
        const Outcome outcome = RunBoth(dir, files, r);
        EXPECT_TRUE(outcome.same) << "engine:\n" << outcome.engine << "reference:\n" << outcome.reference;
        // Checks the engine's count only; the reference is held to the same answer by the check
        // that both agree.
        EXPECT_EQ(outcome.matches, c.matches ? 1 : 0);
    }
}
