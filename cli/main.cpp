// marvek-scan: the comparison engine from the command line.

#include "app_info.h"
#include "comparer.h"
#include "terminal_progress.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* Usage =
    "Usage: marvek-scan [--width N] (--zero VALUE [--zero-file 1|2] | --exact VALUE1 VALUE2 | --difference)\n"
    "                   FILE1 FILE2 REPORT\n"
    "\n"
    "Compares FILE1 and FILE2 at every byte offset and writes each match to REPORT.\n"
    "\n"
    "  --width N          value width in bytes, 1 to 4 (default 1)\n"
    "  --zero VALUE       matches where the zero file holds VALUE and the other file does not\n"
    "  --zero-file 1|2    the file tested against the zero value (default 1)\n"
    "  --exact V1 V2      matches where FILE1 holds V1 and FILE2 holds V2\n"
    "  --difference       matches where the two files hold different values\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 when matches were written, 1 when there was no match, 2 on an error.\n";

constexpr int ExitMatches = 0;
constexpr int ExitNoMatch = 1;
constexpr int ExitError = 2;

int Fail(const std::string& text)
{
    std::fprintf(stderr, "marvek-scan: %s\n", text.c_str());
    return ExitError;
}

struct Options {
    int width = 1;
    int method = 0;
    int zeroFile = 1;
    std::string zeroText;
    std::string exact[2];
    std::vector<std::string> files;
};

// Parses the arguments; returns an exit status when the program must stop.
std::optional<int> Parse(int argc, char** argv, Options& options)
{
    bool onlyFiles = false;
    int methods = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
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
            options.width = (*value)[0] - '0';
        } else if (arg == "--zero") {
            auto value = next("a value");
            if (!value) {
                return ExitError;
            }
            options.zeroText = *value;
            options.method = marvek::MethodZero;
            ++methods;
        } else if (arg == "--zero-file") {
            auto value = next("1 or 2");
            if (!value) {
                return ExitError;
            }
            if (*value != "1" && *value != "2") {
                return Fail("the zero file must be 1 or 2, not \"" + *value + "\"");
            }
            options.zeroFile = (*value)[0] - '0';
        } else if (arg == "--exact") {
            if (inlineValue) {
                return Fail("--exact takes two values: --exact VALUE1 VALUE2");
            }
            if (i + 2 >= argc) {
                return Fail("--exact needs two values");
            }
            options.exact[0] = argv[++i];
            options.exact[1] = argv[++i];
            options.method = marvek::MethodExact;
            ++methods;
        } else if (arg == "--difference") {
            if (inlineValue) {
                return Fail("--difference takes no value");
            }
            options.method = marvek::MethodDifference;
            ++methods;
        } else {
            std::fprintf(stderr, "marvek-scan: unknown option %s\n%s", argv[i], Usage);
            return ExitError;
        }
    }
    if (methods != 1) {
        std::fprintf(stderr, "marvek-scan: give exactly one of --zero, --exact and --difference\n%s", Usage);
        return ExitError;
    }
    if (options.files.size() != 3) {
        std::fprintf(stderr, "marvek-scan: give FILE1, FILE2 and REPORT\n%s", Usage);
        return ExitError;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto status = Parse(argc, argv, options)) {
        return *status;
    }

    marvek::Comparer comparer;
    comparer.SetCreateMissingInputs(false);
    comparer.SetByteSize(options.width);
    comparer.SetSearchMethod(options.method);
    comparer.SetZeroFile(options.zeroFile);

    // The values go through the same entry rules as typed values.
    if (options.method == marvek::MethodZero) {
        const auto outcome = comparer.ApplyZeroText(options.zeroText);
        if (!outcome.Accepted) {
            return Fail(outcome.Warning.Text);
        }
    } else if (options.method == marvek::MethodExact) {
        for (int slot = 0; slot < 2; ++slot) {
            const auto outcome = comparer.ApplyExactText(slot, options.exact[slot]);
            if (!outcome.Accepted) {
                return Fail(outcome.Warning.Text);
            }
        }
    }

    for (int slot = 0; slot < 2; ++slot) {
        const std::string& name = options.files[static_cast<std::size_t>(slot)];
        if (!comparer.ChooseInputFile(slot, name)) {
            return Fail(std::string("cannot open File ") + char('1' + slot) + " \"" + name + "\": " +
                        comparer.InputError(slot));
        }
    }
    comparer.ChooseReportFile(options.files[2]);

    TerminalProgress terminal(stderr);
    struct SilentProgress : marvek::ProgressSink {
        void BeginProgress() override {}
        void Tick(std::int64_t) override {}
    } silent;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    const marvek::Message outcome =
        comparer.StartCompare(showProgress ? static_cast<marvek::ProgressSink&>(terminal) : silent);
    terminal.finish();

    if (outcome.IsError()) {
        return Fail(outcome.Text);
    }
    if (outcome.Type == marvek::Message::Kind::Warning) {
        std::fprintf(stderr, "marvek-scan: warning: %s\n", outcome.Text.c_str());
    }
    return comparer.LastMatchCount() > 0 ? ExitMatches : ExitNoMatch;
}
