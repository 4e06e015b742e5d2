#pragma once

#include "scan/lane_matches.h"
#include "scan/match_sink.h"
#include "scan/scan_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace marvek {

// The inner loop of a scan over one buffered chunk of every file. It visits
// only the windows that can match: where the rule needs files 1 and 2 to
// differ, the windows that hold a differing byte; where it wants a value in
// some file, the windows of that file that start with the value's first
// byte; otherwise every window. Each window that passes the rule goes to the
// match sink, in offset order.
//
// A scan over several types (ScanSettings::Lanes) has one kernel a lane,
// all reading this kernel's buffers. The lanes that visit the differing
// windows are tested together, window by window from the owner's marks of
// the differing bytes, each window's bytes read once for all of them; the
// others each stretch lane after lane while it is in the core's cache. The
// lanes' matches go to the sink in (offset, lane) order through
// OnTypedMatch (or lane after lane, as they are found, with
// ScanSettings::LanesInAnyOrder).
class ScanKernel {
public:
    // Windows per chunk; each buffer holds ChunkWindows + 128 bytes.
    static constexpr std::int64_t ChunkWindows = std::int64_t{1} << 20;

    // Buffers for `fileCount` files that fit the chunk size or the scan,
    // whichever is smaller.
    ScanKernel(const ScanSettings& settings, std::size_t fileCount, std::int64_t scanLength, MatchSink& sink);

    // False when the buffers could not be allocated.
    bool Ready() const { return Allocated; }
    unsigned char* Data(std::size_t file) { return Buffers[file].get(); }
    std::size_t Capacity() const { return BufferBytes; }

    // Zero-fills a file's buffer from `got` to `bytes` (bytes past its end).
    void Prepare(std::size_t file, std::size_t bytes, std::size_t got);

    // Tests the windows at buffer indices i0 <= i < i1 of a chunk whose
    // first byte is at the 0-based offset `base`.
    void Run(std::int64_t base, std::int64_t i0, std::int64_t i1);
    // Tests the single window at buffer index i.
    void RunAt(std::int64_t base, std::int64_t i);
    // Over several types: tests the window of lane `lane` at buffer index i.
    void RunAtLane(std::int64_t base, std::int64_t i, std::size_t lane);
    // Over several types: File 1 holds `bytes` bytes, so that no lane tests
    // a window that reaches past them.
    void LimitTo(std::int64_t bytes) { FileOneBytes = bytes; }

private:
    enum class Visit { None, Differing, Pattern, Every };
    // How a window's raw bits become the number the rule compares: an
    // integer's key, a BCD value's decimal number, a float's double.
    enum class Reading { Integer, Bcd, Float };

    struct FreeDeleter {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;
    using RangeFn = void (ScanKernel::*)(std::int64_t base, std::int64_t i0, std::int64_t i1);
    using OneFn = void (ScanKernel::*)(std::int64_t base, std::int64_t i);
    // Tests the windows at block + b for each bit b of `windows`.
    using BlockFn = void (ScanKernel::*)(std::int64_t base, std::int64_t block, std::uint64_t windows);

    // A lane that visits the differing windows, tested by its owner block
    // by block of 64 windows with the other such lanes: the marks are read
    // once for all of them, and each lane gets the windows of its width
    // that hold a differing byte.
    // Which of a block's windows a marked lane tests.
    enum class Reach {
        Differing,  // those that hold a differing byte
        Every,      // all
        Ordered,    // an integer's or BCD value's: those whose order in
                    // Files 1 and 2, told by the bytes, the rule accepts
        SameFloat,  // a float's unchanged: those whose bytes are equal but
                    // for the sign's (+0 and -0)
    };
    struct MarkedLane {
        ScanKernel* Kernel;
        std::size_t Lane;
        int Width;
        bool BigEndian;
        Reach Windows;
        // Where a match changes by a whole amount: the significance of the
        // lowest byte that can differ (the amount's trailing zero bytes,
        // or zero pairs of digits for BCD); -1 where any byte may.
        int Lowest;
        // Ordered: the orders of File 2's value to File 1's the rule
        // accepts, whether the top byte is signed, and BCD digits.
        bool Equal, Greater, Less, Signed, Bcd;
        // An integer's change by an amount: what File 2's byte of the
        // lowest significance that differs is less File 1's, modulo 256
        // (two for a change either way).
        unsigned char Steps[2];
        int StepCount;
        // A float's change by an amount: the least its top byte, but for the
        // sign, holds in File 1 or File 2 (half the amount, at least, is in
        // the larger of the two); 0 for any.
        unsigned char Top;
        std::int64_t End;  // the first buffer index past the lane's windows, this run
    };
    // What the owner knows of a block's bytes: for each byte k of the
    // block's 64 windows, one bit a window.
    struct BlockBits {
        std::uint64_t Differ[8];    // byte k differs in Files 1 and 2
        std::uint64_t Any[9];       // one of the first k bytes differs
        std::uint64_t Up[8];        // byte k is greater in File 2
        std::uint64_t UpSigned[8];  // the same, the bytes read as signed
        std::uint64_t Digits[8];    // byte k holds two BCD digits in both files
        const unsigned char* First;   // the block's bytes in File 1
        const unsigned char* Second;  // and in File 2
        // The block's bytes and the next block's that changed by a step
        // (ByteSteps), for the steps asked so far of this block.
        unsigned char Step[4];
        std::uint64_t Stepped[4][2];
        int StepsKnown;
        // The bytes of the block and the next whose top bits are Large of a
        // float lane's Top, the last asked; 0 for none yet.
        std::uint64_t Large[2];
        unsigned char TopKnown;
    };
    // The marked lane of `kernel`, the lane-th, if its rule and type let
    // its owner test it from the marks.
    static std::optional<MarkedLane> MarkedLaneOf(ScanKernel& kernel, std::size_t lane);
    // The Lowest of a lane of `settings`.
    static int LowestChangedByte(const ScanSettings& settings);
    // The lane's windows of a block whose bytes `bits` tells.
    static std::uint64_t MarkedWindows(const MarkedLane& lane, BlockBits& bits);
    static std::uint64_t OrderedWindows(const MarkedLane& lane, const BlockBits& bits);
    static std::uint64_t ChangedWindows(const MarkedLane& lane, BlockBits& bits);
    // The bits of the block's bytes, and the next block's, that changed by
    // `step`.
    static const std::uint64_t* SteppedBytes(BlockBits& bits, unsigned char step);
    // Up, UpSigned and Digits of the block at buffer index `block`.
    void CompareBytes(std::int64_t block, BlockBits& bits) const;

    // A lane's kernel, reading the buffers of `owner`.
    ScanKernel(const ScanSettings& laneSettings, const ScanKernel& owner, MatchSink& sink);
    // Chooses how the windows are visited and tested.
    void Configure();
    void RunLanes(std::int64_t base, std::int64_t i0, std::int64_t i1);
    // The owner: the marked lanes over i0 <= i < i1, piece by piece where
    // the alignment counts from another phase.
    void RunMarkedLanes(std::int64_t base, std::int64_t i0, std::int64_t i1);
    void VisitMarkedLanes(std::int64_t base, std::int64_t i0, std::int64_t i1);
    // The first offset past the last window of lane `lane`.
    std::int64_t LaneEnd(std::size_t lane) const;

    template <Reading R>
    void ChooseWidth();
    template <int B, bool BigEndian, Reading R>
    void Choose();
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void ChooseFor();
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void TestWindow(std::int64_t base, std::int64_t i);
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void TestBlock(std::int64_t base, std::int64_t block, std::uint64_t windows);
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void TestRaw(std::int64_t base, std::int64_t i, std::uint64_t raw0, std::uint64_t raw1);
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void VisitDiffering(std::int64_t base, std::int64_t i0, std::int64_t i1);
    // The owner of lanes: marks the bytes i0 <= j < end where Files 1 and 2
    // differ.
    void MarkDiffering(std::int64_t i0, std::int64_t end);
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void VisitPattern(std::int64_t base, std::int64_t i0, std::int64_t i1);
    template <int B, bool BigEndian, Reading R, MatchRule::Test T>
    void VisitEvery(std::int64_t base, std::int64_t i0, std::int64_t i1);
    void VisitNone(std::int64_t, std::int64_t, std::int64_t) {}
    void TestNone(std::int64_t, std::int64_t) {}

    std::unique_ptr<const ScanSettings> OwnSettings;  // a lane's
    const ScanSettings& Settings;
    MatchSink& Sink;
    std::size_t FileCount;
    std::int64_t AlignMask;
    std::int64_t Phase = 0;            // of the windows being tested (AlignmentPhases)
    std::uint64_t SignFlip = 0;        // flips a signed integer's sign bit into its key
    Visit Mode = Visit::None;
    std::size_t PatternFile = 0;       // the file whose wanted value is searched for
    unsigned char PatternByte = 0;     // the first byte of that value's window
    RangeFn RunRange = &ScanKernel::VisitNone;
    OneFn TestOne = &ScanKernel::TestNone;
    BlockFn TestBits = nullptr;
    std::size_t BufferBytes;
    std::vector<Buffer> Buffers;
    std::vector<const unsigned char*> Views;
    std::vector<std::uint64_t> Values;  // the current window's raw bits in each file
    bool Allocated = false;
    // Over several types: the lanes' kernels and where their matches gather.
    std::vector<std::unique_ptr<ScanKernel>> Lanes;
    std::unique_ptr<LaneMatches> Gathered;
    // One bit a byte of the chunk: where Files 1 and 2 differ; the owner's,
    // empty in a kernel of one type.
    std::vector<std::uint64_t> MarkBits;
    bool AnyMarked = false;  // the owner: whether a lane visits the marks
    // The owner: the lanes it tests window by window, in lane order, and
    // the widest of their widths.
    std::vector<MarkedLane> Marked;
    std::vector<bool> InMarked;  // of each lane
    int MarkedWidth = 0;
    bool MarkedCompare = false;  // a marked lane looks at the bytes
    bool MarkedOrder = false;    // a marked lane is Ordered
    bool MarkedEqual = false;    // a marked lane can match where the bytes are equal
    bool Alone = false;          // this run: no other lane can match
    std::int64_t FileOneBytes = std::numeric_limits<std::int64_t>::max();
};

} // namespace marvek
