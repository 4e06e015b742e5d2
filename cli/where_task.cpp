/*
 * Opens one state, finds its memory layout and prints where each asked offset lies. Results go to
 * standard output and notes to standard error, so the output can be piped. The file list must not
 * be empty.
 */
#include "where_task.h"

#include "layout/byte_order_choice.h"
#include "layout/laid_out_state.h"
#include "layout/layout_table.h"

#include <cstdio>

int WhereTask::Run(const CommandLine& line)
{
    const std::string& path = line.files.front();
    const std::string state = "the state \"" + path + "\"";
    marvek::LaidOutState laidOut;
    // Set before Open, whose error text may need the hint.
    laidOut.SetMemberHint("choose one with --member NAME");
    if (!laidOut.Open(path, {line.decodedLimit, line.member, nullptr})) {
        return Fail(state + " " + laidOut.Error());
    }
    if (!laidOut.Layout()) {
        std::fprintf(stderr, "marvek-scan: %s: %s\n", state.c_str(), laidOut.NoLayoutReason().c_str());
        return ExitNoMatch;
    }
    const marvek::MemoryLayout& layout = *laidOut.Layout();
    // All offsets are checked before the first is printed, so a refusal never follows partial
    // output.
    for (const std::uint64_t offset : line.whereOffsets) {
        if (layout.Locate(offset).Where == marvek::MemoryLocation::Kind::PastEnd) {
            return Fail(state + ": " + layout.WhereLine(offset));
        }
    }
    for (const std::uint64_t offset : line.whereOffsets) {
        std::printf("%s\n", layout.WhereLine(offset).c_str());
    }
    // The byte order of a console that is not read low byte first.
    const marvek::ByteOrderChoice order(&layout, marvek::ByteOrderChoice::Asked::Nothing);
    // The note appears only when the layout itself decided the order.
    if (order.ByLayout()) {
        std::fprintf(stderr, "marvek-scan: note: \"%s\" %s\n", path.c_str(), order.Note("stored").c_str());
    }
    return ExitMatches;
}
