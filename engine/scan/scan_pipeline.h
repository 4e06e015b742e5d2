#pragma once

#include "scan/match_batch.h"
#include "scan/match_digest.h"
#include "scan/match_sink.h"
#include "scan/progress_sink.h"
#include "scan/scan_kernel.h"
#include "scan/scan_settings.h"
#include "text/message.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace marvek {

// The threaded scan: the windows of a range cut into chunks that a pool of
// worker threads reads and tests, each with a kernel of its own, gathering
// each chunk's matches in batches. For a sink with a LineFormat the lines
// are written by the workers, numbered. Of one type a worker tests its
// chunk twice: once to count the matches, so that it learns the number of
// its first from the chunks before, then to write their lines; a chunk
// without matches is tested once and waits for no number. Over several
// types, whose kernel gathers and orders each stretch's matches, once: a
// worker whose chunk's first number is not known yet writes its lines
// without numbers (LineFormat::PutRest), keeps up to HeldBytesBound bytes
// of them, and numbers them once the chunks before are counted. The
// caller's thread hands the batches to the sink in offset order with the
// progress ticks between them, exactly where the one-thread scan delivers
// them, so that the report and the ticks are the same whichever path ran.
//
// Hand-overs are few. A chunk is taken when a worker is free, its size
// chosen then (ChunkWindowsNow): up to a kernel's chunk of each file, as the
// threads' share of BufferBytes allows, where the chunk finished last had
// few matches; smaller where it had many, so that the chunks ahead can keep
// their lines while the one being delivered is written. A worker hands its
// batch on from within the kernel's run once it holds BatchBytes; the
// caller's thread takes every batch its chunk has ready at once and is woken
// only when two are ready or the chunk is done, a worker only when there is
// room again.
//
// Memory stays bounded whatever the matches: at most two chunks a worker
// are taken ahead of the one being delivered; the worker of that chunk
// waits while its batches waiting hold HeadBytesBound bytes, the others
// while all the batches waiting hold more than WaitingBytesBound.
class ScanPipeline {
public:
    // The most worker threads, however many cores.
    static constexpr int MaxThreads = 8;
    // Fewer windows than this take the one-thread path: starting the
    // threads would cost more than they save.
    static constexpr std::int64_t DefaultMinWindows = std::int64_t{1} << 22;
    // The input bytes of every worker's buffers together, whatever the
    // number of files and threads; a chunk is at most a kernel's chunk of
    // each file, and holds at least MinChunkWindows windows.
    static constexpr std::int64_t BufferBytes = std::int64_t{12} << 20;
    static constexpr std::int64_t MinChunkWindows = std::int64_t{64} << 10;
    // A scan is cut into at least this many chunks a thread, so that the
    // threads finish close together.
    static constexpr std::int64_t ChunksPerThread = 4;
    // A chunk's batch is handed on once it holds this many bytes.
    static constexpr std::size_t BatchBytes = std::size_t{256} << 10;
    // The batches waiting of the chunk being delivered, and of all the
    // chunks, hold at most about this many bytes.
    static constexpr std::size_t HeadBytesBound = std::size_t{1} << 20;
    static constexpr std::size_t WaitingBytesBound = std::size_t{6} << 20;
    // A worker keeps at most about this many bytes of lines whose numbers
    // it does not know yet.
    static constexpr std::size_t HeldBytesBound = std::size_t{1} << 20;

    struct Plan {
        int Threads = 1;              // 1: the one-thread path
        std::int64_t ChunkWindows = 0;
    };
    // The threads and the chunk size for a scan of `windows` windows of
    // `fileCount` files; at most `threadsWorth` threads when it is above 0
    // (inputs decoded as they are read keep only so many busy).
    static Plan PlanFor(const ScanSettings& settings, std::size_t fileCount, std::int64_t windows,
                        int threadsWorth = 0);

    // Fills a kernel's buffers with the windows [base, base + windows) of
    // every file; called on the workers, side by side. A failure stops the
    // scan at that chunk.
    using ReadChunk = std::function<std::optional<Message>(ScanKernel& kernel, std::int64_t base, std::int64_t windows)>;

    ScanPipeline(const ScanSettings& settings, std::size_t fileCount, Plan plan, ReadChunk read);
    ~ScanPipeline();
    ScanPipeline(const ScanPipeline&) = delete;
    ScanPipeline& operator=(const ScanPipeline&) = delete;

    // Tests the windows start <= offset < end, sending the matches to `sink`
    // and the ticks of `step` positions each to `progress`, `nextTick` being
    // the number of the next. Returns the failure, if any; `cancelled` tells
    // whether the settings' cancel flag stopped it.
    std::optional<Message> Run(std::int64_t start, std::int64_t end, MatchSink& sink, ProgressSink& progress,
                               std::int64_t step, std::int64_t& nextTick, bool& cancelled);
    // After Run: the digest of the matches the workers found.
    const MatchDigest& Delivered() const { return Digest; }

private:
    struct Chunk {
        std::vector<std::unique_ptr<MatchBatch>> Ready;
        std::size_t ReadyBytes = 0;
        bool Done = false;
        std::optional<Message> Failure;
        std::int64_t Base = 0;         // its first window, once taken
        std::int64_t Windows = 0;
        std::int64_t Count = -1;       // its matches, once counted
        std::int64_t FirstNumber = 0;  // its first match's number, once known
    };
    class Worker;

    void Work(Worker& worker);
    void ScanChunk(Worker& worker, std::int64_t index);
    std::unique_ptr<MatchBatch> TakeBatch(bool numbered = true);
    // The number of the first match of chunk `index`, known once every
    // chunk before it is counted; with `wait`, waits for it. Nothing when
    // unknown or when the scan stops.
    std::optional<std::int64_t> FirstNumber(std::int64_t index, bool wait);
    // Numbers a worker's batches written without numbers from `first` on,
    // handing on the full ones; false when the scan stops.
    bool NumberHeld(Worker& worker, std::int64_t first);
    // A worker's look after so many matches (Worker::Look).
    void Look(Worker& worker);
    // Hands a batch to the caller's thread, waiting for room as told above;
    // false when the scan stops.
    bool Hand(std::int64_t index, std::unique_ptr<MatchBatch> batch);
    // The worker's batch full: handed on, and a new one begun.
    void HandFull(Worker& worker);
    // The chunk scanned, its last batch with it and the bytes of all its
    // batches, or failed.
    void Finish(std::int64_t index, std::optional<Message> failure, std::unique_ptr<MatchBatch> last = nullptr,
                std::size_t produced = 0);
    // The windows of the next chunk taken, under the lock.
    std::int64_t ChunkWindowsNow() const;
    // Records a chunk's count of matches and waits for the number of its
    // first: the counts of every chunk before it; a chunk of no match does
    // not wait.
    std::optional<std::int64_t> Number(std::int64_t index, std::int64_t count);
    // Records the count, under the lock, and numbers the chunks it lets.
    void Counted(std::int64_t index, std::int64_t count);
    void StopAll();
    // Makes every worker's kernel, then starts their threads; the failure,
    // if none can run.
    std::optional<Message> StartWorkers();
    // Delivers the batches of chunk `chunk` as they come until it is done;
    // true when the sink stopped, `failure` set when the chunk failed.
    bool DeliverChunk(Chunk& chunk, MatchSink& sink, ProgressSink& progress, std::int64_t step,
                      std::int64_t& nextTick, std::optional<Message>& failure);
    // The chunk delivered: its slot free for the chunk ahead.
    void ReleaseChunk(Chunk& chunk);
    Chunk& Slot(std::int64_t index) { return Chunks[static_cast<std::size_t>(index) % ChunkSlots]; }
    void Deliver(const MatchBatch& batch, MatchSink& sink, ProgressSink& progress, std::int64_t step,
                 std::int64_t& nextTick);

    const ScanSettings& Settings;
    std::size_t FileCount;
    Plan Shape;
    ReadChunk Read;
    const LineFormat* Format = nullptr;
    std::int64_t Start = 0;
    std::int64_t End = 0;

    std::mutex Lock;
    std::condition_variable WorkerWake;  // idle workers wait here for a chunk
    std::condition_variable WriterWake;
    bool WriterWaiting = false;          // the caller's thread sleeps on WriterWake
    std::condition_variable Room;        // workers wait here to hand a batch
    std::size_t WaitingBytes = 0;        // of the batches handed, not yet taken
    int RoomWaiters = 0;
    std::condition_variable Numbered;    // workers wait here for their numbers
    int NumberWaiters = 0;
    std::int64_t CountedChunks = 0;      // chunks before it have known numbers
    std::atomic<std::int64_t> CountedSeen{0};  // CountedChunks, for a look without the lock
    std::int64_t MatchesCounted = 0;     // in those chunks
    std::int64_t NextChunk = 0;  // the next chunk a worker takes
    std::int64_t NextBase = 0;   // and its first window
    double LinesPerWindow = -1;  // bytes of batches a window, in the chunk finished last
    std::int64_t Head = 0;       // the chunk being delivered
    std::unique_ptr<Chunk[]> Chunks;  // a ring: chunk i in slot i % ChunkSlots
    std::size_t ChunkSlots = 0;
    std::vector<std::unique_ptr<MatchBatch>> FreeBatches;
    std::atomic<bool> Stopping{false};
    std::vector<std::unique_ptr<Worker>> Workers;
    MatchDigest Digest;
};

} // namespace marvek
