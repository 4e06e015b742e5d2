#pragma once

#include "decode/decoded_layer.h"
#include "io/aligned_buffer.h"
#include "io/content_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace marvek {

// A packed state's content decoded on a thread of its own while the scan
// reads it: the decoder writes into a small ring of page-aligned blocks and
// waits while the ring is full, the scan reads the blocks as they arrive
// and frees them as it moves on. Only a content whose size is known before
// decoding is streamed, so that the scan knows its length up front; the
// decoder must yield exactly that many bytes.
//
// Any failure (damage, a size other than the one announced, bytes after the
// stream) ends the stream with a reason; the caller then decodes the file
// the whole-file way, which names what is wrong in its own words.
class StreamedContent : public ContentSource {
public:
    static constexpr std::size_t BlockBytes = std::size_t{1} << 20;
    static constexpr std::size_t Blocks = 4;

    // The decoder: fills the stream through Room and Commit, and returns
    // the reason it failed, if it did.
    using Decoder = std::function<std::optional<std::string>(StreamedContent& stream)>;

    StreamedContent(std::uint64_t size, DecodedLayer layer);
    // Stops the decoder and waits for its thread.
    ~StreamedContent() override;
    StreamedContent(const StreamedContent&) = delete;
    StreamedContent& operator=(const StreamedContent&) = delete;

    // Takes the ring's memory and starts the decoder's thread; false when
    // either is not to be had.
    bool Start(Decoder decoder);

    const DecodedLayer& Layer() const { return TakenOff; }

    // The decoder's side.
    // Room for the next decoded bytes: at least one byte, waiting while the
    // ring is full. Past the announced size it is a scratch area, so that a
    // decoder can show it has more to yield. Null when the stream stops.
    unsigned char* Room(std::size_t& size);
    // The first `count` bytes of the room are decoded content.
    void Commit(std::size_t count);
    // Copies decoded bytes in through Room and Commit, for decoders that
    // yield into buffers of their own. False when the stream stops.
    bool Put(const unsigned char* data, std::size_t size);

    // The scan's side.
    std::int64_t Length() const override { return static_cast<std::int64_t>(Size); }
    // One thread reading its turn while another tests what it read: the
    // decoder is slower than both, and eight threads made a zstd pair of
    // 64 MiB 1.2 times slower than one (their waking and sleeping took the
    // decoders' cores), where two were as fast as one.
    static constexpr int StreamScanThreads = 2;
    int ScanThreads() const override { return StreamScanThreads; }
    // A read may start anywhere in the block before the one where the read
    // before it ended, or later.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* data, std::size_t size, std::string& error) override;
    // Lets the decoder run to its end, dropping the bytes not read, and
    // waits for it: nothing when it yielded exactly the announced bytes
    // from a sound stream, else the reason.
    std::optional<std::string> Finish();
    // The stream has ended with a failure.
    bool Failed() const;

private:
    void Run(const Decoder& decoder);
    unsigned char* Block(std::uint64_t index) const
    {
        return Ring.Data() + static_cast<std::size_t>(index % Blocks) * BlockBytes;
    }

    const std::uint64_t Size;
    const DecodedLayer TakenOff;
    AlignedBuffer Ring;
    std::vector<unsigned char> Scratch;

    mutable std::mutex Lock;
    std::condition_variable Arrived;  // the scan waits here for bytes
    std::condition_variable Freed;    // the decoder waits here for a free block
    static constexpr std::uint64_t NobodyWaits = ~std::uint64_t{0};
    std::uint64_t Produced = 0;       // bytes decoded so far
    std::uint64_t Wanted = NobodyWaits;  // the reader waits until Produced reaches it
    std::uint64_t FirstHeld = 0;      // the first block not yet freed
    bool Draining = false;            // blocks are freed as soon as they are full
    bool Stopping = false;
    bool Ended = false;
    std::optional<std::string> Problem;
    std::thread Thread;
};

} // namespace marvek
