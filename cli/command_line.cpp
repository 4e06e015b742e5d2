/*
 * Turns argv into a filled CommandLine, or into the exit status to stop with. One table of options
 * drives what CLI11 is told, how values are checked, the help and the spelling hints; its method
 * rows are built from the table of steps. CLI11 only collects texts. The stages of parse then
 * choose the task, refuse options foreign to it, store the values, check options against each
 * other and count the files. Their order matters, because later stages read the task, method and
 * width that earlier ones left.
 */
#include "command_line.h"

#include "app_info.h"
#include "comparer.h"
#include "io/memory_budget.h"
#include "scan/step_table.h"
#include "text/whole_number.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

using Values = std::vector<std::string>;
// Takes an option's values into the command line; returns the refusal to
// print, or nothing.
using Apply = std::optional<std::string> (*)(CommandLine& line, const Values& values);

// Chooses the heading an option is listed under in --help. DeclareOptions also relies on it: a row
// of Other without an apply function is taken for --help or --version.
enum class Group { Methods, Values, Layouts, Packed, Report, Other };

// The tasks an option serves, as bits: a scan with a method, --where,
// --patch, --cheat.
using Task = CommandLine::Task;
// Shifts a 1 by the enumerator's value, so a task of value 2 gets 1u << 2 = 4. Tasks can then be
// joined with | in a row's uses and tested with one &.
constexpr unsigned Bit(Task task) { return 1u << static_cast<unsigned>(task); }
constexpr unsigned ForScan = Bit(Task::Scan);
constexpr unsigned ForWhere = Bit(Task::Where);
constexpr unsigned ForPatch = Bit(Task::Patch);
constexpr unsigned ForCheat = Bit(Task::Cheat);
// The tasks that deal in typed values. --where takes offsets alone, so --width and its like are
// refused there.
constexpr unsigned ForValues = ForScan | ForPatch | ForCheat;
constexpr unsigned ForAll = ForScan | ForWhere | ForPatch | ForCheat;

// One option: its names, the values it takes, what --help says of it and
// where its values go. The parser, the help and the hint for a mistyped
// option are all made from this table.
struct Option {
    const char* shortName;  // "-w", or null
    const char* longName;   // "--width"
    const char* valueName;  // "N" for --help; null for a flag
    // ApplyValues passes on this many texts from the end of what was parsed, and ReadTask divides
    // by it to learn how often a method was given.
    int values;             // values it takes: 0, 1 or 2
    std::optional<marvek::SearchMethod> method;  // the method it chooses, if any
    // Must be set for an option that takes values, since the error messages append it to a
    // std::string, which must not be given a null pointer.
    const char* needs;      // what it takes, for a value that is missing
    // Null in the row of --steps until Options() fills it in. PrintHelp makes a std::string of it,
    // so no row may reach the help with a null here.
    const char* help;
    Group group;
    Apply apply;            // null for a method flag, --help and --version
    unsigned uses = ForScan;           // the tasks it goes with
    std::optional<Task> task = std::nullopt;  // the task it chooses, if any
};

// Gives the short lambdas of the tables their return type. A bare std::nullopt would make them
// return std::nullopt_t, and they would no longer convert to Apply.
std::optional<std::string> Accepted() { return std::nullopt; }

// Whether a text is a number of some value type: a whole number in decimal
// or hex, or a decimal number with a fraction or an exponent, or inf.
bool IsNumber(const std::string& text)
{
    // Any result but NotANumber passes, so a whole number that Read turns down for another reason
    // still counts as a number here.
    if (marvek::WholeNumber::Read(text).Result() != marvek::WholeNumber::Status::NotANumber) {
        return true;
    }
    double value = 0;
    // The whole text must be used up: "1.5x" stops at the x, short of the end, and is refused. A
    // number too large for a double, such as 1e999, passes, because only the form is judged here.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return !text.empty() && result.ptr == text.data() + text.size() &&
           (result.ec == std::errc() || result.ec == std::errc::result_out_of_range);
}

// The values of an option that must be numbers, whatever the value type:
// a value forgotten after --exact takes a file name for one, and that is
// named before anything else is said of the files.
std::optional<std::string> Numbers(const char* option, const Values& values)
{
    // Stops at the first text that is no number. With "--exact 5 a.sav b.sav out.txt" the option
    // takes 5 and a.sav, and the message names a.sav rather than complaining of a missing file.
    for (const std::string& text : values) {
        if (!IsNumber(text)) {
            return std::string(option) + ": \"" + text + "\" is not a number";
        }
    }
    return Accepted();
}

// Where the values of the methods that take some go, and how they are
// checked before the value type is known; a method that takes an amount N
// needs no line here.
const struct {
    marvek::SearchMethod method;
    Apply apply;
} MethodValues[] = {
    {marvek::SearchMethod::Zero,
     [](CommandLine& l, const Values& v) {
         l.zeroText = v[0];
         return Numbers("--zero", v);
     }},
    {marvek::SearchMethod::Exact,
     [](CommandLine& l, const Values& v) {
         l.exact[0] = v[0];
         l.exact[1] = v[1];
         return Numbers("--exact", v);
     }},
    {marvek::SearchMethod::Values, [](CommandLine& l, const Values& v) { l.valuesText = v[0]; return Accepted(); }},
    {marvek::SearchMethod::Below,
     [](CommandLine& l, const Values& v) {
         l.boundText = v[0];
         return Numbers("--below", v);
     }},
    {marvek::SearchMethod::Above,
     [](CommandLine& l, const Values& v) {
         l.boundText = v[0];
         return Numbers("--above", v);
     }},
    {marvek::SearchMethod::Between,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         // The whole text is kept, and the two halves are cut out only for the check: "0:60000"
         // gives "0" and "60000". A second colon, as in "1:2:3", is refused. Whether LOW is at
         // most HIGH is not looked at here.
         l.boundText = v[0];
         const auto colon = v[0].find(':');
         if (colon == std::string::npos || v[0].find(':', colon + 1) != std::string::npos) {
             return "--between must be LOW:HIGH with two values, not \"" + v[0] + "\"";
         }
         return Numbers("--between", {v[0].substr(0, colon), v[0].substr(colon + 1)});
     }},
};

// The N of the method given, "--increased-by N".
std::optional<std::string> TakeAmount(CommandLine& l, const Values& v)
{
    // Needs the method to be set already, since the message reads its name through the optional.
    // ReadTask does that before ApplyValues calls any apply function.
    l.amountText = v[0];
    return Numbers(marvek::NamesOf(*l.method).Option.data(), v);
}

Apply ApplyOf(const marvek::StepRow& step)
{
    // An entry of MethodValues comes before the general rule for amounts. A method with neither
    // gets null, which makes ApplyValues pass over it.
    for (const auto& entry : MethodValues) {
        if (entry.method == step.Method) {
            return entry.apply;
        }
    }
    return step.Takes == marvek::StepOperand::Amount ? TakeAmount : nullptr;
}

// The step rows mark an absent text by an empty view, the options by a null pointer. The pointer
// is later read as a C string, so the view must end at a terminating zero and its characters must
// outlive the table; the same holds for each data() below.
const char* OrNull(std::string_view text) { return text.empty() ? nullptr : text.data(); }

// A method's option, from its step's row.
Option MethodOption(const marvek::SearchMethodNames& names)
{
    const marvek::StepRow& step = marvek::StepOf(names.Method);
    // uses and task are left at their defaults, so a method goes with a scan only and chooses no
    // task.
    return {OrNull(step.ShortOption), step.Option.data(), OrNull(step.ValueName), step.Values, names.Method,
            OrNull(step.Needs), step.Help.data(), Group::Methods, ApplyOf(step)};
}

// The words of --steps, each with its N where its row takes one.
std::optional<std::string> ReadSteps(CommandLine& l, const Values& v)
{
    // Cuts the list at commas and each item at its first colon: "up-by:3,same" gives up-by with
    // the amount 3, then same with an empty amount. An empty item, as after a trailing comma, is
    // not skipped but looked up like any other word.
    l.steps.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = v[0].find(',', start);
        const std::string item = v[0].substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t colon = item.find(':');
        CommandLine::StepWord word{marvek::StepOfSpoken(item.substr(0, colon)),
                                   colon == std::string::npos ? std::string() : item.substr(colon + 1), item};
        // This test must come first, because everything below reads the row.
        if (word.row == nullptr) {
            return "--steps: \"" + item + "\" is no step; the steps are " + marvek::SpokenSteps();
        }
        const std::string name(word.row->Spoken);
        if (word.row->TakesOperand() && word.amount.empty()) {
            return "--steps: " + name + " needs " + std::string(word.row->Needs) + ": " + name + ":N";
        }
        // Tests for the colon and not for the amount, so that "same:" is refused too, although
        // nothing follows its colon.
        if (!word.row->TakesOperand() && colon != std::string::npos) {
            return "--steps: " + name + " takes no N, not \"" + item + "\"";
        }
        if (word.row->TakesOperand()) {
            if (auto refusal = Numbers(("--steps " + name).c_str(), {word.amount})) {
                return refusal;
            }
        }
        l.steps.push_back(std::move(word));
        if (comma == std::string::npos) {
            return Accepted();
        }
        start = comma + 1;
    }
}

// The options besides the methods'. The first two belong to the methods:
// --zero-file follows --zero, --compare-with closes the methods.
const Option OtherOptions[] = {
    {nullptr, "--zero-file", "1|2", 1, std::nullopt, "1 or 2", "the file tested against the zero value (default 1)",
     Group::Methods,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0] != "1" && v[0] != "2") {
             return "the zero file must be 1 or 2, not \"" + v[0] + "\"";
         }
         // Only "1" and "2" get here, so taking '0' off the character gives the number itself.
         l.zeroFile = v[0][0] - '0';
         return Accepted();
     }},
    {nullptr, "--compare-with", "first", 1, std::nullopt, "first",
     "the methods that compare a file with the one before it compare it with FILE1 instead", Group::Methods,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0] != "first") {
             return "--compare-with takes first, not \"" + v[0] + "\"";
         }
         l.compareWithFirst = true;
         return Accepted();
     }},
    {nullptr, "--steps", "LIST", 1, std::nullopt, "a list of steps, separated by commas",
     nullptr, Group::Methods, ReadSteps},

    {"-w", "--width", "N", 1, std::nullopt, "a width of 1 to 4 or 8",
     "value width in bytes, 1 to 4 or 8 (default 1, for --float 4)", Group::Values,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         // The bounds alone would let 5, 6 and 7 through; KnownWidth turns those away. The value
         // is read only once Valid() has held.
         const auto width = marvek::WholeNumber::Read(v[0], 1, 8);
         if (!width.Valid() || !marvek::ValueType::KnownWidth(static_cast<int>(width.Value()))) {
             return "the width must be " + marvek::ValueType::WidthsText() + ", not \"" + v[0] + "\"";
         }
         l.width = static_cast<int>(width.Value());
         return Accepted();
     },
     ForValues},
    {"-s", "--signed", nullptr, 0, std::nullopt, nullptr, "values are two's complement, printed with a minus sign when negative",
     Group::Values, [](CommandLine& l, const Values&) { l.isSigned = true; return Accepted(); }, ForValues},
    {"-b", "--big-endian", nullptr, 0, std::nullopt, nullptr,
     "the most significant byte comes first; the default in the state of a console that stores its values so",
     Group::Values, [](CommandLine& l, const Values&) { l.bigEndian = true; return Accepted(); }, ForScan | ForPatch},
    {nullptr, "--little-endian", nullptr, 0, std::nullopt, nullptr,
     "the least significant byte comes first, even in the state of a console that stores its values high byte "
     "first",
     Group::Values, [](CommandLine& l, const Values&) { l.littleEndian = true; return Accepted(); },
     ForScan | ForPatch},
    {nullptr, "--float", nullptr, 0, std::nullopt, nullptr,
     "values are IEEE 754 floats: binary32 at width 4, binary64 at width 8", Group::Values,
     [](CommandLine& l, const Values&) { l.isFloat = true; return Accepted(); }, ForValues},
    {nullptr, "--bcd", nullptr, 0, std::nullopt, nullptr,
     "values are packed BCD, two decimal digits a byte, width 1 to 4", Group::Values,
     [](CommandLine& l, const Values&) { l.isBcd = true; return Accepted(); }, ForValues},
    {nullptr, "--tolerance", "T", 1, std::nullopt, "a tolerance of 0 or more",
     "floats that differ by T or less count as equal (default 0)", Group::Values,
     [](CommandLine& l, const Values& v) {
         // Only the form is checked here. Whether a tolerance makes sense depends on the value
         // type, which CheckType looks at once all options are in.
         l.toleranceText = v[0];
         return Numbers("--tolerance", v);
     }},
    {nullptr, "--any-type", nullptr, 0, std::nullopt, nullptr,
     "search every value type at once, each (offset, type) a candidate of its own: the REPORT gets a Type "
     "column, and the numbers of a method are read in each type, skipping the types they do not fit",
     Group::Values, [](CommandLine& l, const Values&) { l.anyType = true; return Accepted(); }},
    {nullptr, "--types", "LIST", 1, std::nullopt, "a list of type names, separated by commas",
     "as --any-type, over the types LIST names, e.g. u16le,u16be,u32le (u: unsigned, s: signed, f: float, bcd: "
     "packed BCD; the bits, then le: low byte first, be: high byte first): u8 s8 u16le u16be s16le s16be u24le u24be s24le s24be u32le u32be s32le s32be u64le u64be s64le s64be f32le f32be f64le f64be bcd1 bcd2le bcd2be bcd3le bcd3be bcd4le bcd4be",
     Group::Values,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         // Only stores the list. CheckTypes cuts it up, after it has made sure that no option of a
         // single type was given beside it.
         l.typesText = v[0];
         return Accepted();
     }},
    {"-a", "--align", "N", 1, std::nullopt, "1, 2, 4 or 8",
     "only offsets that are multiples of N: 1, 2, 4 or 8; natural: with --any-type or --types, each 2-, 4- "
     "and 8-byte type at multiples of its width, 1- and 3-byte types at every offset",
     Group::Values,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0] == "natural") {
             // With this set, alignOf takes the step from each type's width and does not read
             // align, which is put back to 1.
             l.alignNatural = true;
             l.align = 1;
             return Accepted();
         }
         l.alignNatural = false;
         const auto n = marvek::WholeNumber::Read(v[0], 1, 8);
         // A power of two shares no bit with the number below it: 4 & 3 is 0 and passes, while 6 &
         // 5 is 4 and is refused.
         if (!n.Valid() || (n.Value() & (n.Value() - 1)) != 0) {
             return "--align must be 1, 2, 4 or 8, not \"" + v[0] + "\"";
         }
         l.align = static_cast<int>(n.Value());
         return Accepted();
     }},
    {"-r", "--range", "START:END", 1, std::nullopt, "START:END", "only offsets from START up to, not including, END",
     Group::Values,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         const std::string& text = v[0];
         const auto colon = text.find(':');
         // Without a colon both halves are read as empty texts, so the one test below covers a
         // missing colon as well as a bad number.
         const auto start = marvek::WholeNumber::Read(colon == std::string::npos ? "" : text.substr(0, colon), 0);
         const auto end = marvek::WholeNumber::Read(colon == std::string::npos ? "" : text.substr(colon + 1));
         if (!start.Valid() || !end.Valid()) {
             return "--range must be START:END with two offsets, not \"" + text + "\"";
         }
         // END is exclusive, so 16:16 would hold no offset and is refused. START is at least 0 and
         // END must be greater, which is why END is read without a lower bound of its own.
         if (end.Value() <= start.Value()) {
             return "--range " + text + " is empty: END must be greater than START";
         }
         l.range = std::make_pair(start.Value(), end.Value());
         l.rangeText = text;
         return Accepted();
     }},
    {"-n", "--within", "EARLIER", 1, std::nullopt, "an earlier report",
     "only the offsets listed in EARLIER, an earlier report (may be REPORT itself)", Group::Values,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0].empty()) {
             return "--within needs an earlier report";
         }
         l.within = v[0];
         return Accepted();
     }},

    {nullptr, "--region", "NAMES", 1, std::nullopt, "region names, separated by commas",
     "only offsets in these regions of File 1's memory layout, e.g. IWRAM,EWRAM; every file must have that layout",
     Group::Layouts,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0].empty()) {
             return "--region needs region names, separated by commas";
         }
         l.regionText = v[0];
         return Accepted();
     }},
    {nullptr, "--where", "OFFSETS", 1, std::nullopt, "offsets, separated by commas",
     "prints where each decoded offset of STATE lies in the console's memory",
     Group::Layouts,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         l.whereOffsets.clear();
         std::size_t start = 0;
         while (true) {
             const std::size_t comma = v[0].find(',', start);
             const std::string item = v[0].substr(start, comma == std::string::npos ? std::string::npos : comma - start);
             const auto offset = marvek::WholeNumber::Read(item, 0);
             if (!offset.Valid()) {
                 return "--where: \"" + item + "\" is not an offset (decimal, or hex with 0x)";
             }
             // The lower bound of 0 given to Read means no negative number gets here, so the cast
             // to an unsigned type keeps the value.
             l.whereOffsets.push_back(static_cast<std::uint64_t>(offset.Value()));
             if (comma == std::string::npos) {
                 return Accepted();
             }
             start = comma + 1;
         }
     },
     ForWhere, Task::Where},
    {nullptr, "--patch", "EDITS", 1, std::nullopt, "OFFSET=VALUE pairs, separated by commas",
     "writes to OUT a copy of STATE with each VALUE at its decoded OFFSET, packed as STATE is",
     Group::Layouts,
     [](CommandLine& l, const Values& v) { l.editsText = v[0]; return Accepted(); }, ForPatch, Task::Patch},
    {nullptr, "--anywhere", nullptr, 0, std::nullopt, nullptr,
     "lets --patch write outside the state's memory regions", Group::Layouts,
     [](CommandLine& l, const Values&) { l.anywhere = true; return Accepted(); }, ForPatch},
    {nullptr, "--cheat", "EDITS", 1, std::nullopt, "OFFSET=VALUE pairs, separated by commas",
     "writes to OUT (- for standard output) a cheat file that holds each VALUE at the address of its OFFSET",
     Group::Layouts,
     [](CommandLine& l, const Values& v) { l.editsText = v[0]; return Accepted(); }, ForCheat, Task::Cheat},
    {nullptr, "--format", "FORMAT", 1, std::nullopt,
     "mgba, retroarch, fceux, retroarch-memory or retroarch-desmume",
     "the cheat file's format: mgba (.cheats), retroarch (.cht: mGBA's codes), fceux (.cht), retroarch-memory "
     "(.cht: RetroArch's own memory cheats, for bsnes-mercury, Beetle PCE Fast and Nestopia) or retroarch-desmume "
     "(.cht: Action Replay codes for DeSmuME)",
     Group::Layouts,
     [](CommandLine& l, const Values& v) { l.cheatFormat = v[0]; return Accepted(); }, ForCheat},
    {nullptr, "--name", "TEXT", 1, std::nullopt, "a name", "the cheat's name (default: its addresses and values)",
     Group::Layouts,
     [](CommandLine& l, const Values& v) { l.cheatName = v[0]; return Accepted(); }, ForCheat},

    {nullptr, "--raw", nullptr, 0, std::nullopt, nullptr, "compare the files as they are, without decoding", Group::Packed,
     [](CommandLine& l, const Values&) { l.raw = true; return Accepted(); }},
    {"-m", "--member", "NAME", 1, std::nullopt, "the name of a zip member", "the member of zip archives with several to compare",
     Group::Packed,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         if (v[0].empty()) {
             return "--member needs the name of a zip member";
         }
         l.member = v[0];
         return Accepted();
     },
     ForAll},
    {nullptr, "--decoded-limit", "SIZE", 1, std::nullopt, "a size",
     "decoded bytes per file at most, K, M or G for 1024s (default 4G)", Group::Packed,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         const auto size = ParseSize(v[0]);
         if (!size) {
             return "--decoded-limit must be a size of 1 or more bytes, with K, M or G for 1024s, not \"" + v[0] + "\"";
         }
         l.decodedLimit = *size;
         return Accepted();
     },
     ForAll},

    {"-f", "--force", nullptr, 0, std::nullopt, nullptr,
     "replace REPORT even when it is a file that is not a report; replace OUT of --patch and --cheat when it exists",
     Group::Report,
     [](CommandLine& l, const Values&) { l.force = true; return Accepted(); }, ForValues},

    {nullptr, "--threads", "N", 1, std::nullopt, "a count from 1 to 8",
     "threads that compare a long scan, 1 to 8; 1 compares on one thread (default: one a core, at most 8)",
     Group::Other,
     [](CommandLine& l, const Values& v) -> std::optional<std::string> {
         const auto n = marvek::WholeNumber::Read(v[0], 1, 8);
         if (!n.Valid()) {
             return "--threads must be a count from 1 to 8, not \"" + v[0] + "\"";
         }
         l.threads = static_cast<int>(n.Value());
         return Accepted();
     }},
    {"-h", "--help", nullptr, 0, std::nullopt, nullptr, "show this help", Group::Other, nullptr, ForAll},
    {"-V", "--version", nullptr, 0, std::nullopt, nullptr, "show the version", Group::Other, nullptr, ForAll},
};

// Every option in the order of --help: the methods in their order, made
// from the step rows, then the others.
const std::vector<Option>& Options()
{
    // Built on the first call and const from then on. Named, Meant and DeclareOptions hand out
    // pointers to its rows, which stay valid because the vector never grows or moves again.
    static const std::vector<Option> options = [] {
        std::vector<Option> all;
        for (const marvek::SearchMethodNames& names : marvek::SearchMethods()) {
            all.push_back(MethodOption(names));
            // Puts --zero-file right behind --zero in the help. It must therefore stay the first
            // row of OtherOptions: it is taken by index here, and the insert below starts one row
            // later so as not to add it twice.
            if (names.Method == marvek::SearchMethod::Zero) {
                all.push_back(OtherOptions[0]);
            }
        }
        all.insert(all.end(), std::begin(OtherOptions) + 1, std::end(OtherOptions));
        // The words of --steps come from the table of steps.
        static const std::string stepsHelp =
            "in place of a method, a whole hunt over the states in order, one step for each pair, the state "
            "before and the next: " + marvek::SpokenSteps() + " (up-by:3,same,down)";
        // The row of --steps is known by its apply function. help keeps a bare pointer into the
        // string, so the string is static and lives as long as the table.
        for (Option& option : all) {
            if (option.apply == ReadSteps) {
                option.help = stepsHelp.c_str();
            }
        }
        return all;
    }();
    return options;
}

// "--zero, --exact, ... and --values".
std::string MethodList()
{
    const auto methods = marvek::SearchMethods();
    std::string list;
    for (std::size_t i = 0; i < methods.size(); ++i) {
        // The first item gets no separator, the last gets " and ", those between a comma. The test
        // for the first comes before the one for the last, so a list of one would stay bare.
        list += i == 0 ? "" : i + 1 == methods.size() ? " and " : ", ";
        list += methods[i].Option;
    }
    return list;
}

struct Heading {
    Group group;
    const char* text;
};
// The order here is the order of the sections in --help. PrintHelp visits options only through
// these rows, so a group without a heading would be missing from the help.
const Heading Headings[] = {
    {Group::Methods, "Methods, exactly one:"},
    {Group::Values, "Values and offsets:"},
    {Group::Layouts, "Memory layouts (mGBA, FCEUX, Mednafen, bsnes-mercury, Nestopia, DeSmuME states):"},
    {Group::Packed, "Packed states (gzip, zstd, xz, bzip2, LZ4, zip, RZIP, RASTATE, DUCC, PNG):"},
    {Group::Report, "The report:"},
    {Group::Other, "Other options:"},
};

// The help fits a terminal of this many columns.
constexpr std::size_t HelpColumns = 80;
// Where an option's description begins.
constexpr std::size_t HelpIndent = 27;

// A text broken between words into lines of at most HelpColumns: the first
// line after `first`, the others after `indent` spaces. A word longer than a
// line stands alone.
std::string Wrapped(const std::string& first, const std::string& text, std::size_t indent)
{
    std::string out = first;
    const std::size_t lineStart = first.rfind('\n');
    // `first` may hold a line break when an option's name stands on a line of its own, so only
    // what follows the last break counts as used columns.
    std::size_t column = lineStart == std::string::npos ? first.size() : first.size() - lineStart - 1;
    std::size_t at = 0;
    bool lineEmpty = true;
    while (at < text.size()) {
        // The last word has no space after it; min then turns npos into the end of the text. The
        // step past the space below leaves `at` beyond the end, which stops the loop.
        const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, wordEnd - at);
        at = wordEnd + 1;
        // Two spaces in a row give an empty word. Skipping it folds any run of spaces into one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the space before the word. At column 69 a word of 10 letters ends at 80 and
        // still fits; at column 70 it would reach 81 and moves to the next line. Without the
        // lineEmpty test, a word wider than a line would leave an empty line before it.
        if (!lineEmpty && column + 1 + word.size() > HelpColumns) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

// The usage lines and closing paragraphs are written out by hand, while the option list comes from
// Options(). An option added to the table shows up in the list by itself but not in the usage
// lines.
void PrintHelp()
{
    std::fputs("Usage: marvek-scan [--width N] [--signed] [--big-endian | --little-endian]\n"
               "                   [--float | --bcd] [--any-type | --types LIST] [--tolerance T]\n"
               "                   [--align N|natural]\n"
               "                   [--range START:END] [--within EARLIER] [--compare-with first]\n"
               "                   [--region NAMES] [--raw] [--member NAME]\n"
               "                   [--decoded-limit SIZE] [--force] [--threads N]\n"
               "                   METHOD FILE1 FILE2 [FILE3 ...] REPORT\n"
               "       marvek-scan --where OFFSET[,OFFSET...] STATE\n"
               "       marvek-scan --patch OFFSET=VALUE[,...] [--width N] [--signed]\n"
               "                   [--big-endian | --little-endian] [--anywhere] [--force]\n"
               "                   STATE OUT\n"
               "       marvek-scan --cheat OFFSET=VALUE[,...] [--width N] [--signed]\n"
               "                   --format FORMAT [--name TEXT] [--force] STATE OUT\n"
               "\n",
               stdout);
    std::fputs(Wrapped("",
                       "Compares the files at every byte offset and writes each match to REPORT, or to standard "
                       "output when REPORT is -. With a memory layout of the state, tells where an offset lies in "
                       "the console's memory, writes a patched copy of a state, or a cheat file for an emulator.",
                       0)
                   .c_str(),
               stdout);
    for (const Heading& heading : Headings) {
        std::fputs("\n", stdout);
        if (*heading.text != '\0') {
            std::fputs(Wrapped("", heading.text, 2).c_str(), stdout);
        }
        for (const Option& option : Options()) {
            if (option.group != heading.group) {
                continue;
            }
            // An option without a short name gets four spaces, the width of "-w, ", so the long
            // names line up. "  -r, --range START:END" has 23 characters and is padded to 27. "
            // --decoded-limit SIZE" has 26, which leaves less than two spaces before the
            // description, so the description moves to the next line.
            std::string left = std::string("  ") + (option.shortName ? std::string(option.shortName) + ", " : "    ") +
                               option.longName;
            if (option.valueName != nullptr) {
                left += std::string(" ") + option.valueName;
            }
            // A long name takes a line of its own, its description the next.
            left = left.size() + 2 > HelpIndent ? left + "\n" + std::string(HelpIndent, ' ')
                                                 : left + std::string(HelpIndent - left.size(), ' ');
            std::fputs(Wrapped(left, option.help, HelpIndent).c_str(), stdout);
        }
    }
    const char* paragraphs[] = {
        "Offsets, the N of --align and integer values are whole numbers, in decimal or in hex with 0x; a "
        "value takes a minus sign only with --signed. Float values are decimal numbers such as -1.5, 2.5e3 or "
        "inf, rounded to the float type; BCD values are decimal digits. Quote a list that holds a *, so that "
        "the shell leaves it alone: --values '50,45,40,*'.",
        "In a state with a memory layout, --align counts in each region from the console's address: a 2-byte "
        "value at the NES address $0300 is aligned wherever the state holds it. Offsets in no region, and all "
        "with --raw, count from the file's start.",
        "REPORT is replaced only when the run ends with a match, and only when it is empty or a report of this "
        "program, unless --force is given; a FIFO or a device is written as it is, and an input file never. "
        "The count of matches goes to standard error.",
        "The OFFSETs of --where, --patch and --cheat are offsets of the decoded state, as a report lists them. "
        "OUT is never STATE, and replaces a file that exists only with --force; a patched copy is read back and "
        "compared before it takes its name.",
        "With a memory layout, --patch writes only into the state's memory regions unless --anywhere is given: "
        "the emulator may refuse a copy patched elsewhere.",
        "A console that stores its values high byte first (the Mega Drive's) has them read so: in a scan whose "
        "File 1 has its memory layout, and in --patch of its state, values are read and written as with "
        "--big-endian, and a note says so; --little-endian reads them low byte first. --raw and the files with "
        "no layout read them low byte first unless --big-endian is given.",
        "--steps reads each state once and narrows the candidates step by step, as a chain of runs with "
        "--within would, then writes REPORT with the values of every state; with --any-type or --types, each "
        "type a word's N does not fit is left out.",
        "With --steps, --any-type or --types, when 20 offsets or fewer are left, they are ranked on standard "
        "error, best first (a scan over several types whose REPORT is standard output scans once more for "
        "them), each with its address (as --where writes it) and its types: first the offsets in the console's work RAM; "
        "then those where the low byte of a type changes whenever its value changes (else the value only "
        "carries a neighbour's change in its high bytes); then those where a type lies aligned to its width, "
        "counted as --align counts; then by offset. A row lists integers, then BCD, then floats whose values "
        "are ordinary numbers (no NaN, no denormal, none past 10^9), then other floats, widest first.",
        "Exit status: 0 when matches were written, 1 when there was no match, 2 on an error; --where exits 1 "
        "for a state with no known memory layout.",
    };
    std::fputs("\n", stdout);
    for (const char* paragraph : paragraphs) {
        std::fputs(Wrapped("", paragraph, 0).c_str(), stdout);
    }
    std::fputs(Wrapped("",
                       "Decoded content is held in memory up to " + marvek::MemoryBudget::SharedTotalText() +
                           ", all files together; beyond that it goes to unnamed temporary files in $TMPDIR (or "
                           "/tmp), and only content that the disk cannot hold either is refused.",
                       0)
                   .c_str(),
               stdout);
}

// The option a name stands for: "--width", "width", "-w" or "w".
const Option* Named(std::string name)
{
    // For a name of dashes alone, find_first_not_of gives npos and the whole name is erased. The
    // empty rest matches no row, so the result is null.
    name.erase(0, name.find_first_not_of('-'));
    for (const Option& option : Options()) {
        // The offsets 2 and 1 skip the dashes of the table's names, since those of the given name
        // are gone already.
        if (name == option.longName + 2 || (option.shortName != nullptr && name == option.shortName + 1)) {
            return &option;
        }
    }
    return nullptr;
}

// Edits that turn one word into the other: insertions, deletions,
// substitutions and swaps of two neighbours.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of edits between the first i letters of a and the first j of b. Row 0
    // and column 0 are pure insertions or deletions; each other cell is built from smaller
    // prefixes, so the answer stands in the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Counts two swapped neighbours as one edit. For "wdith" and "width" the cell d[3][3]
            // becomes d[1][1] + 1 = 1, where substitutions alone would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The long option a mistyped one most likely meant: the only one it begins,
// or the nearest within a typo or two; empty when none is near.
std::string Meant(std::string typed)
{
    // Drops a value written with the option, so that "--widht=2" is compared as "widht".
    typed = typed.substr(0, typed.find('='));
    typed.erase(0, typed.find_first_not_of('-'));
    if (typed.empty()) {
        return {};
    }
    const Option* prefixed = nullptr;
    int prefixes = 0;
    const Option* nearest = nullptr;
    // A name is taken only when its distance is below this, so six letters or more allow two edits
    // and shorter words one. Since best then shrinks to each distance found, the first row wins a
    // tie.
    std::size_t best = typed.size() >= 6 ? 3 : 2;
    for (const Option& option : Options()) {
        const std::string name = option.longName + 2;
        // Fewer than three letters are too few to go by. All matches are counted, because a
        // beginning that several options share says nothing about which one was meant.
        if (typed.size() >= 3 && name.rfind(typed, 0) == 0) {
            prefixed = &option;
            ++prefixes;
        }
        if (const std::size_t distance = EditDistance(typed, name); distance < best) {
            best = distance;
            nearest = &option;
        }
    }
    // A near spelling goes before a beginning. The prefix counts only when nothing is near and
    // exactly one option starts that way.
    if (nearest != nullptr) {
        return nearest->longName;
    }
    return prefixes == 1 ? prefixed->longName : std::string();
}

int UnknownOption(const std::string& typed)
{
    const std::string meant = Meant(typed);
    return UsageError("unknown option " + typed + (meant.empty() ? "" : "; did you mean " + meant + "?"));
}

// Thrown by the callbacks of --help and --version to leave CLI11's parse in the middle, and caught
// in RunParser.
struct HelpAsked {};
struct VersionAsked {};

// --any-type and --types: the list of types, and the options of one type
// they do not go with.
std::optional<std::string> CheckTypes(CommandLine& line)
{
    const bool listed = !line.typesText.empty();
    if (line.anyType && listed) {
        return std::string("--any-type and --types do not go together: --any-type searches every type");
    }
    // One plain type: there is nothing to list, and natural alignment is refused because it is
    // meant to differ from type to type.
    if (!line.anyType && !listed) {
        if (line.alignNatural) {
            return std::string("--align natural needs --any-type or --types: one type has one width");
        }
        return std::nullopt;
    }
    const char* const asked = line.anyType ? "--any-type" : "--types";
    // A width other than 0 means that --width was given. This holds only until CheckType puts the
    // default width in place of the 0.
    const std::pair<bool, const char*> single[] = {
        {line.width != 0, "--width"},        {line.isSigned, "--signed"}, {line.bigEndian, "--big-endian"},
        {line.littleEndian, "--little-endian"}, {line.isFloat, "--float"},  {line.isBcd, "--bcd"},
    };
    for (const auto& [given, name] : single) {
        if (given) {
            return std::string(asked) + " and " + name + " do not go together: " + asked +
                   " names the types itself";
        }
    }
    const std::vector<marvek::ValueType>& every = marvek::ValueType::Every();
    // One flag for each type, all set from the start with --any-type. Marking flags instead of
    // collecting names makes a repeated name harmless and gives line.types the order of Every(),
    // whatever order the user wrote.
    std::vector<bool> chosen(every.size(), line.anyType);
    std::string rest = line.typesText;
    // listed never changes, so this is an endless loop for --types, left by the break after the
    // last name or by a refusal, and no loop at all for --any-type.
    while (listed) {
        const std::size_t comma = rest.find(',');
        const std::string name = rest.substr(0, comma);
        const auto type = marvek::ValueType::FromShortName(name);
        if (!type) {
            std::string names;
            for (const marvek::ValueType& each : every) {
                names += (names.empty() ? "" : " ") + each.ShortName();
            }
            return "--types: \"" + name + "\" is not a type; the types are " + names;
        }
        // Relies on every type that FromShortName knows being in Every(). A type missing there
        // would give the index every.size(), one past the flags.
        chosen[static_cast<std::size_t>(std::find(every.begin(), every.end(), *type) - every.begin())] = true;
        if (comma == std::string::npos) {
            break;
        }
        rest.erase(0, comma + 1);
    }
    line.types.clear();
    for (std::size_t k = 0; k < every.size(); ++k) {
        if (chosen[k]) {
            line.types.push_back(every[k]);
        }
    }
    return std::nullopt;
}

// The options of the value type and of the comparison that do not go
// together; the width for --float when none was given.
std::optional<std::string> CheckType(CommandLine& line)
{
    if (line.isFloat && line.isBcd) {
        return "--float and --bcd do not go together: choose one kind of value";
    }
    if (line.bigEndian && line.littleEndian) {
        return "--big-endian and --little-endian do not go together: choose one byte order";
    }
    // valueType() lets float win over BCD, so the kind is meaningful only because both together
    // were refused above.
    const marvek::ValueType::Kind kind = line.valueType().Number;
    // No width was given, so the kind decides it: --float alone gets 4. This must come before the
    // check below, which would otherwise see 0.
    if (line.width == 0) {
        line.width = marvek::ValueType::DefaultWidth(kind);
    }
    if (!marvek::ValueType::KindHasWidth(kind, line.width)) {
        return line.isFloat ? "--float needs --width 4 or 8, not " + std::to_string(line.width) +
                                  ": a float is 4 or 8 bytes"
                            : "--bcd needs a width of 1 to 4, not " + std::to_string(line.width) +
                                  ": BCD values of " + std::to_string(line.width) + " bytes are not read";
    }
    if (line.isSigned && (line.isFloat || line.isBcd)) {
        return std::string(line.isFloat ? "--float" : "--bcd") + " and --signed do not go together: " +
               (line.isFloat ? "a float has a sign of its own" : "BCD holds no sign");
    }
    // With a list of types the tolerance passes without --float, because CheckTypes allows no
    // --float beside such a list and the list may hold floats itself.
    if (!line.toleranceText.empty() && !line.isFloat && line.types.empty()) {
        return "--tolerance needs --float: only floats are compared within a tolerance";
    }
    // The method is tested first because --steps, --where, --patch and --cheat leave it empty.
    if (line.compareWithFirst && line.method && !marvek::NamesOf(*line.method).Relative) {
        return "--compare-with first applies to the methods that compare a file with the one before it, not to " +
               std::string(marvek::NamesOf(*line.method).Option);
    }
    return std::nullopt;
}

} // namespace

// For a request that is well formed but cannot be met. UsageError adds the pointer to --help for a
// command line of the wrong shape; both return the same status, so callers can return the result
// directly.
int Fail(const std::string& text)
{
    std::fprintf(stderr, "marvek-scan: %s\n", text.c_str());
    return ExitError;
}

int UsageError(const std::string& text)
{
    std::fprintf(stderr, "marvek-scan: %s\nTry 'marvek-scan --help'.\n", text.c_str());
    return ExitError;
}

std::optional<std::uint64_t> ParseSize(const std::string& text)
{
    // A view, so that the suffix can be cut off without a copy. The suffix becomes a shift: "64M"
    // is 64 << 20 = 67108864.
    std::string_view digits = text;
    int shift = 0;
    if (!digits.empty()) {
        switch (digits.back()) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        default: break;
        }
    }
    if (shift != 0) {
        digits.remove_suffix(1);
    }
    std::uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits must be used up to the end, so "6x4" or a lone "K" gives nothing, and neither
    // does 0. The last test keeps the shift from losing high bits: with G the largest number
    // allowed is 2^34 - 1 = 17179869183, since one more would need 65 bits.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() || value == 0 ||
        value > (~std::uint64_t{0} >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

// Width may still be 0 before CheckType has run, which itself calls this to learn the kind.
// --little-endian leaves no trace here: BigEndian is false with it and without it, and only
// askedOrder tells the two apart.
marvek::ValueType CommandLine::valueType() const
{
    marvek::ValueType type;
    type.Width = width;
    type.Signed = isSigned;
    type.BigEndian = bigEndian;
    type.Number = isFloat ? marvek::ValueType::Kind::Float
                          : isBcd ? marvek::ValueType::Kind::Bcd : marvek::ValueType::Kind::Integer;
    return type;
}

int CommandLine::alignOf(const marvek::ValueType& type) const
{
    if (!alignNatural) {
        return align;
    }
    // Widths of 2, 4 and 8 align to themselves. A 3-byte type gets 1, as a 1-byte type does, so it
    // is looked for at every offset.
    return type.Width == 2 || type.Width == 4 || type.Width == 8 ? type.Width : 1;
}

marvek::ByteOrderChoice::Asked CommandLine::askedOrder() const
{
    using Asked = marvek::ByteOrderChoice::Asked;
    // CheckType has refused both options together, so the order of the two tests does not matter.
    // Nothing is kept as an answer of its own, so that a state's layout can still decide.
    return bigEndian ? Asked::HighFirst : littleEndian ? Asked::LowFirst : Asked::Nothing;
}

namespace {

// The options CLI11 reads, each beside its row.
using Declared = std::vector<std::pair<const Option*, CLI::Option*>>;

// A long option written with one dash would read as short options with
// a value ("-width" as -w idth): name it as the typo it is.
std::optional<int> RefuseOneDashLong(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // What follows "--" is a file name even when it starts with a dash.
        if (arg == "--") {
            break;
        }
        // "-width=2" is looked up as "width", the five letters between the dash and the equals
        // sign. Without one, the count is still larger than any word and takes the rest. "-w2"
        // finds no option named w2 and goes on to CLI11 as a short option with its value.
        if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
            // Named takes a name of two letters or more only as a long one.
            if (const Option* option = Named(arg.substr(1, arg.find('=') - 1))) {
                return UsageError("unknown option " + arg + "; did you mean " + option->longName + "?");
            }
        }
    }
    return std::nullopt;
}

Declared DeclareOptions(CLI::App& app)
{
    Declared declared;
    for (const Option& option : Options()) {
        // CLI11 takes both names in one text, "-w,--width".
        const std::string names = (option.shortName ? std::string(option.shortName) + "," : "") + option.longName;
        CLI::Option* added = nullptr;
        // --help and --version end the parse at once; --threads is an
        // option of the group like any other.
        if (option.group == Group::Other && option.apply == nullptr) {
            const bool help = std::string(option.longName) == "--help";
            added = app.add_flag_callback(names, [help] {
                if (help) {
                    throw HelpAsked{};
                }
                throw VersionAsked{};
            });
            // CLI11 would otherwise run the callback only after reading the whole line. This runs
            // it as soon as the option is met.
            added->trigger_on_parse();
        } else if (option.values == 0) {
            added = app.add_flag(names);
        } else {
            added = app.add_option(names)->expected(option.values);
        }
        // TakeAll keeps the values of a repeated option in order, so that ApplyValues can pick the
        // last ones; by default CLI11 refuses repeats. Disabling the override makes
        // "--signed=false" an error instead of a way to switch a flag off.
        added->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->disable_flag_override();
        // The second pointer belongs to the app, so the pairs can be used only while the app
        // passed in lives.
        declared.emplace_back(&option, added);
    }
    return declared;
}

std::optional<int> RunParser(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
    } catch (const HelpAsked&) {
        PrintHelp();
        return ExitMatches;
    } catch (const VersionAsked&) {
        std::printf("marvek-scan %s\n", AppInfo::Version);
        return ExitMatches;
    } catch (const CLI::ArgumentMismatch& error) {
        // "--width: 1 required TEXT missing" or "width was given a
        // disallowed flag override": the option comes first.
        const std::string what = error.what();
        // Cuts the text at the first colon or space, giving "--width" or "width"; Named accepts
        // either. If the wording yields no known option, CLI11's own message is printed as it
        // stands.
        const Option* option = Named(what.substr(0, what.find_first_of(": ")));
        if (option == nullptr) {
            return UsageError(what);
        }
        // An option without values gets here only when one was written to it, as in "--signed=1".
        // Such rows have a null `needs`, so this return must come before the line that appends it.
        if (option->values == 0) {
            return UsageError(std::string(option->longName) + " takes no value");
        }
        return UsageError(std::string(option->longName) + " needs " + option->needs);
    } catch (const CLI::ParseError& error) {
        // ArgumentMismatch is a ParseError too, so this general handler has to stay below the one
        // for it.
        return UsageError(error.what());
    }
    return std::nullopt;
}

// The parser keeps the "--" that ends the options among the words it
// did not know.
std::optional<int> RefuseUnknownWords(const CLI::App& app)
{
    bool ended = false;
    for (const std::string& extra : app.remaining()) {
        // Only the first "--" is let pass; a second one goes to the next test and is reported. A
        // lone "-" is too short for that test, since it names standard output.
        if (extra == "--" && !ended) {
            ended = true;
        } else if (extra.size() >= 2 && extra[0] == '-') {
            return UnknownOption(extra);
        }
    }
    return std::nullopt;
}

// The task or the one method asked for, into the line; `taskOption` is the
// task's option, or null for a scan.
std::optional<int> ReadTask(CommandLine& line, const Declared& declared, const Option*& taskOption)
{
    int methods = 0;
    const Option* methodOption = nullptr;
    for (const auto& [option, parsed] : declared) {
        if (parsed->count() == 0) {
            continue;
        }
        if (option->method || option->apply == ReadSteps) {
            // count() counts values, not uses. "--exact 5 7" counts 2 and, divided by its two
            // values, makes one use; a flag has 0 values, so the divisor is raised to 1. Giving
            // the same method twice thus makes 2 and is refused below.
            methods += static_cast<int>(parsed->count()) / std::max(option->values, 1);
            // Stays empty for --steps, whose row has no method. Later checks therefore test the
            // optional before they read it.
            line.method = option->method;
            methodOption = option;
        }
        if (option->task) {
            // The loop meets each row once, so giving one task option twice is no conflict; only
            // two different ones are.
            if (taskOption != nullptr) {
                return UsageError(std::string("give one of --where, --patch and --cheat, not ") +
                                  taskOption->longName + " and " + option->longName);
            }
            taskOption = option;
            line.task = *option->task;
        }
    }
    if (taskOption != nullptr && methodOption != nullptr) {
        return UsageError(std::string(taskOption->longName) + " does not go with " + methodOption->longName);
    }
    // A scan has no option of its own: it is what remains when no task option was given, and then
    // one method or --steps must say what to look for.
    if (taskOption == nullptr && methods != 1) {
        return UsageError("give exactly one of " + MethodList());
    }
    return std::nullopt;
}

// Each option goes with the tasks of its row.
std::optional<int> RefuseStrayOptions(const Declared& declared, Task task)
{
    for (const auto& [option, parsed] : declared) {
        if (parsed->count() > 0 && (option->uses & Bit(task)) == 0) {
            std::string with;
            // Collects the task options that the stray one would go with. For --width beside
            // --where this gives "--patch and --cheat", and the step below makes it "a method and
            // --patch and --cheat".
            for (const auto& [other, unused] : declared) {
                if (other->task && (option->uses & Bit(*other->task)) != 0) {
                    with += std::string(with.empty() ? "" : " and ") + other->longName;
                }
            }
            if ((option->uses & ForScan) != 0) {
                with = "a method" + std::string(with.empty() ? "" : " and ") + with;
            }
            return UsageError(std::string(option->longName) + " goes only with " + with);
        }
    }
    return std::nullopt;
}

// The options' values into the line; the last of an option given more than
// once counts.
std::optional<int> ApplyValues(CommandLine& line, const Declared& declared)
{
    // Runs in the order of the table, not of the command line. An apply function therefore cannot
    // count on another option's value being there, and rules that join options wait until after
    // the loop.
    for (const auto& [option, parsed] : declared) {
        if (option->apply == nullptr || parsed->count() == 0) {
            continue;
        }
        const std::vector<std::string>& results = parsed->results();
        const auto take = static_cast<std::size_t>(option->values);
        // "--exact=V1" gives one value of the two.
        if (results.size() < take) {
            return UsageError(std::string(option->longName) + " needs " + option->needs);
        }
        // Takes the values of the last use: "--width 2 --width 4" leaves {"2", "4"} and passes on
        // "4". For a flag take is 0, so the list is empty, and its apply function does not look at
        // it.
        const Values last(results.end() - static_cast<std::ptrdiff_t>(std::min(take, results.size())), results.end());
        if (auto refusal = option->apply(line, last)) {
            return Fail(*refusal);
        }
    }
    // Must run before CheckType, which fills in a default width. After that, --any-type would look
    // as if --width had been given with it.
    if (auto refusal = CheckTypes(line)) {
        return Fail(*refusal);
    }
    if (auto refusal = CheckType(line)) {
        return Fail(*refusal);
    }
    return std::nullopt;
}

// The files the task takes.
std::optional<int> CheckFiles(const CommandLine& line, const Option* taskOption)
{
    const std::vector<std::string>& files = line.files;
    switch (line.task) {
    case Task::Scan: break;
    case Task::Where:
        if (files.size() != 1) {
            return UsageError("--where takes one STATE: --where OFFSET[,OFFSET...] STATE");
        }
        return std::nullopt;
    case Task::Patch:
    case Task::Cheat:
        // taskOption is not null here, because ReadTask sets it together with the task.
        if (files.size() != 2) {
            return UsageError(std::string(taskOption->longName) + " takes STATE and OUT, the file to write");
        }
        if (line.task == Task::Cheat && line.cheatFormat.empty()) {
            return UsageError("--cheat needs --format mgba, retroarch, fceux, retroarch-memory or retroarch-desmume");
        }
        return std::nullopt;
    }
    // A scan needs two states at least and the report, which is the last of the files.
    if (files.size() < 3) {
        return UsageError("give FILE1, FILE2 and REPORT");
    }
    // One step lies between two neighbouring states, and the report is one more file. Three states
    // and a report are 4 files and need 2 steps, 2 + 2 = 4.
    if (!line.steps.empty() && line.steps.size() + 2 != files.size()) {
        const std::size_t states = files.size() - 1;
        return Fail("--steps gives " + std::to_string(line.steps.size()) + (line.steps.size() == 1 ? " step" : " steps") +
                    " for " + std::to_string(states) + " states: one a pair of states in order, " +
                    std::to_string(states - 1) + " in all");
    }
    if (!line.steps.empty() && line.compareWithFirst) {
        return Fail("--compare-with first does not go with --steps: each step compares a state with the one before it");
    }
    // False for --steps, whose method is empty: an empty optional equals no value. So the method
    // is read below only when there is one.
    const bool twoFilesOnly =
        line.method == marvek::SearchMethod::Zero || line.method == marvek::SearchMethod::Exact;
    if (twoFilesOnly && files.size() != 3) {
        return UsageError(std::string(marvek::NamesOf(*line.method).Option) +
                          " compares two files, not " + std::to_string(files.size() - 1));
    }
    return std::nullopt;
}

} // namespace

// An empty result means that the line is complete and the task may run. Any other result is the
// exit status to end with, its message already printed, and the members may then be filled only in
// part.
std::optional<int> CommandLine::parse(int argc, char** argv)
{
    // Has to come before CLI11 sees the words, since it would read such an option as -w with a
    // value and report nothing odd.
    if (auto stop = RefuseOneDashLong(argc, argv)) {
        return stop;
    }
    CLI::App app("marvek-scan");
    // Called without a name, this removes CLI11's own help option, whose names would clash with
    // the --help of the table.
    app.set_help_flag();
    // Words the parser does not know are kept for RefuseUnknownWords, which can suggest a
    // spelling, instead of ending the parse with CLI11's own message.
    app.allow_extras();
    const Declared declared = DeclareOptions(app);
    std::vector<std::string> positionals;
    app.add_option("files", positionals);
    if (auto stop = RunParser(app, argc, argv)) {
        return stop;
    }
    if (auto stop = RefuseUnknownWords(app)) {
        return stop;
    }
    const Option* taskOption = nullptr;
    if (auto stop = ReadTask(*this, declared, taskOption)) {
        return stop;
    }
    if (auto stop = RefuseStrayOptions(declared, task)) {
        return stop;
    }
    if (auto stop = ApplyValues(*this, declared)) {
        return stop;
    }
    // The parser fills the local list through a reference, so it is moved out only once parsing is
    // over. CheckFiles reads the files from the line, which is why it comes last.
    files = std::move(positionals);
    return CheckFiles(*this, taskOption);
}
