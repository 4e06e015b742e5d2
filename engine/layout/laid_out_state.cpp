/*
 * Opens a state, decodes it and looks up its memory layout. Open decodes the whole content and
 * leaves the lookup to Finish; OpenForLayout tries to settle it from the first bytes of a stream
 * and falls back on Finish when they are not enough. A false return has its reason in Problem,
 * while a state without a layout still counts as opened.
 */
#include "layout/laid_out_state.h"

#include "layout/layout_table.h"
#include "layout/state_container.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace marvek {

bool LaidOutState::OpenFile(const std::string& path)
{
    // Results of an earlier open must not show through when the object is used again.
    Found.reset();
    Broken.clear();
    Problem.clear();
    if (!State.Open(path)) {
        Problem = "cannot be read: " + State.Error();
        return false;
    }
    return true;
}

bool LaidOutState::OpenForLayout(const std::string& path, const DecodeOptions& options, RangeChecksums* sums)
{
    if (!OpenFile(path)) {
        return false;
    }
    if (!State.DecodeOrStream(options, sums)) {
        Problem = "cannot be read: " + SystemReason(errno);
        return false;
    }
    if (State.GetKind() != OpenedState::Kind::Streamed) {
        return Finish(options, sums);
    }
    StreamedContent& stream = *State.Stream();
    const std::uint64_t length = State.Size();
    unsigned char head[LayoutFormat::HeadSize] = {};
    std::string error;
    // A content of 10 bytes is asked for 10, not the full 16.
    const std::int64_t got =
        stream.ReadAt(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, length)), error);
    // A failed read of the stream is not yet an error: Finish decodes the file whole and reports
    // what that gives.
    if (got < 0) {
        return Finish(options, sums);
    }
    const std::span<const unsigned char> first(head, static_cast<std::size_t>(got));
    const StateContainer container = ContainerOf(State.Innermost());
    // A format whose regions are read from the state itself (a Mednafen
    // state in its gzip file) has its layout found in the whole content.
    if (LayoutTable::HeadNeedsContent(first, length, container)) {
        return Finish(options, sums);
    }
    // Broken stays empty on this path, so NoLayoutReason gives the general reason.
    Found = LayoutTable::FindByHead(first, length, container);
    return true;
}

bool LaidOutState::Open(const std::string& path, const DecodeOptions& options, RangeChecksums* sums)
{
    if (!OpenFile(path)) {
        return false;
    }
    if (!State.Decode(options, sums)) {
        Problem = "cannot be read: " + SystemReason(errno);
        return false;
    }
    return Finish(options, sums);
}

bool LaidOutState::Finish(const DecodeOptions& options, RangeChecksums* sums)
{
    // A stream that cannot be read for the layout is decoded whole from the
    // same file, not opened again.
    if (State.GetKind() == OpenedState::Kind::Streamed) {
        // The second decode starts over, so sums from the first attempt must not be kept.
        if (sums != nullptr) {
            sums->Clear();
        }
        if (!State.Decode(options, sums)) {
            Problem = "cannot be read: " + SystemReason(errno);
            return false;
        }
    }
    // A decode that returned true can still have ended in one of these kinds, which leave no
    // content to search for a layout.
    switch (State.GetKind()) {
    case OpenedState::Kind::ChooseMember:
        Problem = "cannot be decoded: " + State.Outcome().ChoiceReason() + "; " + MemberHint;
        return false;
    case OpenedState::Kind::Failed: Problem = "cannot be decoded: " + State.Outcome().Reason(); return false;
    default: break;
    }
    Found = LayoutTable::Find(Content(), Size(), ContainerOf(State.Innermost()));
    if (!Found) {
        Broken = LayoutTable::BrokenReason(Content(), Size(), ContainerOf(State.Innermost()));
    }
    return true;
}

std::string LaidOutState::NoLayoutReason() const { return Broken.empty() ? LayoutTable::NoLayoutReason() : Broken; }

} // namespace marvek
