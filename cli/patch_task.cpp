/*
 * Makes a patched copy of a state. The edits are parsed before the state is opened, and the output
 * path is tested before the patch is made, so a plain mistake is refused before the larger work.
 * The patched outcome then serves OutputWriter twice, to write the file and to check it.
 */
#include "patch_task.h"

#include "output_writer.h"
#include "patch/state_patcher.h"
#include "value_reader.h"

#include <cstdio>

int PatchTask::Run(const CommandLine& line)
{
    const std::string& path = line.files[0];
    const std::string& outPath = line.files[1];
    // Floats and BCD go in as the unsigned integers of their bits.
    std::string refusal;
    const auto edits = ValueReader(line.valueType()).Edits("--patch", line.editsText, refusal);
    if (!edits) {
        return Fail(refusal);
    }
    marvek::PatchList patch({line.width, line.isSigned, line.bigEndian});
    if (!patch.Parse(*edits)) {
        return Fail("--patch: " + patch.Error());
    }
    marvek::InputFile state;
    if (!state.Open(path, false)) {
        return Fail("cannot open STATE \"" + path + "\": " + state.Error());
    }
    // The last argument refuses standard output, because the copy must be read back before it is
    // put in place.
    const OutputWriter out("--patch", outPath, line.force, false);
    if (auto refusal = out.Refusal(state)) {
        return Fail(*refusal);
    }
    const marvek::PatchOutcome patched =
        marvek::StatePatcher::Patch(state.Descriptor(), patch, {line.decodedLimit, line.member, nullptr});
    switch (patched.GetKind()) {
    case marvek::PatchOutcome::Kind::Patched: break;
    case marvek::PatchOutcome::Kind::ChooseMember:
        return Fail("cannot patch \"" + path + "\": " + patched.ChoiceReason() + "; choose one with --member NAME");
    case marvek::PatchOutcome::Kind::Failed: return Fail("cannot patch \"" + path + "\": " + patched.Reason());
    }
    // Both functions refer to the same outcome, which outlives the call, so the file is checked
    // against the very data it was written from.
    if (auto failure = out.Put(
            state, path, [&patched](int fd, std::string& error) { return patched.WriteTo(fd, error); },
            [&patched](int fd, std::string& error) { return patched.MatchesFile(fd, error); })) {
        return Fail(*failure);
    }
    // An empty description leaves the packing out of the message.
    const std::size_t count = patch.Writes().size();
    const std::string packed = patched.Description().empty() ? "" : ", packed as " + patched.Description();
    std::fprintf(stderr, "marvek-scan: \"%s\" written: a copy of \"%s\" with %zu %s%s\n", outPath.c_str(),
                 path.c_str(), count, count == 1 ? "value patched" : "values patched", packed.c_str());
    return ExitMatches;
}
