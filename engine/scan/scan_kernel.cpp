#include "scan/scan_kernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && !defined(MARVEK_GENERIC_KERNEL)
#define MARVEK_USE_SSE2 1
#include <emmintrin.h>
#endif

namespace marvek {

namespace {

constexpr std::size_t Alignment = 4096;

unsigned char* AllocateBuffer(std::size_t bytes)
{
    // Page alignment suits the copy into the buffer and keeps the wide
    // compares on aligned loads.
    return static_cast<unsigned char*>(std::aligned_alloc(Alignment, bytes));
}

// Room for the windows of one chunk and the 7 bytes the last window reaches
// past them, and for the two blocks of 64 bytes a scan over several types
// compares from its last window on, rounded up to whole pages as
// aligned_alloc wants.
std::size_t BufferSize(std::int64_t scanLength)
{
    const auto windows = static_cast<std::size_t>(std::clamp<std::int64_t>(scanLength, 1, ScanKernel::ChunkWindows));
    return (windows + 128 + Alignment - 1) / Alignment * Alignment;
}

// The raw bits of the window at p: one load and, where the order differs
// from the machine's, a byte swap.
template <int B, bool BigEndian>
inline std::uint64_t LoadRaw(const unsigned char* p)
{
    // Swap is true for big-endian data on a little-endian machine and for little-endian data on a
    // big-endian one. The loads go through memcpy because a window may start at any address.
    constexpr bool Swap = BigEndian == (std::endian::native == std::endian::little);
    if constexpr (B == 1) {
        return p[0];
    } else if constexpr (B == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return Swap ? __builtin_bswap16(v) : v;
    } else if constexpr (B == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return Swap ? __builtin_bswap32(v) : v;
    } else if constexpr (B == 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return Swap ? __builtin_bswap64(v) : v;
    } else {
        std::uint64_t v = 0;
        for (int i = 0; i < B; ++i) {
            // Takes the most significant byte first: the little-endian bytes 01 02 03 give
            // 0x030201.
            v = v << 8 | p[BigEndian ? i : B - 1 - i];
        }
        return v;
    }
}

// One bit per byte of a 64-byte block: set where the two blocks differ.
inline std::uint64_t DifferenceMask(const unsigned char* a, const unsigned char* c)
{
#if defined(MARVEK_USE_SSE2)
    std::uint64_t equal = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * part));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * part));
        const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        equal |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    // The compare marks equal bytes, so the bits are inverted. Bit 0 is the lowest address, as in
    // the loop below, and VisitDiffering relies on that to go through the differences in offset
    // order.
    return ~equal;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= static_cast<std::uint64_t>(a[i] != c[i]) << i;
    }
    return mask;
#endif
}

// The bits of the windows whose byte k is marked in `here` (the block's)
// and `after` (the next block's).
inline std::uint64_t Shifted(std::uint64_t here, std::uint64_t after, int k)
{
    return k == 0 ? here : here >> k | after << (64 - k);
}

// One bit per byte of a 64-byte block in each: where c's byte is greater
// than a's, the same with the bytes read as signed, and where both hold two
// BCD digits.
template <bool Orders>
inline void ByteOrders(const unsigned char* a, const unsigned char* c, std::uint64_t& up, std::uint64_t& upSigned,
                       std::uint64_t& digits)
{
#if defined(MARVEK_USE_SSE2)
    up = 0;
    upSigned = 0;
    digits = 0;
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i ten = _mm_set1_epi8(10);
    const auto bcd = [&](__m128i v) {
        const __m128i units = _mm_and_si128(v, low);
        const __m128i tens = _mm_and_si128(_mm_srli_epi16(v, 4), low);
        return _mm_and_si128(_mm_cmplt_epi8(units, ten), _mm_cmplt_epi8(tens, ten));
    };
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * part));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * part));
        if constexpr (Orders) {
            const auto greater = static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, y), y)) & ~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            const auto greaterSigned = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(y, x)));
            up |= static_cast<std::uint64_t>(greater) << (16 * part);
            upSigned |= static_cast<std::uint64_t>(greaterSigned) << (16 * part);
        }
        const auto both = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_and_si128(bcd(x), bcd(y))));
        digits |= static_cast<std::uint64_t>(both) << (16 * part);
    }
#else
    up = 0;
    upSigned = 0;
    digits = 0;
    const auto bcd = [](unsigned char v) { return (v & 0x0F) < 10 && (v >> 4) < 10; };
    for (int i = 0; i < 64; ++i) {
        up |= static_cast<std::uint64_t>(c[i] > a[i]) << i;
        upSigned |= static_cast<std::uint64_t>(static_cast<signed char>(c[i]) > static_cast<signed char>(a[i])) << i;
        digits |= static_cast<std::uint64_t>(bcd(a[i]) && bcd(c[i])) << i;
    }
#endif
}

// One bit per byte of a 64-byte block: where c's byte less a's is `step`,
// modulo 256.
inline std::uint64_t ByteSteps(const unsigned char* a, const unsigned char* c, unsigned char step)
{
#if defined(MARVEK_USE_SSE2)
    std::uint64_t mask = 0;
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(step));
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * part));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * part));
        const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_sub_epi8(y, x), wanted)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= static_cast<std::uint64_t>(static_cast<unsigned char>(c[i] - a[i]) == step) << i;
    }
    return mask;
#endif
}

// One bit per byte of a 64-byte block: where a's byte or c's, but for its
// top bit, is `least` or more.
inline std::uint64_t TopAtLeast(const unsigned char* a, const unsigned char* c, unsigned char least)
{
#if defined(MARVEK_USE_SSE2)
    std::uint64_t mask = 0;
    const __m128i low = _mm_set1_epi8(0x7F);
    const __m128i floor = _mm_set1_epi8(static_cast<char>(least));
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * part));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * part));
        const __m128i larger = _mm_max_epu8(_mm_and_si128(x, low), _mm_and_si128(y, low));
        const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(larger, floor), larger)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * part);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= static_cast<std::uint64_t>(std::max(a[i] & 0x7F, c[i] & 0x7F) >= least) << i;
    }
    return mask;
#endif
}

} // namespace

ScanKernel::ScanKernel(const ScanSettings& settings, std::size_t fileCount, std::int64_t scanLength, MatchSink& sink)
    : Settings(settings), Sink(sink), FileCount(fileCount), AlignMask(std::max(settings.Align, 1) - 1),
      SignFlip(settings.Type.SignBit()), BufferBytes(BufferSize(scanLength)), Values(fileCount, 0)
{
    Allocated = true;
    for (std::size_t k = 0; k < fileCount; ++k) {
        Buffers.emplace_back(AllocateBuffer(BufferBytes));
        Allocated = Allocated && Buffers.back() != nullptr;
        Views.push_back(Buffers.back().get());
    }
    if (!Allocated) {
        return;
    }
    if (!settings.Typed()) {
        Configure();
        return;
    }
    Gathered = std::make_unique<LaneMatches>(fileCount);
    if (settings.LanesInAnyOrder) {
        Gathered->PassTo(&sink);
    }
    MarkBits.assign(BufferBytes / 64 + 1, 0);
    for (const TypeLane& lane : settings.Lanes) {
        ScanSettings one = settings;
        one.Lanes.clear();
        one.TypedCandidates = nullptr;
        one.TypedStretches = nullptr;
        one.Type = lane.Type;
        one.Rule = lane.Rule;
        one.Align = lane.Align;
        Lanes.push_back(std::unique_ptr<ScanKernel>(new ScanKernel(one, *this, *Gathered)));
        const std::optional<MarkedLane> marked = MarkedLaneOf(*Lanes.back(), Lanes.size() - 1);
        InMarked.push_back(marked.has_value());
        if (marked) {
            AnyMarked = true;
            Marked.push_back(*marked);
            MarkedWidth = std::max(MarkedWidth, marked->Width);
            MarkedCompare = MarkedCompare || marked->Windows == Reach::Ordered || marked->Lowest >= 0 || marked->Top != 0;
            MarkedOrder = MarkedOrder || marked->Windows == Reach::Ordered;
            MarkedEqual = MarkedEqual || marked->Windows == Reach::Every || marked->Windows == Reach::SameFloat ||
                          (marked->Windows == Reach::Ordered && marked->Equal);
        }
    }
}

std::optional<ScanKernel::MarkedLane> ScanKernel::MarkedLaneOf(ScanKernel& kernel, std::size_t lane)
{
    using T = MatchRule::Test;
    const ValueType& type = kernel.Settings.Type;
    const MatchRule& rule = kernel.Settings.Rule;
    const T test = rule.Kind;
    if (kernel.TestBits == nullptr || (kernel.Mode != Visit::Differing && kernel.Mode != Visit::Every)) {
        return std::nullopt;
    }
    MarkedLane marked{&kernel, lane, type.Width, type.BigEndian, Reach::Differing, LowestChangedByte(kernel.Settings),
                      test == T::Unchanged || test == T::NotIncreased || test == T::NotDecreased,
                      test == T::Increased || test == T::NotDecreased || test == T::Differ,
                      test == T::Decreased || test == T::NotIncreased || test == T::Differ,
                      type.Signed && type.IsInteger(), type.IsBcd(), {0, 0}, 0, 0, 0};
    const bool byAmount = test == T::IncreasedBy || test == T::DecreasedBy || test == T::ChangedBy;
    if (byAmount && type.IsFloat() && std::fabs(rule.Operand.Real) - rule.Tolerance > 0) {
        // A quarter of the amount, for room in the rounding of the half.
        const double least = (std::fabs(rule.Operand.Real) - rule.Tolerance) / 4;
        const std::uint64_t raw = type.Width == 4 ? std::bit_cast<std::uint32_t>(static_cast<float>(least))
                                                  : std::bit_cast<std::uint64_t>(least);
        marked.Top = static_cast<unsigned char>((raw >> (8 * type.Width - 8)) & 0x7F);
    }
    if (marked.Lowest >= 0 && marked.Lowest < type.Width && type.IsInteger()) {
        const auto step = static_cast<unsigned char>(rule.Operand.Key >> (8 * marked.Lowest));
        const auto back = static_cast<unsigned char>(256 - step);
        marked.Steps[0] = test == T::DecreasedBy ? back : step;
        marked.Steps[1] = back;
        marked.StepCount = test == T::ChangedBy ? 2 : 1;
    }
    const bool ordered = marked.Equal || marked.Greater || marked.Less;
    if (kernel.Mode == Visit::Every && !marked.Equal) {
        return std::nullopt;  // a test on the values alone: every window, lane by lane
    }
    if (ordered && !type.IsFloat()) {
        marked.Windows = Reach::Ordered;
    } else if (kernel.Mode == Visit::Every) {
        marked.Windows = test == T::Unchanged && rule.Tolerance == 0 ? Reach::SameFloat : Reach::Every;
    }
    return marked;
}

ScanKernel::ScanKernel(const ScanSettings& laneSettings, const ScanKernel& owner, MatchSink& sink)
    : OwnSettings(std::make_unique<const ScanSettings>(laneSettings)), Settings(*OwnSettings), Sink(sink),
      FileCount(owner.FileCount), AlignMask(std::max(laneSettings.Align, 1) - 1),
      SignFlip(laneSettings.Type.SignBit()), BufferBytes(owner.BufferBytes), Views(owner.Views),
      Values(owner.FileCount, 0), Allocated(true)
{
    Configure();
}

void ScanKernel::Configure()
{
    const MatchRule& rule = Settings.Rule;
    const ValueType& type = Settings.Type;
    if (rule.Impossible || FileCount < 2 || !type.Valid()) {
        return;
    }
    // A wanted value has one window of bytes, and so a first byte to look
    // for, unless it is a float compared within a tolerance or a zero,
    // which two bit patterns hold.
    const auto wanted = std::find_if(rule.Wanted.begin(), rule.Wanted.end(), [](const auto& w) { return w.has_value(); });
    const bool onePattern =
        wanted != rule.Wanted.end() && (!type.IsFloat() || (rule.Tolerance == 0 && (*wanted)->Real != 0));
    if (rule.NeedsFirstPairToDiffer(type)) {
        Mode = Visit::Differing;
    } else if (rule.Kind == MatchRule::Test::Values && onePattern) {
        Mode = Visit::Pattern;
        PatternFile = static_cast<std::size_t>(wanted - rule.Wanted.begin());
        const std::uint64_t raw = type.IsFloat() ? type.RawOfReal((*wanted)->Real) : type.RawOfKey((*wanted)->Key);
        PatternByte = type.ByteOf(raw, 0);
    } else {
        Mode = Visit::Every;
    }
    switch (type.Number) {
    case ValueType::Kind::Integer: ChooseWidth<Reading::Integer>(); break;
    case ValueType::Kind::Bcd: ChooseWidth<Reading::Bcd>(); break;
    case ValueType::Kind::Float: ChooseWidth<Reading::Float>(); break;
    }
}

std::int64_t ScanKernel::LaneEnd(std::size_t lane) const
{
    return FileOneBytes - (Lanes[lane]->Settings.Type.Width - 1);
}

void ScanKernel::MarkDiffering(std::int64_t i0, std::int64_t end)
{
    // Whole 64-byte blocks from the one that holds i0: the buffers are
    // page-aligned and hold whole pages, and the lanes look only at the
    // bits of the bytes they read.
    const unsigned char* a = Views[0];
    const unsigned char* c = Views[1];
    constexpr std::int64_t Stretch = 1024;
    for (std::int64_t k = i0 & ~std::int64_t{63}; k < end; k += 64) {
        if ((k & (Stretch - 1)) == 0 && end - k >= Stretch && std::memcmp(a + k, c + k, Stretch) == 0) {
            std::fill_n(MarkBits.begin() + k / 64, Stretch / 64, 0);
            k += Stretch - 64;
            continue;
        }
        MarkBits[static_cast<std::size_t>(k / 64)] = DifferenceMask(a + k, c + k);
    }
}

void ScanKernel::RunLanes(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    if (AnyMarked && i0 < i1) {
        // Once for every lane that visits the differing windows.
        MarkDiffering(i0, i1 + Settings.WidestWidth() - 1);
        // Where no other lane can match, the marked lanes' matches go on to
        // the sink block by block.
        Alone = true;
        for (std::size_t lane = 0; lane < Lanes.size(); ++lane) {
            Alone = Alone && (InMarked[lane] || Lanes[lane]->Mode == Visit::None);
        }
        Gathered->StartRun();
        RunMarkedLanes(base, i0, i1);
    }
    for (std::size_t lane = 0; lane < Lanes.size(); ++lane) {
        if (InMarked[lane]) {
            continue;
        }
        Gathered->StartRun();
        Gathered->SetLane(lane);
        Lanes[lane]->Run(base, i0, std::min(i1, LaneEnd(lane) - base));
    }
    Gathered->Deliver(Sink);
}

void ScanKernel::RunMarkedLanes(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    bool aligned = false;
    for (MarkedLane& lane : Marked) {
        lane.End = std::min(i1, LaneEnd(lane.Lane) - base);
        aligned = aligned || lane.Kernel->AlignMask != 0;
    }
    const std::vector<AlignmentPhases::Stretch>& shifted = Settings.Phases.Stretches();
    if (!aligned || shifted.empty()) {
        VisitMarkedLanes(base, i0, i1);
        return;
    }
    // Piece by piece, each within one stretch of a phase or between them,
    // as a lane's own Run goes.
    auto stretch = std::upper_bound(shifted.begin(), shifted.end(), base + i0,
                                    [](std::int64_t at, const AlignmentPhases::Stretch& s) { return at < s.End; });
    while (i0 < i1) {
        std::int64_t stop = i1;
        std::int64_t phase = 0;
        if (stretch != shifted.end()) {
            if (base + i0 < stretch->Start) {
                stop = std::min(i1, stretch->Start - base);
            } else {
                stop = std::min(i1, stretch->End - base);
                phase = stretch->Phase;
                ++stretch;
            }
        }
        for (MarkedLane& lane : Marked) {
            lane.Kernel->Phase = phase;
        }
        VisitMarkedLanes(base, i0, stop);
        i0 = stop;
    }
    for (MarkedLane& lane : Marked) {
        lane.Kernel->Phase = 0;
    }
}

int ScanKernel::LowestChangedByte(const ScanSettings& settings)
{
    // Two integers that change by exactly N differ, modulo 2^(8 * width),
    // by N or -N, whose lowest byte that is not zero is N's; a sign bit
    // flipped in both changes nothing there. So the lowest byte where the
    // two differ is that byte. BCD digits the same in pairs of digits, a
    // pair the byte that holds it.
    const MatchRule& rule = settings.Rule;
    const ValueType& type = settings.Type;
    const bool byAmount = rule.Kind == MatchRule::Test::IncreasedBy || rule.Kind == MatchRule::Test::DecreasedBy ||
                          rule.Kind == MatchRule::Test::ChangedBy;
    if (!byAmount || type.IsFloat() || rule.Operand.Key == 0) {
        return -1;
    }
    const std::uint64_t radix = type.IsBcd() ? 100 : 256;
    int lowest = 0;
    for (std::uint64_t amount = rule.Operand.Key; amount % radix == 0; amount /= radix) {
        ++lowest;
    }
    return lowest;
}

std::uint64_t ScanKernel::MarkedWindows(const MarkedLane& lane, BlockBits& bits)
{
    const int width = lane.Width;
    switch (lane.Windows) {
    case Reach::Every: return ~std::uint64_t{0};
    case Reach::Ordered: return OrderedWindows(lane, bits);
    case Reach::SameFloat:
        if (!lane.BigEndian) {
            return ~bits.Any[width - 1];
        } else {
            std::uint64_t rest = 0;
            for (int k = 1; k < width; ++k) {
                rest |= bits.Differ[k];
            }
            return ~rest;
        }
    case Reach::Differing: break;
    }
    if (lane.Top != 0) {
        if (bits.TopKnown != lane.Top) {
            // Floats of one width share it: compared once a block for them.
            for (int half = 0; half < 2; ++half) {
                bits.Large[half] = TopAtLeast(bits.First + 64 * half, bits.Second + 64 * half, lane.Top);
            }
            bits.TopKnown = lane.Top;
        }
        return bits.Any[width] & Shifted(bits.Large[0], bits.Large[1], lane.BigEndian ? 0 : width - 1);
    }
    return lane.Lowest < 0 ? bits.Any[width] : ChangedWindows(lane, bits);
}

std::uint64_t ScanKernel::ChangedWindows(const MarkedLane& lane, BlockBits& bits)
{
    // The byte of the lowest significance that can differ differs, none
    // below it; an integer's by the amount's byte there, BCD digits in
    // every byte.
    const int width = lane.Width;
    if (lane.Lowest >= width) {
        return 0;
    }
    const int at = lane.BigEndian ? width - 1 - lane.Lowest : lane.Lowest;
    std::uint64_t below = 0;
    for (int s = 0; s < lane.Lowest; ++s) {
        below |= bits.Differ[lane.BigEndian ? width - 1 - s : s];
    }
    std::uint64_t windows = bits.Differ[at] & ~below;
    if (lane.Bcd) {
        for (int k = 0; k < width; ++k) {
            windows &= bits.Digits[k];
        }
    }
    if (lane.StepCount > 0) {
        std::uint64_t stepped[2] = {};
        for (int n = 0; n < lane.StepCount; ++n) {
            const std::uint64_t* some = SteppedBytes(bits, lane.Steps[n]);
            stepped[0] |= some[0];
            stepped[1] |= some[1];
        }
        windows &= Shifted(stepped[0], stepped[1], at);
    }
    return windows;
}

const std::uint64_t* ScanKernel::SteppedBytes(BlockBits& bits, unsigned char step)
{
    // The lanes of a scan mostly ask the same steps: each is compared once
    // a block, while there is room to keep it.
    for (int n = 0; n < bits.StepsKnown; ++n) {
        if (bits.Step[n] == step) {
            return bits.Stepped[n];
        }
    }
    const int slot = bits.StepsKnown < 4 ? bits.StepsKnown++ : 3;
    bits.Step[slot] = step;
    for (int half = 0; half < 2; ++half) {
        bits.Stepped[slot][half] = ByteSteps(bits.First + 64 * half, bits.Second + 64 * half, step);
    }
    return bits.Stepped[slot];
}

std::uint64_t ScanKernel::OrderedWindows(const MarkedLane& lane, const BlockBits& bits)
{
    // The most significant byte that differs tells which value is greater:
    // its bytes compared, the top one as signed bytes where the type is;
    // BCD digits compare as their bytes do, where every byte holds two.
    const int width = lane.Width;
    std::uint64_t open = ~std::uint64_t{0};  // no byte above differs
    std::uint64_t greater = 0;
    for (int s = width - 1; s >= 0; --s) {
        const int k = lane.BigEndian ? width - 1 - s : s;
        const std::uint64_t up = s == width - 1 && lane.Signed ? bits.UpSigned[k] : bits.Up[k];
        greater |= open & bits.Differ[k] & up;
        open &= ~bits.Differ[k];
    }
    std::uint64_t windows = (lane.Equal ? open : 0) | (lane.Greater ? greater : 0) |
                            (lane.Less ? ~open & ~greater : 0);
    if (lane.Bcd) {
        for (int k = 0; k < width; ++k) {
            windows &= bits.Digits[k];
        }
    }
    return windows;
}

void ScanKernel::CompareBytes(std::int64_t block, BlockBits& bits) const
{
    // The block's 64 bytes and the 64 after it (the buffers hold them).
    std::uint64_t up[2] = {};
    std::uint64_t upSigned[2] = {};
    std::uint64_t digits[2] = {};
    for (int half = 0; half < 2; ++half) {
        const unsigned char* a = Views[0] + block + 64 * half;
        const unsigned char* c = Views[1] + block + 64 * half;
        // The order of the bytes only where a lane is Ordered.
        MarkedOrder ? ByteOrders<true>(a, c, up[half], upSigned[half], digits[half])
                    : ByteOrders<false>(a, c, up[half], upSigned[half], digits[half]);
    }
    for (int k = 0; k < MarkedWidth; ++k) {
        bits.Up[k] = Shifted(up[0], up[1], k);
        bits.UpSigned[k] = Shifted(upSigned[0], upSigned[1], k);
        bits.Digits[k] = Shifted(digits[0], digits[1], k);
    }
}

void ScanKernel::VisitMarkedLanes(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    // Block by block of 64 windows: from the marks of its bytes and the
    // next block's, and where a lane needs it the order of its bytes, the
    // windows each lane tests, lane after lane; the block's matches are
    // then put in (offset, lane) order. Marks of bytes past the chunk's
    // marked ones are never looked at: no tested window of a lane reaches
    // them.
    std::int64_t last = i0;
    for (const MarkedLane& lane : Marked) {
        last = std::max(last, std::min(lane.End, i1));
    }
    const std::uint64_t* marks = MarkBits.data();
    BlockBits bits{};
    for (std::int64_t block = i0 & ~std::int64_t{63}; block < last; block += 64) {
        const std::uint64_t here = marks[block >> 6];
        const std::uint64_t after = marks[(block >> 6) + 1];
        if (!MarkedEqual && here == 0 && (after & ((std::uint64_t{1} << (MarkedWidth - 1)) - 1)) == 0) {
            continue;
        }
        bits.Differ[0] = here;
        bits.Any[1] = here;
        for (int k = 1; k < MarkedWidth; ++k) {
            bits.Differ[k] = Shifted(here, after, k);
            bits.Any[k + 1] = bits.Any[k] | bits.Differ[k];
        }
        if (MarkedCompare) {
            CompareBytes(block, bits);
            bits.First = Views[0] + block;
            bits.Second = Views[1] + block;
            bits.StepsKnown = 0;
            bits.TopKnown = 0;
        }
        const std::uint64_t from = block < i0 ? ~std::uint64_t{0} << (i0 - block) : ~std::uint64_t{0};
        const std::size_t before = Gathered->Count();
        int matched = 0;
        for (const MarkedLane& lane : Marked) {
            const std::int64_t stop = std::min(lane.End, i1) - block;
            if (stop <= 0) {
                continue;
            }
            std::uint64_t windows = MarkedWindows(lane, bits) & from;
            if (stop < 64) {
                windows &= (std::uint64_t{1} << stop) - 1;
            }
            if (windows != 0) {
                const std::size_t had = Gathered->Count();
                Gathered->SetLane(lane.Lane);
                (lane.Kernel->*lane.Kernel->TestBits)(base, block, windows);
                matched += Gathered->Count() != had;
            }
        }
        if (matched > 1) {
            Gathered->Order(before, base + block);
        }
        if (Alone && matched > 0) {
            Gathered->Deliver(Sink);
        }
    }
}

void ScanKernel::RunAtLane(std::int64_t base, std::int64_t i, std::size_t lane)
{
    if (lane >= Lanes.size() || base + i >= LaneEnd(lane)) {
        return;
    }
    // One window of one lane: its match, if any, is in order as it comes.
    Gathered->SetLane(lane);
    Gathered->Forward(&Sink);
    Lanes[lane]->RunAt(base, i);
    Gathered->Forward(nullptr);
}

// Widths a reading lacks are not instantiated, and meeting one at run time leaves the do-nothing
// defaults in place. One byte has no order, so width 1 has a single form.
template <ScanKernel::Reading R>
void ScanKernel::ChooseWidth()
{
    // The widths each kind has: integers 1 to 4 and 8, BCD 1 to 4, floats 4
    // and 8.
    const bool big = Settings.Type.BigEndian;
    switch (Settings.Type.Width) {
    case 1:
        if constexpr (R != Reading::Float) {
            Choose<1, false, R>();
        }
        break;
    case 2:
        if constexpr (R != Reading::Float) {
            big ? Choose<2, true, R>() : Choose<2, false, R>();
        }
        break;
    case 3:
        if constexpr (R != Reading::Float) {
            big ? Choose<3, true, R>() : Choose<3, false, R>();
        }
        break;
    case 4: big ? Choose<4, true, R>() : Choose<4, false, R>(); break;
    case 8:
        if constexpr (R != Reading::Bcd) {
            big ? Choose<8, true, R>() : Choose<8, false, R>();
        }
        break;
    default: break;
    }
}

template <int B, bool BigEndian, ScanKernel::Reading R>
void ScanKernel::Choose()
{
    MatchRule::WithTest(Settings.Rule.Kind,
                        [this]<MatchRule::Test T>() { this->template ChooseFor<B, BigEndian, R, T>(); });
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
void ScanKernel::ChooseFor()
{
    TestOne = &ScanKernel::TestWindow<B, BigEndian, R, T>;
    TestBits = &ScanKernel::TestBlock<B, BigEndian, R, T>;
    switch (Mode) {
    case Visit::Differing:
        // A lane's differing windows are visited by its owner, from the
        // marks (VisitMarkedLanes).
        RunRange = &ScanKernel::VisitDiffering<B, BigEndian, R, T>;
        break;
    case Visit::Pattern: RunRange = &ScanKernel::VisitPattern<B, BigEndian, R, T>; break;
    case Visit::Every: RunRange = &ScanKernel::VisitEvery<B, BigEndian, R, T>; break;
    case Visit::None: break;
    }
}

// Without the zeros, windows near the end of a shorter file would read whatever the buffer held
// before. The caller keeps `bytes` within Capacity().
void ScanKernel::Prepare(std::size_t file, std::size_t bytes, std::size_t got)
{
    if (got < bytes) {
        std::memset(Buffers[file].get() + got, 0, bytes - got);
    }
}

void ScanKernel::Run(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    if (!Lanes.empty()) {
        RunLanes(base, i0, i1);
        return;
    }
    const std::vector<AlignmentPhases::Stretch>& shifted = Settings.Phases.Stretches();
    if (AlignMask == 0 || shifted.empty()) {
        if (i0 < i1) {
            (this->*RunRange)(base, i0, i1);
        }
        return;
    }
    // Piece by piece, each within one stretch of a phase or between them.
    auto stretch = std::upper_bound(shifted.begin(), shifted.end(), base + i0,
                                    [](std::int64_t at, const AlignmentPhases::Stretch& s) { return at < s.End; });
    while (i0 < i1) {
        std::int64_t stop = i1;
        Phase = 0;
        if (stretch != shifted.end()) {
            if (base + i0 < stretch->Start) {
                stop = std::min(i1, stretch->Start - base);
            } else {
                stop = std::min(i1, stretch->End - base);
                Phase = stretch->Phase;
                ++stretch;
            }
        }
        (this->*RunRange)(base, i0, stop);
        i0 = stop;
    }
    Phase = 0;
}

void ScanKernel::RunAt(std::int64_t base, std::int64_t i)
{
    Phase = AlignMask == 0 ? 0 : Settings.Phases.PhaseAt(base + i);
    (this->*TestOne)(base, i);
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
inline __attribute__((always_inline)) void ScanKernel::TestWindow(std::int64_t base, std::int64_t i)
{
    if (((base + i - Phase) & AlignMask) != 0) {
        return;
    }
    TestRaw<B, BigEndian, R, T>(base, i, LoadRaw<B, BigEndian>(Views[0] + i), LoadRaw<B, BigEndian>(Views[1] + i));
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
void ScanKernel::TestBlock(std::int64_t base, std::int64_t block, std::uint64_t windows)
{
    // Each window's bits from its first 8 bytes read as a little-endian
    // number: the low bytes, or those bytes the other way round (the
    // buffers hold 7 bytes past the last window).
    constexpr int Unused = 64 - 8 * B;
    const unsigned char* a = Views[0] + block;
    const unsigned char* c = Views[1] + block;
    while (windows != 0) {
        const int at = std::countr_zero(windows);
        windows &= windows - 1;
        const std::int64_t i = block + at;
        if (((base + i - Phase) & AlignMask) != 0) {
            continue;
        }
        const std::uint64_t first = LoadRaw<8, false>(a + at) << Unused;
        const std::uint64_t second = LoadRaw<8, false>(c + at) << Unused;
        if constexpr (BigEndian) {
            TestRaw<B, BigEndian, R, T>(base, i, __builtin_bswap64(first), __builtin_bswap64(second));
        } else {
            TestRaw<B, BigEndian, R, T>(base, i, first >> Unused, second >> Unused);
        }
    }
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
inline __attribute__((always_inline)) void ScanKernel::TestRaw(std::int64_t base, std::int64_t i, std::uint64_t raw0,
                                                               std::uint64_t raw1)
{
    using N = std::conditional_t<R == Reading::Float, double, std::uint64_t>;
    // Whether the rules can compare the bits, and the number they compare.
    const auto comparable = [](std::uint64_t raw) {
        if constexpr (T == MatchRule::Test::Every || R == Reading::Integer) {
            return true;
        } else if constexpr (R == Reading::Bcd) {
            return ValueType::BcdDigits(raw);
        } else if constexpr (B == 4) {
            return !std::isnan(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        } else {
            return !std::isnan(std::bit_cast<double>(raw));
        }
    };
    const auto number = [&](std::uint64_t raw) -> N {
        if constexpr (R == Reading::Integer) {
            return raw ^ SignFlip;
        } else if constexpr (R == Reading::Bcd) {
            return ValueType::BcdValue(raw);
        } else if constexpr (B == 4) {
            return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        } else {
            return std::bit_cast<double>(raw);
        }
    };
    // Files 1 and 2 first, in registers: most windows fail there. Then file
    // by file, so that a failed condition skips the remaining loads.
    const MatchRule& rule = Settings.Rule;
    // Each condition whole, without a branch inside: whether a value is a
    // number and whether it passes are as unforeseeable as the bytes.
    if (!(comparable(raw0) & comparable(raw1))) {
        return;
    }
    const N first = number(raw0);
    const N second = number(raw1);
    if (!(rule.Accepts<T, N>(0, first, first) & rule.Accepts<T, N>(1, first, second))) {
        return;
    }
    Values[0] = raw0;
    Values[1] = raw1;
    N previous = second;
    for (std::size_t k = 2; k < FileCount; ++k) {
        const std::uint64_t raw = LoadRaw<B, BigEndian>(Views[k] + i);
        if (!comparable(raw)) {
            return;
        }
        const N value = number(raw);
        if (!rule.Accepts<T, N>(k, rule.AgainstFirst ? first : previous, value)) {
            return;
        }
        Values[k] = raw;
        previous = value;
    }
    Sink.OnMatch(base + i, Values);
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
void ScanKernel::VisitDiffering(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    const unsigned char* a = Views[0];
    const unsigned char* c = Views[1];
    // A differing byte at j lies in the windows j-B+1 .. j; the bytes to look
    // at run to the end of the segment's last window.
    const std::int64_t byteEnd = i1 + B - 1;
    std::int64_t next = i0;
    // `next` is the first window not yet tested, so windows shared by nearby differences run once.
    // With 4-byte windows, a difference at 10 tests 7 to 10 and one at 12 then tests only 11 and
    // 12. The calls must come with rising j.
    auto visit = [&](std::int64_t j) {
        const std::int64_t hi = std::min(j, i1 - 1);
        for (std::int64_t w = std::max(next, j - B + 1); w <= hi; ++w) {
            TestWindow<B, BigEndian, R, T>(base, w);
        }
        next = std::max(next, hi + 1);
    };

    constexpr std::int64_t Stretch = 1024;
    std::int64_t k = i0;
    int equalBlocks = 2;
    while (byteEnd - k >= 64) {
        // Equal stretches go by in bulk once two blocks in a row were equal;
        // where the files differ often, the bulk check would only fail.
        if (equalBlocks >= 2) {
            while (byteEnd - k >= Stretch && std::memcmp(a + k, c + k, Stretch) == 0) {
                k += Stretch;
            }
            // DifferenceMask reads 64 bytes at a time, so a shorter rest is left to the byte loop
            // at the end.
            if (byteEnd - k < 64) {
                break;
            }
        }
        std::uint64_t mask = DifferenceMask(a + k, c + k);
        equalBlocks = mask == 0 ? equalBlocks + 1 : 0;
        while (mask != 0) {
            visit(k + std::countr_zero(mask));
            mask &= mask - 1;
        }
        k += 64;
    }
    for (; k < byteEnd; ++k) {
        if (a[k] != c[k]) {
            visit(k);
        }
    }
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
void ScanKernel::VisitPattern(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    const unsigned char* a = Views[PatternFile];
    const unsigned char* p = a + i0;
    const unsigned char* const end = a + i1;
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, PatternByte, static_cast<std::size_t>(end - p)));
        if (p == nullptr) {
            break;
        }
        // One equal byte only makes a candidate; TestWindow checks the whole window, the alignment
        // and the other files. Moving on by one byte keeps overlapping candidates.
        TestWindow<B, BigEndian, R, T>(base, p - a);
        ++p;
    }
}

template <int B, bool BigEndian, ScanKernel::Reading R, MatchRule::Test T>
void ScanKernel::VisitEvery(std::int64_t base, std::int64_t i0, std::int64_t i1)
{
    // The first aligned offset at or after base + i0.
    std::int64_t i = i0 + ((AlignMask + 1 - ((base + i0 - Phase) & AlignMask)) & AlignMask);
    for (; i < i1; i += AlignMask + 1) {
        TestWindow<B, BigEndian, R, T>(base, i);
    }
}

} // namespace marvek
