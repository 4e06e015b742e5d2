#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What marvek-scan was asked to do, as parsed from its arguments.
struct CommandLine {
    int width = 1;
    int method = 0;
    int zeroFile = 1;
    std::string zeroText;
    std::string exact[2];
    std::int64_t amount = 1;                         // N of --increased-by / --decreased-by
    std::string amountText;
    std::string valuesText;                          // the list of --values
    bool isSigned = false;
    bool bigEndian = false;
    int align = 1;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    std::string within;                              // EARLIER, or empty
    bool raw = false;                                // compare the files as they are, packed or not
    std::string member;                              // the zip member to compare
    std::uint64_t decodedLimit = 4294967296ull;      // decoded bytes per file at most
    int threads = 0;                                 // 0: one a core
    std::vector<std::string> files;                  // the inputs, then REPORT

    // Parses the arguments; returns an exit status when the program must
    // stop (after --help, --version, or an error it has printed).
    std::optional<int> parse(int argc, char** argv);
};

// Exit status of marvek-scan.
inline constexpr int ExitMatches = 0;
inline constexpr int ExitNoMatch = 1;
inline constexpr int ExitError = 2;

// Prints "marvek-scan: TEXT" on standard error and returns ExitError.
int Fail(const std::string& text);

// A whole number in decimal or, after 0x, in hex, with an optional minus
// sign; nothing when the text is anything else or out of range.
std::optional<std::int64_t> ParseWhole(const std::string& text);

// A count of bytes, with K, M or G for powers of 1024; at least 1.
std::optional<std::uint64_t> ParseSize(const std::string& text);
