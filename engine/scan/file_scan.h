#pragma once

#include "scan/file_watch.h"
#include "io/content_source.h"
#include "io/input_file.h"
#include "scan/match_digest.h"
#include "scan/match_sink.h"
#include "text/message.h"
#include "scan/progress_sink.h"
#include "scan/scan_settings.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// One scan over two or more open input files read in lockstep through fixed
// buffers: their lengths, the chunk loop with its progress ticks, and the
// checks that no file changed meanwhile. File 1 sets the number of windows;
// bytes of another file past its end read as 0.
class FileScan {
public:
    static constexpr const char* TextShortFile = "the comparison read its missing bytes as 0";

    // A file to read, or a content streamed into the scan; `File` is then
    // the file it comes from, watched for changes but not read.
    struct Input {
        InputFile* File;
        std::string Path;
        ContentSource* Source = nullptr;
    };

    FileScan(const ScanSettings& settings, std::vector<Input> inputs);

    // Status: windows of File 1, positions per progress tick, the number of
    // the next tick, listed offsets past the last window, and whether the
    // scan was cancelled.
    std::int64_t ScanLength() const { return Windows; }
    std::int64_t ProgressStep() const { return Step; }
    std::int64_t ProgressCount() const { return NextTick; }
    std::int64_t SkippedCandidates() const { return Skipped; }
    bool Cancelled() const { return WasCancelled; }

    // Reads every file and sends each match to `matches`. Tick k comes
    // before the test of position ProgressStep * k (1-based); `firstTick` is
    // the number of the first. Returns a failure message, if any.
    std::optional<Message> Run(ProgressSink& progress, MatchSink& matches, std::int64_t firstTick = 1);
    // After the report is closed: whether a file was written or replaced by
    // another program while the scan read it. A file whose status change
    // time alone moved (a chmod, or a write whose modification time was put
    // back) is read again by a second scan, which must deliver the same
    // matches (MatchDigest): nothing is hashed while nothing changed.
    std::optional<Message> CheckUnchanged() const;
    // The digest of the matches the last Run delivered.
    const MatchDigest& Delivered() const { return Digest; }
    // The warnings of a finished scan, one per line: each file shorter than
    // File 1, and the listed offsets past its last window.
    std::optional<Message> Warnings() const;

    // "Cannot read File N "path": reason", the text of every read failure.
    static std::string CannotRead(std::size_t slot, const std::string& path, const std::string& reason);

private:
    std::optional<Message> ScanChunks(ProgressSink& progress, MatchSink& matches, class ScanKernel& kernel);
    std::optional<Message> ScanCandidates(ProgressSink& progress, MatchSink& matches, class ScanKernel& kernel);
    // The listed (offset, type) pairs of a scan over several types.
    std::optional<Message> ScanTypedCandidates(ProgressSink& progress, MatchSink& matches, class ScanKernel& kernel);
    // The windows of the stretches of a scan over several types, each chunk
    // read once and tested lane by lane, and the count of those windows
    // that reach past File 1's end, which a list of pairs would skip.
    std::optional<Message> ScanTypedStretches(ProgressSink& progress, MatchSink& matches, class ScanKernel& kernel);
    std::int64_t StretchWindowsPastFileOne() const;
    // Tests the `windows` windows of a chunk read at `base`, each tick
    // before the test at its position; false when the sink stopped.
    bool RunTicked(ProgressSink& progress, MatchSink& matches, class ScanKernel& kernel, std::int64_t base,
                   std::int64_t windows);
    // Whether no window of any type can match where Files 1 and 2 are equal.
    bool EveryMatchNeedsFirstPairToDiffer() const;
    // Fills the kernel's buffers; safe on several threads at once where no
    // content is streamed.
    std::optional<Message> ReadSpan(ScanKernel& kernel, std::int64_t base, std::int64_t windows) const;
    // Whether a second scan of the files, as they are now, delivers the
    // matches the last Run did; false where it cannot tell.
    bool ScansAsBefore(std::size_t slot) const;
    // The same for the threads of the pipeline, whose spans follow one
    // another: a streamed content is read span after span, in order.
    std::optional<Message> ReadSpanInTurn(ScanKernel& kernel, std::int64_t base, std::int64_t windows);
    void TickThrough(ProgressSink& progress, std::int64_t position);
    bool CancelRequested() const;

    const ScanSettings& Settings;
    std::vector<Input> Inputs;
    FileWatch Watch;
    MatchDigest Digest;  // of the matches delivered
    std::vector<std::int64_t> Lengths;
    std::int64_t Windows = 0;
    std::int64_t Step = 0;
    std::int64_t NextTick = 1;
    std::int64_t Skipped = 0;
    bool WasCancelled = false;
    bool Streamed = false;
    std::mutex TurnLock;
    std::condition_variable TurnWake;
    std::int64_t NextBase = 0;  // the span whose turn it is
};

} // namespace marvek
