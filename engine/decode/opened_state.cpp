/*
 * Opens a save state's file, reads its head once, and settles where reads of its content go: the
 * file itself, a decoded copy, or a running stream. Open or OpenSameAs comes first and resets
 * everything; then Decode, StartStream or DecodeOrStream sets TheKind, which Content() and Size()
 * go by. Checksums, where asked for, cover the packed file: Decode takes them while copying it,
 * DecodeOrStream before a stream starts.
 */
#include "decode/opened_state.h"

#include "decode/content_writer.h"
#include "decode/format_table.h"
#include "decode/state_decoder.h"
#include "io/posix_io.h"

#include <cerrno>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t CopyBlock = std::size_t{1} << 20;

// The packed file read once, block by block, into an unnamed file of its
// own (in memory while the budget has room) and into the checksums, so
// that the decoder reads the copy and the file is not read a second time.
// An invalid file when no copy can be made; errno is set when the file
// itself cannot be read.
ContentFile CopyAndRecord(const FileHead& head, RangeChecksums& sums, const DecodeOptions& options, bool& unreadable)
{
    DecodeOptions copyOptions = options;
    // The options' limit is meant for decoded content; the copy holds the packed bytes, so a
    // packed file above the limit must still fit. The other options stay in force.
    copyOptions.Limit = std::numeric_limits<std::uint64_t>::max();
    ContentWriter copy(copyOptions);
    unreadable = false;
    if (!copy.Start()) {
        return {};
    }
    // The head was read when the file was opened: the copy starts with it.
    sums.Add(0, head.Bytes.data(), head.Bytes.size());
    if (!copy.Append(head.Bytes.data(), head.Bytes.size())) {
        return {};
    }
    std::vector<unsigned char> block(CopyBlock);
    // Starts where the head ended: with a head of 4096 bytes the reads begin at 4096, then
    // 1052672. A head that holds the whole file makes the first read return 0, which ends the
    // loop.
    for (auto offset = static_cast<std::int64_t>(head.Bytes.size());; offset += static_cast<std::int64_t>(block.size())) {
        const std::int64_t got = ReadFullAt(head.Fd, offset, block.data(), block.size());
        if (got < 0) {
            // Sets an unreadable file apart from a copy that could not be written: Decode gives up
            // on the first and falls back to the file itself on the second.
            unreadable = true;
            return {};
        }
        sums.Add(offset, block.data(), static_cast<std::size_t>(got));
        if (!copy.Append(block.data(), static_cast<std::size_t>(got))) {
            return {};
        }
        // Only the end of the file gives a short block. If exactly 2 MiB follow the head, two full
        // blocks are copied and a third read of 0 bytes ends the loop.
        if (static_cast<std::size_t>(got) < block.size()) {
            break;
        }
    }
    DecodeOutcome copied = copy.Finish({});
    return copied.GetKind() == DecodeOutcome::Kind::Decoded ? std::move(copied.Content()) : ContentFile();
}

} // namespace

bool OpenedState::Open(const std::string& path, bool createMissing)
{
    *this = OpenedState();
    if (!TheFile.Open(path, createMissing)) {
        Problem = TheFile.Error();
        return false;
    }
    // Taken before ReadHead, so that the stamp is never newer than the bytes read from the file.
    OpenStamp = TheFile.CurrentStamp();
    const std::int64_t length = TheFile.Length();
    if (!OpenStamp || length < 0) {
        Problem = TheFile.Error();
        return false;
    }
    ReadHead(static_cast<std::uint64_t>(length));
    return true;
}

bool OpenedState::OpenSameAs(const InputFile& file)
{
    *this = OpenedState();
    // Folds three failures into -1: the given file is not open, it cannot be adopted, or its
    // length cannot be read. Only in the last is TheFile open, which is how the message below
    // picks between errno and TheFile's own error.
    const std::int64_t length = file.IsOpen() && TheFile.AdoptSameAs(file) ? FileLength(TheFile.Descriptor()) : -1;
    if (length < 0) {
        Problem = "cannot read the file: " + (TheFile.IsOpen() ? SystemReason(errno) : TheFile.Error());
        return false;
    }
    OpenStamp = TheFile.CurrentStamp();
    try {
        ReadHead(static_cast<std::uint64_t>(length));
    } catch (const std::bad_alloc&) {
        Problem = "there is not enough memory to decode the content";
        return false;
    }
    return true;
}

void OpenedState::ReadHead(std::uint64_t length)
{
    Head = FileHead::Read(TheFile.Descriptor(), length);
    // The format is looked up once a file.
    Outer = Head.Size > 0 ? FormatTable::Find(Head) : nullptr;
    // The text is only shown, so a failure to build it leaves it empty while Outer stays set and
    // the file can still be decoded.
    try {
        FormatText = Outer != nullptr ? Outer->Describe(Head) : std::string();
    } catch (const std::exception&) {
        FormatText.clear();
    }
}

bool OpenedState::AddSums(RangeChecksums* sums) const
{
    // No checksums wanted, or a file that is not packed, counts as success with nothing recorded.
    return sums == nullptr || !Packed() || sums->AddWholeFile(TheFile.Descriptor());
}

bool OpenedState::DecodeOrStream(const DecodeOptions& options, RangeChecksums* sums)
{
    if (Outer == nullptr || Outer->Stream == nullptr) {
        return Decode(options, sums);
    }
    // A stream reads the file while the scan runs: the checksums are
    // taken from the file first.
    if (!AddSums(sums)) {
        return false;
    }
    // The fallback gets no `sums`, as AddSums has recorded the file already.
    return StartStream(options) || Decode(options);
}

bool OpenedState::StartStream(const DecodeOptions& options)
{
    if (Outer == nullptr || Outer->Stream == nullptr) {
        return false;
    }
    Streamed = StateDecoder::Stream(Head, options);
    if (!Streamed) {
        return false;
    }
    TheKind = Kind::Streamed;
    // Replaces the outcome of an earlier decode, so that its content or reason does not linger
    // beside the stream.
    TheOutcome = DecodeOutcome::Raw();
    LayerList = {Streamed->Layer()};
    ReadAsText = Streamed->Layer().Description;
    return true;
}

bool OpenedState::Decode(const DecodeOptions& options, RangeChecksums* sums)
{
    // What an earlier call took off goes first. Content() returns DecodedInput whenever it is
    // open, so one left open would be served as the new content.
    Streamed.reset();
    DecodedInput.Close();
    LayerList.clear();
    ReadAsText.clear();
    ContentFile copy;
    if (sums != nullptr && Packed()) {
        bool unreadable = false;
        copy = CopyAndRecord(Head, *sums, options, unreadable);
        if (unreadable) {
            return false;
        }
        if (!copy.Valid()) {
            // The copy may have stopped midway with the head and some blocks recorded, so the
            // checksums start over from an empty state.
            sums->Clear();
            if (!AddSums(sums)) {
                return false;
            }
        }
    }
    // Only the descriptor is swapped: size and head bytes are the same in the copy. `copy` has to
    // live until the decoder returns, since `head` merely borrows its descriptor.
    FileHead head = Head;
    if (copy.Valid()) {
        head.Fd = copy.Get();
    }
    TheOutcome = StateDecoder::Decode(head, options);
    switch (TheOutcome.GetKind()) {
    case DecodeOutcome::Kind::Raw: TheKind = Kind::Raw; break;
    case DecodeOutcome::Kind::Decoded:
        TheKind = Kind::Decoded;
        LayerList = TheOutcome.Layers();
        ReadAsText = TheOutcome.Description();
        break;
    case DecodeOutcome::Kind::ChooseMember: TheKind = Kind::ChooseMember; break;
    case DecodeOutcome::Kind::Failed: TheKind = Kind::Failed; break;
    }
    return true;
}

InputFile& OpenedState::Content()
{
    // Adopts the decoded file on the first call and moves it out of TheOutcome, so
    // TakeContentFile() has nothing left to give afterwards. Later calls find DecodedInput open.
    if (TheKind == Kind::Decoded && !DecodedInput.IsOpen()) {
        DecodedInput.Adopt(std::move(TheOutcome.Content()));
    }
    return DecodedInput.IsOpen() ? DecodedInput : TheFile;
}

std::uint64_t OpenedState::Size() const
{
    switch (TheKind) {
    case Kind::Decoded: return TheOutcome.Size();
    // Once the stream has been taken through Stream(), its length is no longer known here and the
    // answer is 0.
    case Kind::Streamed: return Streamed ? static_cast<std::uint64_t>(Streamed->Length()) : 0;
    default: return Head.Size;
    }
}

std::optional<ContainerKind> OpenedState::Innermost() const
{
    // Layers are kept outermost first: for a zip member holding a RASTATE the last entry is the
    // RASTATE one.
    return LayerList.empty() ? std::nullopt : std::optional<ContainerKind>(LayerList.back().Kind);
}

} // namespace marvek
