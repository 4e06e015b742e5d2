// marvek-scan: the comparison engine from the command line.

#include "command_line.h"
#include "comparer.h"
#include "scan/listed_offsets.h"
#include "text/number_text.h"
#include "terminal_progress.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string TypeName(const marvek::ValueType& type)
{
    return std::string(type.Signed ? "a signed " : "an unsigned ") + std::to_string(type.Width) + "-byte value";
}

std::string RangeText(const marvek::ValueType& type, std::int64_t low)
{
    return "from " + std::to_string(low) + " to " + std::to_string(type.Max()) + " for " + TypeName(type);
}

// The values of --values, one per input file; `*` for any value.
std::optional<int> ReadWanted(const CommandLine& line, const marvek::ValueType& type, std::size_t inputs,
                              std::vector<std::optional<std::int64_t>>& wanted)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.valuesText.find(',', start);
        const std::string entry = line.valuesText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (entry == "*") {
            wanted.emplace_back();
        } else {
            const auto value = ParseWhole(entry);
            if (!value) {
                return Fail("--values: \"" + entry + "\" is not a number or *");
            }
            if (!type.Holds(*value)) {
                return Fail("--values: " + entry + " is out of range: a value must be " + RangeText(type, type.Min()));
            }
            wanted.push_back(*value);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (wanted.size() != inputs) {
        return Fail("--values lists " + std::to_string(wanted.size()) + " values for " + std::to_string(inputs) +
                    " files; give one per file");
    }
    return std::nullopt;
}

// The values of --zero and --exact: the entry rules, with the signed range
// in place of the byte level's limit when values are signed.
std::optional<int> ApplyEntries(const CommandLine& line, marvek::Comparer& comparer)
{
    const marvek::ValueType& type = comparer.Values();
    auto signedCheck = [&](const char* option, double value) -> std::optional<int> {
        if (type.Signed && !(value >= static_cast<double>(type.Min()) && value <= static_cast<double>(type.Max()))) {
            return Fail(std::string(option) + " must be " + RangeText(type, type.Min()));
        }
        return std::nullopt;
    };
    if (line.method == marvek::MethodZero) {
        if (auto status = signedCheck("--zero", static_cast<double>(marvek::RoundHalfEven(marvek::Comparer::ReadNumber(line.zeroText))))) {
            return status;
        }
        const auto outcome = comparer.ApplyZeroText(line.zeroText);
        if (!outcome.Accepted) {
            return Fail(outcome.Warning.Text);
        }
    } else if (line.method == marvek::MethodExact) {
        for (int slot = 0; slot < 2; ++slot) {
            if (auto status = signedCheck("--exact", marvek::Comparer::ReadNumber(line.exact[slot]))) {
                return status;
            }
            const auto outcome = comparer.ApplyExactText(slot, line.exact[slot]);
            if (!outcome.Accepted) {
                return Fail(outcome.Warning.Text);
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    if (auto status = line.parse(argc, argv)) {
        return *status;
    }
    const std::size_t inputs = line.files.size() - 1;
    const std::string& reportPath = line.files.back();

    marvek::Comparer comparer;
    comparer.SetCreateMissingInputs(false);
    comparer.SetInputCount(inputs);
    comparer.SetByteSize(line.width);
    comparer.SetValueType(line.isSigned, line.bigEndian);
    comparer.SetSearchMethod(line.method);
    comparer.SetZeroFile(line.zeroFile);
    comparer.SetAlign(line.align);
    comparer.SetThreads(line.threads);
    comparer.SetDecoding(!line.raw);
    comparer.SetDecodeLimit(line.decodedLimit);
    comparer.SetMember(line.member);
    comparer.SetDecodeHints("--raw compares the files as they are", "choose one with --member NAME");
    if (line.range) {
        comparer.SetRange(line.range->first, line.range->second);
    }
    const marvek::ValueType& type = comparer.Values();
    if (auto status = ApplyEntries(line, comparer)) {
        return *status;
    }
    if (line.method == marvek::MethodIncreasedBy || line.method == marvek::MethodDecreasedBy) {
        const char* option = line.method == marvek::MethodIncreasedBy ? "--increased-by" : "--decreased-by";
        const auto amount = ParseWhole(line.amountText);
        if (!amount || *amount < 1 || *amount > type.Max()) {
            return Fail(std::string(option) + " must be " + RangeText(type, 1) + ", not \"" + line.amountText + "\"");
        }
        comparer.SetStepAmount(*amount);
    }
    if (line.method == marvek::MethodValues) {
        std::vector<std::optional<std::int64_t>> wanted;
        if (auto status = ReadWanted(line, type, inputs, wanted)) {
            return *status;
        }
        comparer.SetWantedValues(std::move(wanted));
    }
    // The earlier report is read completely before the new one replaces it,
    // so that it may be the same file.
    if (!line.within.empty()) {
        marvek::ListedOffsets listed;
        if (auto failure = listed.Read(line.within)) {
            return Fail(failure->Text);
        }
        comparer.SetCandidates(listed.TakeOffsets());
    }

    for (std::size_t slot = 0; slot < inputs; ++slot) {
        const std::string& name = line.files[slot];
        if (!comparer.ChooseInputFile(static_cast<int>(slot), name)) {
            return Fail("cannot open File " + std::to_string(slot + 1) + " \"" + name + "\": " +
                        comparer.InputError(static_cast<int>(slot)));
        }
    }
    comparer.ChooseReportFile(reportPath);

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
    // What the files were read as closes the text when anything was decoded.
    const std::string readAs = comparer.ReadAsLine();
    std::string notice = outcome.Text;
    if (!readAs.empty() && notice.ends_with("\n" + readAs)) {
        notice.resize(notice.size() - readAs.size() - 1);
    }
    if (outcome.Type == marvek::Message::Kind::Warning) {
        // One line per warning.
        std::size_t start = 0;
        while (start <= notice.size()) {
            const std::size_t end = notice.find('\n', start);
            std::fprintf(stderr, "marvek-scan: warning: %s\n", notice.substr(start, end - start).c_str());
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    if (!readAs.empty()) {
        std::fprintf(stderr, "marvek-scan: %s\n", readAs.c_str());
    }
    if (comparer.LastMatchCount() == 0 && !line.within.empty()) {
        std::fprintf(stderr, "marvek-scan: no listed offset matched; \"%s\" was left as it was\n", reportPath.c_str());
    }
    return comparer.LastMatchCount() > 0 ? ExitMatches : ExitNoMatch;
}
