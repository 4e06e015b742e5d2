#include "command_line.h"

#include "app_info.h"
#include "comparer.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* Usage =
    "Usage: marvek-scan [--width N] [--signed] [--big-endian] [--align N] [--range START:END]\n"
    "                   [--within EARLIER] [--raw] [--member NAME] [--decoded-limit SIZE] [--threads N]\n"
    "                   METHOD FILE1 FILE2 [FILE3 ...] REPORT\n"
    "\n"
    "Compares the files at every byte offset and writes each match to REPORT.\n"
    "\n"
    "Methods, exactly one:\n"
    "  --zero VALUE       matches where the zero file holds VALUE and the other file does not (2 files)\n"
    "  --zero-file 1|2    the file tested against the zero value (default 1)\n"
    "  --exact V1 V2      matches where FILE1 holds V1 and FILE2 holds V2 (2 files)\n"
    "  --difference       matches where every file's value differs from the one before it\n"
    "  --unchanged        matches where every file's value equals the one before it\n"
    "  --increased        matches where every file's value is greater than the one before it\n"
    "  --decreased        matches where every file's value is smaller than the one before it\n"
    "  --increased-by N   matches where every file's value is N more than the one before it\n"
    "  --decreased-by N   matches where every file's value is N less than the one before it\n"
    "  --values LIST      matches where file k holds the k-th value of LIST, V1,V2,...; * stands for any\n"
    "\n"
    "Values and offsets:\n"
    "  --width N          value width in bytes, 1 to 4 (default 1)\n"
    "  --signed           values are two's complement, printed with a minus sign when negative\n"
    "  --big-endian       the most significant byte comes first\n"
    "  --align N          only offsets that are multiples of N: 1, 2, 4 or 8\n"
    "  --range START:END  only offsets from START up to, not including, END\n"
    "  --within EARLIER   only the offsets listed in EARLIER, an earlier report (may be REPORT itself)\n"
    "\n"
    "Packed save states (gzip, zstd, xz, bzip2, LZ4, zip, RZIP, RASTATE, DUCC, PNG) are decoded first:\n"
    "  --raw              compare the files as they are, without decoding\n"
    "  --member NAME      the member of zip archives with several to compare\n"
    "  --decoded-limit SIZE  decoded bytes per file at most, K, M or G for 1024s (default 4G)\n"
    "\n"
    "  --threads N        threads that compare a long scan, 1 to 8; 1 compares on one thread\n"
    "                     (default: one a core, at most 8)\n"
    "\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Offsets and the N of the options above may be given in decimal or in hex with 0x.\n"
    "Exit status: 0 when matches were written, 1 when there was no match, 2 on an error.\n";

const char* const MethodList =
    "--zero, --exact, --difference, --unchanged, --increased, --decreased, --increased-by, --decreased-by and --values";

} // namespace

int Fail(const std::string& text)
{
    std::fprintf(stderr, "marvek-scan: %s\n", text.c_str());
    return ExitError;
}

std::optional<std::int64_t> ParseWhole(const std::string& text)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        magnitude > (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1)) {
        return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> ParseSize(const std::string& text)
{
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
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() || value == 0 ||
        value > (~std::uint64_t{0} >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

std::optional<int> CommandLine::parse(int argc, char** argv)
{
    bool onlyFiles = false;
    int methods = 0;
    // Whether a method for many files or a value option was given: with
    // neither, everything behaves as the two-file program always did.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto next = [&](const char* what) -> std::optional<std::string> {
            if (inlineValue) {
                return std::exchange(inlineValue, std::nullopt);
            }
            if (i + 1 >= argc) {
                Fail(std::string(arg) + " needs " + what);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        auto flag = [&](int setMethod) -> bool {
            if (inlineValue) {
                Fail(arg + " takes no value");
                return false;
            }
            if (setMethod != 0) {
                method = setMethod;
                ++methods;
            }
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return ExitMatches;
        }
        if (arg == "--version") {
            std::printf("Version %s\n", AppInfo::Version);
            return ExitMatches;
        }
        if (arg == "--width") {
            auto value = next("a width from 1 to 4");
            if (!value) {
                return ExitError;
            }
            if (value->size() != 1 || (*value)[0] < '1' || (*value)[0] > '4') {
                return Fail("the width must be 1, 2, 3 or 4, not \"" + *value + "\"");
            }
            width = (*value)[0] - '0';
        } else if (arg == "--zero") {
            auto value = next("a value");
            if (!value) {
                return ExitError;
            }
            zeroText = *value;
            method = marvek::MethodZero;
            ++methods;
        } else if (arg == "--zero-file") {
            auto value = next("1 or 2");
            if (!value) {
                return ExitError;
            }
            if (*value != "1" && *value != "2") {
                return Fail("the zero file must be 1 or 2, not \"" + *value + "\"");
            }
            zeroFile = (*value)[0] - '0';
        } else if (arg == "--exact") {
            if (inlineValue) {
                return Fail("--exact takes two values: --exact VALUE1 VALUE2");
            }
            if (i + 2 >= argc) {
                return Fail("--exact needs two values");
            }
            exact[0] = argv[++i];
            exact[1] = argv[++i];
            method = marvek::MethodExact;
            ++methods;
        } else if (arg == "--difference") {
            if (!flag(marvek::MethodDifference)) {
                return ExitError;
            }
        } else if (arg == "--unchanged" || arg == "--increased" || arg == "--decreased") {
            const int chosen = arg == "--unchanged"   ? marvek::MethodUnchanged
                               : arg == "--increased" ? marvek::MethodIncreased
                                                      : marvek::MethodDecreased;
            if (!flag(chosen)) {
                return ExitError;
            }
        } else if (arg == "--increased-by" || arg == "--decreased-by") {
            auto value = next("an amount N of 1 or more");
            if (!value) {
                return ExitError;
            }
            amountText = *value;
            method = arg == "--increased-by" ? marvek::MethodIncreasedBy : marvek::MethodDecreasedBy;
            ++methods;
        } else if (arg == "--values") {
            auto value = next("a list of values, one per file, separated by commas");
            if (!value) {
                return ExitError;
            }
            valuesText = *value;
            method = marvek::MethodValues;
            ++methods;
        } else if (arg == "--signed" || arg == "--big-endian") {
            if (!flag(0)) {
                return ExitError;
            }
            (arg == "--signed" ? isSigned : bigEndian) = true;
        } else if (arg == "--align") {
            auto value = next("1, 2, 4 or 8");
            if (!value) {
                return ExitError;
            }
            const auto n = ParseWhole(*value);
            if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8)) {
                return Fail("--align must be 1, 2, 4 or 8, not \"" + *value + "\"");
            }
            align = static_cast<int>(*n);
        } else if (arg == "--threads") {
            auto value = next("a count from 1 to 8");
            if (!value) {
                return ExitError;
            }
            const auto n = ParseWhole(*value);
            if (!n || *n < 1 || *n > 8) {
                return Fail("--threads must be a count from 1 to 8, not \"" + *value + "\"");
            }
            threads = static_cast<int>(*n);
        } else if (arg == "--range") {
            auto value = next("START:END");
            if (!value) {
                return ExitError;
            }
            const auto colon = value->find(':');
            const auto start = colon == std::string::npos ? std::nullopt : ParseWhole(value->substr(0, colon));
            const auto end = colon == std::string::npos ? std::nullopt : ParseWhole(value->substr(colon + 1));
            if (!start || !end || *start < 0) {
                return Fail("--range must be START:END with two offsets, not \"" + *value + "\"");
            }
            if (*end <= *start) {
                return Fail("--range " + *value + " is empty: END must be greater than START");
            }
            range = std::make_pair(*start, *end);
        } else if (arg == "--within") {
            auto value = next("an earlier report");
            if (!value) {
                return ExitError;
            }
            if (value->empty()) {
                return Fail("--within needs an earlier report");
            }
            within = *value;
        } else if (arg == "--raw") {
            if (!flag(0)) {
                return ExitError;
            }
            raw = true;
        } else if (arg == "--member") {
            auto value = next("the name of a zip member");
            if (!value) {
                return ExitError;
            }
            if (value->empty()) {
                return Fail("--member needs the name of a zip member");
            }
            member = *value;
        } else if (arg == "--decoded-limit") {
            auto value = next("a size");
            if (!value) {
                return ExitError;
            }
            const auto size = ParseSize(*value);
            if (!size) {
                return Fail("--decoded-limit must be a size of 1 or more bytes, with K, M or G for 1024s, not \"" +
                            *value + "\"");
            }
            decodedLimit = *size;
        } else {
            std::fprintf(stderr, "marvek-scan: unknown option %s\n%s", argv[i], Usage);
            return ExitError;
        }
    }
    if (methods != 1) {
        std::fprintf(stderr, "marvek-scan: give exactly one of %s\n%s", MethodList, Usage);
        return ExitError;
    }
    if (files.size() < 3) {
        std::fprintf(stderr, "marvek-scan: give FILE1, FILE2 and REPORT\n%s", Usage);
        return ExitError;
    }
    const bool twoFilesOnly = method == marvek::MethodZero || method == marvek::MethodExact;
    if (twoFilesOnly && files.size() != 3) {
        return Fail(std::string(method == marvek::MethodZero ? "--zero" : "--exact") + " compares two files, not " +
                    std::to_string(files.size() - 1));
    }
    return std::nullopt;
}
