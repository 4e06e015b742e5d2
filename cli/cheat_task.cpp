#include "cheat_task.h"

#include "cheat/cheat_format.h"
#include "cheat/cheat_maker.h"
#include "io/posix_io.h"
#include "layout/laid_out_state.h"
#include "output_writer.h"
#include "value_reader.h"

#include <cerrno>
#include <cstdio>

int CheatTask::Run(const CommandLine& line)
{
    const std::string& path = line.files[0];
    const std::string& outPath = line.files[1];
    marvek::LaidOutState state;
    state.SetMemberHint("choose one with --member NAME");
    if (!state.Open(path, {line.decodedLimit, line.member, nullptr})) {
        return Fail("the state \"" + path + "\" " + state.Error());
    }
    const OutputWriter out("--cheat", outPath, line.force, true);
    if (auto refusal = out.Refusal(state.StateFile())) {
        return Fail(*refusal);
    }
    // Floats and BCD go in as the unsigned integers of their bits.
    std::string refusal;
    const auto edits = ValueReader(line.valueType()).Edits("--cheat", line.editsText, refusal);
    if (!edits) {
        return Fail(refusal);
    }
    const marvek::CheatOutcome cheat = marvek::CheatMaker::Make(state.Layout() ? &*state.Layout() : nullptr, *edits,
                                                                line.width, line.isSigned, line.cheatFormat,
                                                                line.cheatName);
    if (!cheat.Ok()) {
        return Fail("no cheat for \"" + path + "\": " + cheat.Error);
    }
    const std::string& text = cheat.Text;
    const auto write = [&text](int fd, std::string& error) {
        if (!marvek::WriteAll(fd, text.data(), text.size())) {
            error = marvek::SystemReason(errno);
            return false;
        }
        return true;
    };
    const auto check = [&text](int fd, std::string& error) {
        std::string back(text.size() + 1, '\0');
        const std::int64_t got = marvek::ReadFullAt(fd, 0, back.data(), back.size());
        if (got < 0) {
            error = "it cannot be read back: " + marvek::SystemReason(errno);
            return false;
        }
        back.resize(static_cast<std::size_t>(got));
        if (back != text) {
            error = "what was read back differs from the cheat";
            return false;
        }
        return true;
    };
    if (auto failure = out.Put(state.StateFile(), path, write, check)) {
        return Fail(*failure);
    }
    if (!out.IsStandardOutput()) {
        const std::string format(marvek::CheatFormatName(*marvek::CheatFormatNamed(line.cheatFormat)));
        std::fprintf(stderr, "marvek-scan: \"%s\" written: the %s cheat file for \"%s\"\n", outPath.c_str(),
                     format.c_str(), path.c_str());
    }
    return ExitMatches;
}
