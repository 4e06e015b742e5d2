/*
 * Passes decoded bytes from a decoder thread to one reader at a time through a ring of four 1 MiB
 * blocks. The decoder asks Room for space, fills it and reports it with Commit, which raises
 * Produced; ReadAt waits for Produced, copies, and raises FirstHeld, which lets Room hand out the
 * oldest block again. Lock guards the counters and flags, while the block bytes are written and
 * copied outside it. The first reason put in Problem stays. Start must succeed before Finish is
 * called, since only Run sets Ended.
 */
#include "decode/streamed_content.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace marvek {

namespace {

constexpr std::size_t ScratchBytes = 4096;

} // namespace

StreamedContent::StreamedContent(std::uint64_t size, DecodedLayer layer) : Size(size), TakenOff(std::move(layer)) {}

StreamedContent::~StreamedContent()
{
    {
        // The flag is set under the lock so that a decoder about to sleep in Room cannot miss the
        // wake. The join comes before the members go away, as the thread uses the ring and the
        // scratch area until Run returns.
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Freed.notify_all();
    if (Thread.joinable()) {
        Thread.join();
    }
}

bool StreamedContent::Start(Decoder decoder)
{
    // The ring and the scratch area must be in place before the thread exists, because the decoder
    // may call Room at once.
    Ring = AlignedBuffer(Blocks * BlockBytes);
    if (Ring.Data() == nullptr) {
        return false;
    }
    try {
        Scratch.resize(ScratchBytes);
        Thread = std::thread([this, decoder = std::move(decoder)] { Run(decoder); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void StreamedContent::Run(const Decoder& decoder)
{
    std::optional<std::string> failure;
    // An exception leaving a thread's function would end the process, so it becomes a reason
    // instead. bad_alloc is caught first because it derives from std::exception.
    try {
        failure = decoder(*this);
    } catch (const std::bad_alloc&) {
        failure = "there is not enough memory to decode the content";
    } catch (const std::exception& error) {
        failure = std::string("the content cannot be decoded: ") + error.what();
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        // A reason noted by Commit outranks the decoder's own: after an excess Room returns null,
        // and the decoder may know only that it was stopped. The size is compared last, so a short
        // content is named only when nothing else went wrong.
        if (!Problem && failure) {
            Problem = std::move(failure);
        }
        if (!Problem && Stopping) {
            Problem = "the decoding was stopped";
        }
        if (!Problem && Produced != Size) {
            Problem = "the content holds " + std::to_string(Produced) + " bytes, not the " + std::to_string(Size) +
                      " announced";
        }
        Ended = true;
    }
    Arrived.notify_all();
}

unsigned char* StreamedContent::Room(std::size_t& size)
{
    std::unique_lock<std::mutex> guard(Lock);
    if (Stopping || Problem) {
        return nullptr;
    }
    // Having all of Size is not yet an excess: a decoder may still need room to work through its
    // stream's trailer. Only a Commit of one byte or more from here is a failure.
    if (Produced >= Size) {
        size = Scratch.size();
        return Scratch.data();
    }
    const std::uint64_t index = Produced / BlockBytes;
    // With FirstHeld at 0, blocks 0 to 3 may be written; block 4 shares block 0's place in the
    // ring and waits until that is freed. Draining lifts the limit and lets unread blocks be
    // overwritten.
    Freed.wait(guard, [&] { return Stopping || Draining || index < FirstHeld + Blocks; });
    if (Stopping) {
        return nullptr;
    }
    const std::size_t inBlock = static_cast<std::size_t>(Produced % BlockBytes);
    size = static_cast<std::size_t>(std::min<std::uint64_t>(BlockBytes - inBlock, Size - Produced));
    return Block(index) + inBlock;
}

void StreamedContent::Commit(std::size_t count)
{
    // Without this, an empty commit past the announced size would be noted as an excess.
    if (count == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Produced >= Size) {
            if (!Problem) {
                Problem = "the content holds more than the " + std::to_string(Size) + " bytes announced";
            }
        } else {
            Produced += count;
        }
        // The reader is woken once the bytes it waits for are all there,
        // not at every piece: a wake costs the decoder a system call.
        if (Produced < Wanted) {
            return;
        }
        Wanted = NobodyWaits;
    }
    Arrived.notify_all();
}

bool StreamedContent::Put(const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        std::size_t room = 0;
        unsigned char* at = Room(room);
        if (at == nullptr) {
            return false;
        }
        const std::size_t piece = std::min(room, size);
        std::memcpy(at, data, piece);
        Commit(piece);
        data += piece;
        size -= piece;
    }
    return true;
}

std::int64_t StreamedContent::ReadAt(std::int64_t offset, unsigned char* data, std::size_t size, std::string& error)
{
    // A negative offset reads from 0, and the range is cut at Size, so a read at or past the end
    // returns 0.
    const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
    const std::uint64_t end = std::min<std::uint64_t>(from + size, std::max(from, Size));
    std::uint64_t at = from;
    std::unique_lock<std::mutex> guard(Lock);
    if (from / BlockBytes < FirstHeld && from < Size) {
        error = "the decoded content was read out of order";
        return -1;
    }
    // Every block before this read's first is done with.
    if (from / BlockBytes > FirstHeld) {
        FirstHeld = std::min<std::uint64_t>(from / BlockBytes, (Size + BlockBytes - 1) / BlockBytes);
        Freed.notify_all();
    }
    while (at < end) {
        // Everything this read needs, or as much of it as the ring can hold
        // before this read frees a block.
        const std::uint64_t enough = std::min<std::uint64_t>({end, (FirstHeld + Blocks) * BlockBytes, Size});
        if (Produced < enough && !Ended && !Problem) {
            Wanted = enough;
            Arrived.wait(guard, [&] { return Produced >= enough || Ended || Problem; });
            Wanted = NobodyWaits;
        }
        // A noted failure stops the read even when its bytes have already arrived.
        if (Problem) {
            error = *Problem;
            return -1;
        }
        if (Produced <= at) {
            error = "the decoded content ended early";
            return -1;
        }
        // The decoder never writes below Produced, and only this reader frees
        // blocks: the bytes may be copied without the lock.
        const std::uint64_t available = std::min(Produced, end);
        guard.unlock();
        while (at < available) {
            const std::size_t inBlock = static_cast<std::size_t>(at % BlockBytes);
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(BlockBytes - inBlock, available - at));
            std::memcpy(data + (at - from), Block(at / BlockBytes) + inBlock, piece);
            at += piece;
        }
        guard.lock();
        // A read longer than the ring frees its own blocks as it goes, all
        // but the one before the block it reached.
        if (at / BlockBytes > FirstHeld + 1) {
            // A 6 MiB read from 0 first copies 4 MiB, then sets FirstHeld to 3. Blocks 3 to 6 may
            // then be held, which covers the rest.
            FirstHeld = at / BlockBytes - 1;
            Freed.notify_all();
        }
    }
    return static_cast<std::int64_t>(end - from);
}

std::optional<std::string> StreamedContent::Finish()
{
    std::unique_lock<std::mutex> guard(Lock);
    // Unread bytes may be overwritten from here on, so the reads must be over.
    Draining = true;
    Freed.notify_all();
    Arrived.wait(guard, [&] { return Ended; });
    return Problem;
}

// Can turn true before the decoder returns, as Commit notes an excess at once.
bool StreamedContent::Failed() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Problem.has_value();
}

} // namespace marvek
