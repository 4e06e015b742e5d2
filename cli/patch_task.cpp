#include "patch_task.h"

#include "layout/byte_order_choice.h"
#include "layout/layout_table.h"
#include "layout/state_container.h"
#include "output_writer.h"
#include "patch/state_patcher.h"
#include "value_reader.h"

#include <cstdio>
#include <optional>

namespace {

// Where the first of the patch's values lies outside the memory regions of
// the state's layout; empty when they all lie in them.
std::string OutsideRegions(const marvek::MemoryLayout& layout, const marvek::PatchList& patch)
{
    for (const marvek::PatchList::Write& write : patch.Writes()) {
        std::string where = layout.OutsideRegions(write.Offset, static_cast<std::uint64_t>(write.Width));
        if (!where.empty()) {
            return where;
        }
    }
    return {};
}

} // namespace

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
    marvek::PatchList patch(line.valueType());
    if (!patch.Parse(*edits)) {
        return Fail("--patch: " + patch.Error());
    }
    marvek::InputFile state;
    if (!state.Open(path, false)) {
        return Fail("cannot open STATE \"" + path + "\": " + state.Error());
    }
    // Taken before the state is read: a change from here on is seen.
    const OutputWriter::Watch watch = OutputWriter::Watching(state, path);
    const OutputWriter out("--patch", outPath, line.force, false);
    if (auto refusal = out.Refusal(state)) {
        return Fail(*refusal);
    }
    const marvek::DecodeOptions options{line.decodedLimit, line.member, nullptr};
    // The layout is found on what the patcher decodes, before it patches:
    // the state is decoded once. Its console's byte order is the values'
    // unless the options say one.
    std::string outside;
    std::optional<marvek::ByteOrderChoice> order;
    const auto checkRegions = [&](marvek::InputFile& content, std::uint64_t size,
                                  std::optional<marvek::ContainerKind> innermost) {
        const auto layout = marvek::LayoutTable::Find(content, size, marvek::ContainerOf(innermost));
        order.emplace(layout ? &*layout : nullptr, line.askedOrder());
        patch.SetBigEndian(order->BigEndian());
        outside = layout ? OutsideRegions(*layout, patch) : std::string();
        return outside.empty() || line.anywhere ? std::nullopt
                                                : std::optional(marvek::PatchOutcome::Failed(outside));
    };
    const marvek::PatchOutcome patched = marvek::StatePatcher::Patch(state.Descriptor(), patch, options, checkRegions);
    if (!outside.empty() && !line.anywhere) {
        return Fail("cannot patch \"" + path + "\": " + outside +
                    "; the emulator may refuse a copy patched there, so nothing was written (--anywhere writes it)");
    }
    // A state that changed while it was read may fail to decode: the change
    // is what happened.
    if (patched.GetKind() != marvek::PatchOutcome::Kind::Patched) {
        if (auto changed = watch.Changed(state, path)) {
            return Fail(*changed);
        }
    }
    switch (patched.GetKind()) {
    case marvek::PatchOutcome::Kind::Patched: break;
    case marvek::PatchOutcome::Kind::ChooseMember:
        return Fail("cannot patch \"" + path + "\": " + patched.ChoiceReason() + "; choose one with --member NAME");
    case marvek::PatchOutcome::Kind::Failed: return Fail("cannot patch \"" + path + "\": " + patched.Reason());
    }
    if (auto failure = out.Put(
            state, path, watch, [&patched](int fd, std::string& error) { return patched.WriteTo(fd, error); },
            [&patched](int fd, std::string& error) { return patched.MatchesFile(fd, error); })) {
        return Fail(*failure);
    }
    if (order && order->ByLayout()) {
        std::fprintf(stderr, "marvek-scan: note: \"%s\" %s (--little-endian writes them low byte first)\n",
                     path.c_str(), order->Note("written").c_str());
    }
    const std::size_t count = patch.Writes().size();
    const std::string packed = patched.Description().empty() ? "" : ", packed as " + patched.Description();
    const std::string warning = outside.empty() ? "" : "; " + outside + ", so the emulator may refuse the copy";
    std::fprintf(stderr, "marvek-scan: \"%s\" written: a copy of \"%s\" with %zu %s%s%s\n", outPath.c_str(),
                 path.c_str(), count, count == 1 ? "value patched" : "values patched", packed.c_str(),
                 warning.c_str());
    return ExitMatches;
}
