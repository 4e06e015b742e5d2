/*
 * Makes a cheat file from a state in one straight run: open the state, check the output, read the
 * edits, build the cheat in memory, and only then write it. Each stage uses what the one before it
 * gave, and the first that fails ends the run through Fail, so Put is reached only with a complete
 * cheat. Notes go to standard error after the write succeeded.
 */
#include "cheat_task.h"

#include "cheat/cheat_format.h"
#include "cheat/cheat_maker.h"
#include "io/posix_io.h"
#include "layout/byte_order_choice.h"
#include "layout/laid_out_state.h"
#include "output_writer.h"
#include "value_reader.h"

#include <cerrno>
#include <cstdio>

int CheatTask::Run(const CommandLine& line)
{
    // CheckFiles lets --cheat through only with exactly two files, so both indexes exist.
    const std::string& path = line.files[0];
    const std::string& outPath = line.files[1];
    marvek::LaidOutState state;
    state.SetMemberHint("choose one with --member NAME");
    if (!state.Open(path, {line.decodedLimit, line.member, nullptr})) {
        return Fail("the state \"" + path + "\" " + state.Error());
    }
    const OutputWriter out("--cheat", outPath, line.force, true);
    const OutputWriter::Watch watch = OutputWriter::Watching(state.StateFile(), path);
    if (auto refusal = out.Refusal(state.StateFile())) {
        return Fail(*refusal);
    }
    // Floats and BCD go in as the unsigned integers of their bits.
    std::string refusal;
    std::vector<std::string> shown;
    const auto edits = ValueReader(line.valueType()).Edits("--cheat", line.editsText, refusal, &shown);
    if (!edits) {
        return Fail(refusal);
    }
    const marvek::CheatOutcome cheat = marvek::CheatMaker::Make(state.Layout() ? &*state.Layout() : nullptr, *edits,
                                                                line.valueType(), line.cheatFormat,
                                                                line.cheatName, shown);
    if (!cheat.Ok()) {
        return Fail("no cheat for \"" + path + "\": " + cheat.Error);
    }
    // Both functions hold the cheat by reference, which works because it lives until Run returns.
    if (auto failure = out.Put(
            state.StateFile(), path, watch, [&cheat](int fd, std::string& error) { return cheat.WriteTo(fd, error); },
            [&cheat](int fd, std::string& error) { return cheat.MatchesFile(fd, error); })) {
        return Fail(*failure);
    }
    // A cheat writes each value in its console's byte order.
    const marvek::ByteOrderChoice order(state.Layout() ? &*state.Layout() : nullptr,
                                        marvek::ByteOrderChoice::Asked::Nothing);
    // The rows of --big-endian and --little-endian do not serve --cheat, so no order can have been
    // asked for.
    if (order.ByLayout()) {
        std::fprintf(stderr, "marvek-scan: note: \"%s\" %s\n", path.c_str(), order.Note("written").c_str());
    }
    if (!out.IsStandardOutput()) {
        const std::string format(marvek::CheatFormatName(*marvek::CheatFormatNamed(line.cheatFormat)));
        std::fprintf(stderr, "marvek-scan: \"%s\" written: the %s cheat file for \"%s\"\n", outPath.c_str(),
                     format.c_str(), path.c_str());
    }
    return ExitMatches;
}
