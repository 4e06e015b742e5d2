#include "scan/scan_pipeline.h"

#include "io/posix_io.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

namespace marvek {

namespace {

// A worker runs its kernel over this many windows at a time, and looks
// between the runs whether the scan was stopped; over several types, whose
// kernel gathers the matches of a run before it hands them on, over fewer.
constexpr std::int64_t StretchWindows = std::int64_t{64} << 10;
constexpr std::int64_t TypedStretchWindows = 4096;

// Chunks a worker may take ahead of the one being delivered.
constexpr std::int64_t ChunksAheadPerThread = 2;

// A worker looks whether its batch is full after this many matches; a
// batch has room for that many lines past BatchBytes.
constexpr int LookEvery = 64;

// The first chunks of a scan, and the smallest of a scan of many matches.
constexpr std::int64_t FirstChunkWindows = std::int64_t{64} << 10;
constexpr std::int64_t DenseChunkWindows = std::int64_t{16} << 10;
constexpr std::int64_t TypedFirstChunkWindows = std::int64_t{16} << 10;
constexpr std::int64_t TypedDenseChunkWindows = std::int64_t{8} << 10;

// The caller's thread is woken for the chunk it delivers once this many of
// its batches are ready, or the chunk is done.
constexpr std::size_t WakeBatches = 2;

const char* const TextNoMemory = "Not enough memory for the comparison";

} // namespace

// One worker thread: its kernel, and the batch its kernel's matches go to,
// handed on from within the kernel's run as soon as it is full. Aligned to
// cache lines of its own: its counts change at every match.
class alignas(128) ScanPipeline::Worker : public MatchSink {
public:
    Worker(ScanPipeline& owner, const ScanSettings& settings, std::size_t fileCount, std::int64_t chunkWindows)
        : Owner(owner), Kernel(settings, fileCount, chunkWindows, *this)
    {
    }
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        if (Counting) {
            ++NextNumber;
        } else if (!Dropping) {
            Digest.Add(offset, 0, values);
            Batch->Add(NextNumber++, offset, values);
            if (--UntilLook == 0) {
                Look();
            }
        }
    }
    void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values) override
    {
        if (Counting) {
            ++NextNumber;
        } else if (!Dropping) {
            Digest.Add(offset, lane, values);
            Batch->AddTyped(NextNumber++, offset, lane, values);
            if (--UntilLook == 0) {
                Look();
            }
        }
    }

    // Every so many matches: whether the batch is full, and, while the
    // lines have no numbers, whether the chunk's first number is known.
    void Look()
    {
        UntilLook = LookEvery;
        Owner.Look(*this);
    }

    ScanPipeline& Owner;
    ScanKernel Kernel;
    int UntilLook = LookEvery;
    std::unique_ptr<MatchBatch> Batch;
    std::int64_t Index = 0;  // the chunk it scans
    bool Counting = false;   // the count pass: matches are only counted
    bool Numbered = true;    // false: lines without numbers, NextNumber counts from 0
    std::int64_t FirstNumber = 0;  // of the chunk's first match, once numbered
    std::vector<std::unique_ptr<MatchBatch>> Held;  // full batches without numbers
    std::size_t HeldBytes = 0;
    bool Dropping = false;   // the scan stops: matches go nowhere
    std::size_t Produced = 0;  // bytes of the chunk's batches handed on
    std::int64_t NextNumber = 0;
    MatchDigest Digest;
    std::thread Thread;
};

ScanPipeline::Plan ScanPipeline::PlanFor(const ScanSettings& settings, std::size_t fileCount, std::int64_t windows,
                                         int threadsWorth)
{
    Plan plan;
    const std::int64_t minimum = settings.PoolMinWindows > 0 ? settings.PoolMinWindows : DefaultMinWindows;
    if (settings.Threads == 1 || settings.Listed() || windows < minimum || fileCount < 2) {
        return plan;
    }
    int threads = settings.Threads;
    if (threads <= 0) {
        threads = UsableCores();
    }
    threads = std::min(threads, MaxThreads);
    if (threadsWorth > 0) {
        threads = std::min(threads, threadsWorth);
    }
    if (threads == 1) {
        return plan;
    }
    if (settings.PoolChunkWindows > 0) {
        plan.ChunkWindows = std::min(settings.PoolChunkWindows, ScanKernel::ChunkWindows);
    } else {
        // As large as the threads' share of the buffers allows, a kernel's
        // chunk at most, yet small enough that every thread has chunks
        // enough; whole pages, so that every read starts on one.
        const std::int64_t share = BufferBytes / threads / static_cast<std::int64_t>(fileCount);
        const std::int64_t even = (windows + threads * ChunksPerThread - 1) / (threads * ChunksPerThread);
        const std::int64_t chunk = std::max(std::min({share, even, ScanKernel::ChunkWindows}), MinChunkWindows);
        // The most windows of a chunk; ChunkWindowsNow picks each one's.
        plan.ChunkWindows = std::max<std::int64_t>(chunk / 4096 * 4096, 4096);
    }
    const std::int64_t chunks = (windows + plan.ChunkWindows - 1) / plan.ChunkWindows;
    plan.Threads = static_cast<int>(std::min<std::int64_t>(threads, chunks));
    return plan;
}

// The settings are kept by reference and must outlive the pipeline. The plan needs a ChunkWindows
// above 0, as Run divides by it; the default plan has 0.
ScanPipeline::ScanPipeline(const ScanSettings& settings, std::size_t fileCount, Plan plan, ReadChunk read)
    : Settings(settings), FileCount(fileCount), Shape(plan), Read(std::move(read))
{
}

ScanPipeline::~ScanPipeline() { StopAll(); }

void ScanPipeline::StopAll()
{
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping.store(true, std::memory_order_relaxed);
    }
    WorkerWake.notify_all();
    WriterWake.notify_all();
    Room.notify_all();
    Numbered.notify_all();
    for (auto& worker : Workers) {
        if (worker->Thread.joinable()) {
            worker->Thread.join();
        }
        Digest.Merge(worker->Digest);
    }
    Workers.clear();
}

std::unique_ptr<MatchBatch> ScanPipeline::TakeBatch(bool numbered)
{
    std::unique_ptr<MatchBatch> batch;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (!FreeBatches.empty()) {
            batch = std::move(FreeBatches.back());
            FreeBatches.pop_back();
        }
    }
    if (!batch) {
        batch = std::make_unique<MatchBatch>();
    }
    batch->Reset(Format, FileCount, Format != nullptr ? BatchBytes : 0, numbered);
    return batch;
}

bool ScanPipeline::Hand(std::int64_t index, std::unique_ptr<MatchBatch> batch)
{
    std::unique_lock<std::mutex> guard(Lock);
    Chunk& chunk = Slot(index);
    const std::size_t bytes = batch->Bytes();
    WaitingBytes += bytes;
    chunk.ReadyBytes += bytes;
    chunk.Ready.push_back(std::move(batch));
    const auto roomy = [&] {
        return Stopping.load(std::memory_order_relaxed) ||
               (index == Head ? chunk.ReadyBytes < HeadBytesBound : WaitingBytes <= WaitingBytesBound);
    };
    if (index == Head && WriterWaiting && (chunk.Ready.size() >= WakeBatches || !roomy())) {
        WriterWake.notify_one();
    }
    if (!roomy()) {
        ++RoomWaiters;
        Room.wait(guard, roomy);
        --RoomWaiters;
    }
    return !Stopping.load(std::memory_order_relaxed);
}

void ScanPipeline::HandFull(Worker& worker)
{
    worker.Produced += worker.Batch->Bytes();
    if (!Hand(worker.Index, std::move(worker.Batch))) {
        worker.Dropping = true;
    }
    worker.Batch = TakeBatch();
}

void ScanPipeline::Counted(std::int64_t index, std::int64_t count)
{
    Slot(index).Count = count;
    if (index != CountedChunks) {
        return;
    }
    while (CountedChunks < NextChunk && Slot(CountedChunks).Count >= 0) {
        Chunk& counted = Slot(CountedChunks++);
        counted.FirstNumber = MatchesCounted + 1;
        MatchesCounted += counted.Count;
    }
    CountedSeen.store(CountedChunks, std::memory_order_release);
    if (NumberWaiters > 0) {
        Numbered.notify_all();
    }
}

std::optional<std::int64_t> ScanPipeline::Number(std::int64_t index, std::int64_t count)
{
    std::unique_lock<std::mutex> guard(Lock);
    Counted(index, count);
    if (count == 0) {
        // A chunk without matches needs no number: it does not wait.
        return 0;
    }
    const auto numbered = [&] { return Stopping.load(std::memory_order_relaxed) || CountedChunks > index; };
    if (!numbered()) {
        ++NumberWaiters;
        Numbered.wait(guard, numbered);
        --NumberWaiters;
    }
    if (Stopping.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    return Slot(index).FirstNumber;
}

std::int64_t ScanPipeline::ChunkWindowsNow() const
{
    // Chunks of a fixed size where the tests ask for one. Otherwise the
    // first chunks are small, then each is as large as the bytes of the
    // matches of the chunk finished last let the chunks ahead keep their
    // batches within WaitingBytesBound: a scan of few matches reads in
    // large chunks, one of many matches in chunks small enough that no
    // worker waits long for the chunk being delivered.
    if (Settings.PoolChunkWindows > 0) {
        return Shape.ChunkWindows;
    }
    if (LinesPerWindow < 0) {
        return std::min(Shape.ChunkWindows, Settings.Typed() ? TypedFirstChunkWindows : FirstChunkWindows);
    }
    // Over several types a chunk's lines also fit what its worker may keep
    // without their numbers.
    const double ahead =
        static_cast<double>(WaitingBytesBound) / static_cast<double>(ChunksAheadPerThread * Shape.Threads);
    const double perChunk = Settings.Typed() ? std::min(ahead, static_cast<double>(HeldBytesBound) / 2) : ahead;
    const double wanted = LinesPerWindow > 0 ? perChunk / LinesPerWindow : static_cast<double>(Shape.ChunkWindows);
    const auto windows = static_cast<std::int64_t>(std::min(wanted, static_cast<double>(Shape.ChunkWindows)));
    return std::max(windows / 4096 * 4096,
                    std::min(Shape.ChunkWindows, Settings.Typed() ? TypedDenseChunkWindows : DenseChunkWindows));
}

void ScanPipeline::Finish(std::int64_t index, std::optional<Message> failure, std::unique_ptr<MatchBatch> last,
                          std::size_t produced)
{
    std::lock_guard<std::mutex> guard(Lock);
    Chunk& chunk = Slot(index);
    if (last && last->Count() > 0) {
        WaitingBytes += last->Bytes();
        chunk.ReadyBytes += last->Bytes();
        chunk.Ready.push_back(std::move(last));
    } else if (last) {
        FreeBatches.push_back(std::move(last));
    }
    chunk.Failure = std::move(failure);
    chunk.Done = true;
    if (produced > 0 || !chunk.Failure) {
        LinesPerWindow = static_cast<double>(produced) / static_cast<double>(chunk.Windows);
    }
    if (index == Head && WriterWaiting) {
        WriterWake.notify_one();
    }
}

void ScanPipeline::ScanChunk(Worker& worker, std::int64_t index)
{
    const std::int64_t base = Slot(index).Base;
    const std::int64_t windows = Slot(index).Windows;
    if (auto failure = Read(worker.Kernel, base, windows)) {
        // The chunks after it are numbered as if it had no match: the
        // scan stops at it.
        if (Format != nullptr) {
            Number(index, 0);
        }
        Finish(index, std::move(failure));
        return;
    }
    worker.Index = index;
    worker.Dropping = false;
    worker.Produced = 0;
    worker.Held.clear();
    worker.HeldBytes = 0;
    worker.NextNumber = 0;
    worker.Numbered = true;
    // Of one type, a count pass first: its kernel is cheap next to the
    // lines. Over several types, whose kernel gathers and orders its
    // matches, one pass: the lines are numbered as they are written where
    // the chunks before are all counted, and otherwise wait for their
    // numbers.
    const bool countFirst = Format != nullptr && !Settings.Typed();
    if (countFirst) {
        worker.Counting = true;
        worker.Kernel.Run(base, 0, windows);
        worker.Counting = false;
        const std::int64_t count = worker.NextNumber;
        const std::optional<std::int64_t> first = Number(index, count);
        if (!first) {
            return;
        }
        if (count == 0) {
            // Nothing to write: the chunk is not tested again.
            Finish(index, std::nullopt);
            return;
        }
        worker.NextNumber = *first;
    } else if (Format != nullptr) {
        const std::optional<std::int64_t> first = FirstNumber(index, false);
        worker.Numbered = first.has_value();
        worker.NextNumber = first.value_or(0);
    }
    worker.FirstNumber = worker.NextNumber;
    worker.Batch = TakeBatch(worker.Numbered);
    const std::int64_t stretch = Settings.Typed() ? TypedStretchWindows : StretchWindows;
    for (std::int64_t first = 0; first < windows; first += stretch) {
        if (Stopping.load(std::memory_order_relaxed) || worker.Dropping) {
            return;
        }
        worker.Kernel.Run(base, first, std::min(first + stretch, windows));
    }
    if (worker.Dropping) {
        return;
    }
    if (Format != nullptr && !countFirst) {
        const std::int64_t count = worker.Numbered ? worker.NextNumber - worker.FirstNumber : worker.NextNumber;
        const std::optional<std::int64_t> first = Number(index, count);
        if (!first) {
            return;
        }
        if (!worker.Numbered && !NumberHeld(worker, *first)) {
            return;
        }
    }
    const std::size_t produced = worker.Produced + worker.Batch->Bytes();
    Finish(index, std::nullopt, std::move(worker.Batch), produced);
}

std::optional<std::int64_t> ScanPipeline::FirstNumber(std::int64_t index, bool wait)
{
    // Known once every chunk before is counted; until the chunk's own count
    // is recorded, the count of the chunks before is MatchesCounted.
    std::unique_lock<std::mutex> guard(Lock);
    const auto known = [&] { return Stopping.load(std::memory_order_relaxed) || CountedChunks >= index; };
    if (!known() && wait) {
        ++NumberWaiters;
        Numbered.wait(guard, known);
        --NumberWaiters;
    }
    if (Stopping.load(std::memory_order_relaxed) || CountedChunks < index) {
        return std::nullopt;
    }
    return CountedChunks == index ? MatchesCounted + 1 : Slot(index).FirstNumber;
}

bool ScanPipeline::NumberHeld(Worker& worker, std::int64_t first)
{
    // The held batches numbered and handed on, the one being filled
    // numbered and kept; its matches to come are numbered as they come.
    std::int64_t next = first;
    for (auto& held : worker.Held) {
        std::unique_ptr<MatchBatch> numbered = TakeBatch(true);
        numbered->NumberFrom(*held, next);
        next += static_cast<std::int64_t>(held->Count());
        worker.Produced += numbered->Bytes();
        {
            std::lock_guard<std::mutex> guard(Lock);
            FreeBatches.push_back(std::move(held));
        }
        if (!Hand(worker.Index, std::move(numbered))) {
            worker.Dropping = true;
            return false;
        }
    }
    worker.Held.clear();
    worker.HeldBytes = 0;
    std::unique_ptr<MatchBatch> current = TakeBatch(true);
    current->NumberFrom(*worker.Batch, next);
    next += static_cast<std::int64_t>(worker.Batch->Count());
    {
        std::lock_guard<std::mutex> guard(Lock);
        FreeBatches.push_back(std::move(worker.Batch));
    }
    worker.Batch = std::move(current);
    worker.FirstNumber = first;
    worker.NextNumber = next;
    worker.Numbered = true;
    return true;
}

void ScanPipeline::Look(Worker& worker)
{
    if (!worker.Numbered && CountedSeen.load(std::memory_order_acquire) >= worker.Index) {
        if (const std::optional<std::int64_t> first = FirstNumber(worker.Index, false)) {
            if (!NumberHeld(worker, *first)) {
                return;
            }
        }
    }
    if (worker.Batch->Bytes() < BatchBytes) {
        return;
    }
    if (worker.Numbered) {
        HandFull(worker);
        return;
    }
    // Without numbers a full batch is kept; a worker that keeps HeldBytesBound
    // bytes waits for its number.
    worker.HeldBytes += worker.Batch->Bytes();
    worker.Held.push_back(std::move(worker.Batch));
    worker.Batch = TakeBatch(false);
    if (worker.HeldBytes >= HeldBytesBound) {
        const std::optional<std::int64_t> first = FirstNumber(worker.Index, true);
        if (!first || !NumberHeld(worker, *first)) {
            worker.Dropping = true;
        }
    }
}


void ScanPipeline::Work(Worker& worker)
{
    for (;;) {
        std::int64_t index = 0;
        {
            std::unique_lock<std::mutex> guard(Lock);
            const std::int64_t ahead = ChunksAheadPerThread * Shape.Threads;
            WorkerWake.wait(guard, [&] {
                return Stopping.load(std::memory_order_relaxed) || NextBase >= End || NextChunk < Head + ahead;
            });
            if (Stopping.load(std::memory_order_relaxed) || NextBase >= End) {
                return;
            }
            index = NextChunk++;
            Chunk& chunk = Slot(index);
            chunk.Base = NextBase;
            chunk.Windows = std::min(ChunkWindowsNow(), End - NextBase);
            NextBase += chunk.Windows;
        }
        try {
            ScanChunk(worker, index);
        } catch (const std::bad_alloc&) {
            if (Format != nullptr) {
                Number(index, 0);
            }
            Finish(index, Message::Error(TextNoMemory));
        }
    }
}

void ScanPipeline::Deliver(const MatchBatch& batch, MatchSink& sink, ProgressSink& progress, std::int64_t step,
                           std::int64_t& nextTick)
{
    // A tick comes before the test of its own position: before the first
    // match at or after the offset step * k - 1.
    std::size_t first = 0;
    const std::size_t count = batch.Count();
    while (first < count && !sink.Stopped()) {
        std::size_t last = count;
        if (step > 0) {
            const std::int64_t tickOffset = step * nextTick - 1;
            last = first;
            while (last < count && batch.Offset(last) < tickOffset) {
                ++last;
            }
        }
        if (Format != nullptr) {
            if (last > first) {
                sink.OnLines(batch, first, last);
            }
        } else {
            for (std::size_t i = first; i < last; ++i) {
                if (Settings.Typed()) {
                    sink.OnTypedMatch(batch.Offset(i), batch.Lane(i), batch.Values(i));
                } else {
                    sink.OnMatch(batch.Offset(i), batch.Values(i));
                }
            }
        }
        if (last < count && !sink.Stopped()) {
            // The ticks up to the next match's position.
            while (step * nextTick - 1 <= batch.Offset(last)) {
                progress.Tick(nextTick++);
            }
        }
        first = last;
    }
}

std::optional<Message> ScanPipeline::StartWorkers()
{
    // Every kernel before the first thread starts: a lack of memory is told
    // before anything is read.
    for (int t = 0; t < Shape.Threads; ++t) {
        Workers.push_back(std::make_unique<Worker>(*this, Settings, FileCount, Shape.ChunkWindows));
        if (!Workers.back()->Kernel.Ready()) {
            Workers.clear();
            return Message::Error(TextNoMemory);
        }
    }
    std::size_t started = 0;
    try {
        for (auto& worker : Workers) {
            worker->Thread = std::thread([this, w = worker.get()] { Work(*w); });
            ++started;
        }
    } catch (const std::system_error& error) {
        if (started == 0) {
            Workers.clear();
            return Message::Error(std::string("Cannot start the comparison's threads: ") + error.what());
        }
    }
    return std::nullopt;
}

bool ScanPipeline::DeliverChunk(Chunk& chunk, MatchSink& sink, ProgressSink& progress, std::int64_t step,
                                std::int64_t& nextTick, std::optional<Message>& failure)
{
    // Every batch the chunk has ready is taken at once; the thread sleeps
    // only until a few more are ready, not for each.
    std::vector<std::unique_ptr<MatchBatch>> taken;
    const auto ready = [&] { return chunk.Done || chunk.Ready.size() >= WakeBatches || chunk.ReadyBytes >= HeadBytesBound; };
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(Lock);
            for (auto& batch : taken) {
                FreeBatches.push_back(std::move(batch));
            }
            taken.clear();
            if (!ready()) {
                WriterWaiting = true;
                WriterWake.wait(guard, ready);
                WriterWaiting = false;
            }
            if (chunk.Ready.empty()) {
                if (chunk.Failure) {
                    failure = std::move(chunk.Failure);
                }
                return false;
            }
            taken.swap(chunk.Ready);
            WaitingBytes -= chunk.ReadyBytes;
            chunk.ReadyBytes = 0;
            if (RoomWaiters > 0) {
                Room.notify_all();
            }
        }
        for (const auto& batch : taken) {
            Deliver(*batch, sink, progress, step, nextTick);
            if (sink.Stopped()) {
                return true;
            }
        }
    }
}

void ScanPipeline::ReleaseChunk(Chunk& chunk)
{
    std::lock_guard<std::mutex> guard(Lock);
    chunk.Ready.clear();
    chunk.ReadyBytes = 0;
    chunk.Done = false;
    chunk.Failure.reset();
    chunk.Count = -1;
    ++Head;
    // One more chunk may be taken, and the worker of the new head may be
    // waiting for room.
    WorkerWake.notify_one();
    if (RoomWaiters > 0) {
        Room.notify_all();
    }
}

std::optional<Message> ScanPipeline::Run(std::int64_t start, std::int64_t end, MatchSink& sink, ProgressSink& progress,
                                         std::int64_t step, std::int64_t& nextTick, bool& cancelled)
{
    cancelled = false;
    Start = start;
    End = end;
    Format = sink.Lines();
    NextBase = start;
    NextChunk = 0;
    Head = 0;
    LinesPerWindow = -1;
    ChunkSlots = static_cast<std::size_t>(ChunksAheadPerThread * Shape.Threads);
    Chunks = std::make_unique<Chunk[]>(ChunkSlots);
    Stopping.store(false);
    Digest.Clear();
    CountedChunks = 0;
    CountedSeen.store(0);
    MatchesCounted = 0;
    if (auto failure = StartWorkers()) {
        return failure;
    }

    std::optional<Message> failure;
    for (std::int64_t index = 0, last = start; last < End && !failure; ++index) {
        if (Settings.Cancel != nullptr && Settings.Cancel->load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        Chunk& chunk = Slot(index);
        const bool stopped = DeliverChunk(chunk, sink, progress, step, nextTick, failure);
        if (failure || stopped) {
            break;
        }
        // The ticks of the chunk's positions after its last match.
        last = chunk.Base + chunk.Windows;
        while (step > 0 && step * nextTick <= last) {
            progress.Tick(nextTick++);
        }
        ReleaseChunk(chunk);
    }
    StopAll();
    return failure;
}

} // namespace marvek
