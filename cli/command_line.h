#pragma once

#include "decode/decode_options.h"
#include "layout/byte_order_choice.h"
#include "scan/search_method.h"
#include "scan/step_table.h"
#include "text/value_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What marvek-scan was asked to do, as parsed from its arguments. The values
// that depend on the value type (--zero, --exact, --increased-by,
// --decreased-by, --changed-by-at-least, --values, --below, --above,
// --between) stay texts here; ValueReader reads them.
struct CommandLine {
    // What marvek-scan does: a scan of two or more files with a method, or a
    // task on one state: --where, --patch or --cheat.
    enum class Task { Scan, Where, Patch, Cheat };
    Task task = Task::Scan;

    int width = 0;                                   // bytes; unless given, 1, or 4 for --float
    std::optional<marvek::SearchMethod> method;
    int zeroFile = 1;
    std::string zeroText;
    std::string exact[2];
    std::string amountText;                          // N of --increased-by / --decreased-by / --changed-by-at-least
    std::string valuesText;                          // the list of --values
    std::string boundText;                           // V of --below / --above, LOW:HIGH of --between
    // One word of --steps: its row and the N after it, as typed.
    struct StepWord {
        const marvek::StepRow* row = nullptr;
        std::string amount;
        std::string text;                            // "down-by:3"
    };
    std::vector<StepWord> steps;                     // --steps, one a pair of states; empty without it
    bool isSigned = false;
    bool bigEndian = false;
    bool littleEndian = false;                       // low byte first, whatever the layout's order
    bool isFloat = false;
    bool isBcd = false;
    std::string toleranceText;                       // T of --tolerance, or empty
    bool compareWithFirst = false;                   // --compare-with first
    int align = 1;
    bool alignNatural = false;                       // --align natural: each type at its width, 3 and 1 anywhere
    bool anyType = false;                            // --any-type
    std::string typesText;                           // the LIST of --types, or empty
    // The types of a scan over several at once, in the order of
    // ValueType::Every(); empty for a scan of one type.
    std::vector<marvek::ValueType> types;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    std::string rangeText;                           // START:END as given
    std::string within;                              // EARLIER, or empty
    bool raw = false;                                // compare the files as they are, packed or not
    std::string member;                              // the zip member to compare
    std::uint64_t decodedLimit = marvek::DefaultDecodeLimit;  // decoded bytes per file at most
    bool force = false;                              // REPORT may replace a file that is not a report
    int threads = 0;                                 // 0: one a core
    std::string regionText;                          // the NAME[,NAME...] of --region, or empty
    std::vector<std::uint64_t> whereOffsets;         // the offsets of --where
    std::string editsText;                           // the OFFSET=VALUE[,...] of --patch or --cheat
    bool anywhere = false;                           // --patch may write outside the layout's regions
    std::string cheatFormat;                         // --format
    std::string cheatName;                           // --name, or empty
    // The inputs, then REPORT; for --where the state; for --patch and
    // --cheat the state, then OUT.
    std::vector<std::string> files;

    // Parses the arguments; returns an exit status when the program must
    // stop (after --help, --version, or an error it has printed).
    std::optional<int> parse(int argc, char** argv);
    // The value type the options ask for; its byte order is high byte first
    // only with --big-endian (see askedOrder).
    marvek::ValueType valueType() const;
    // The byte order the options ask for: with neither --big-endian nor
    // --little-endian, the layout of the state decides.
    marvek::ByteOrderChoice::Asked askedOrder() const;
    // The alignment of `type`'s windows: --align N, or by --align natural.
    int alignOf(const marvek::ValueType& type) const;
};

// Exit status of marvek-scan.
inline constexpr int ExitMatches = 0;
inline constexpr int ExitNoMatch = 1;
inline constexpr int ExitError = 2;

// Prints "marvek-scan: TEXT" on standard error and returns ExitError.
int Fail(const std::string& text);
// The same for a command line that does not parse, followed by the line
// that points to --help.
int UsageError(const std::string& text);

// A count of bytes, with K, M or G for powers of 1024; at least 1.
std::optional<std::uint64_t> ParseSize(const std::string& text);
