/*
 * Finds the windows of 1 to 4 bytes at which two buffers hold a match, and reports each to the
 * owning Comparer. The constructor turns the owner's settings into a test and a mode; Run turns
 * positions into buffer indices, and RunWidth picks the loop compiled for the width.
 * VisitDiffering looks just at windows that hold a differing byte, VisitPattern searches for a
 * value both files share, and both end in Record. The buffers have to be filled before Run, with
 * Prepare zeroing what the second one lacks.
 */
#include "scan_kernel.h"

#include "comparer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) && !defined(MARVEK_GENERIC_KERNEL)
#define MARVEK_USE_SSE2 1
#include <emmintrin.h>
#endif

namespace marvek {

namespace {

constexpr std::size_t Alignment = 4096;

unsigned char* AllocateBuffer(std::size_t bytes)
{
    // Page alignment suits the kernel's copy into the buffer and keeps the
    // wide compares on aligned loads.
    return static_cast<unsigned char*>(std::aligned_alloc(Alignment, bytes));
}

// Room for the windows of one chunk and the 3 bytes the last window reaches
// past them, rounded up to whole pages as aligned_alloc wants.
std::size_t BufferSize(std::int64_t scanLength)
{
    const auto windows = static_cast<std::size_t>(std::min(scanLength, ScanKernel::ChunkWindows));
    // 4097 bytes needed become two pages, 8192.
    return (windows + 3 + Alignment - 1) / Alignment * Alignment;
}

template <int B>
inline std::int64_t Load(const unsigned char* p)
{
    // The first byte is the lowest: bytes 34 12 (hex) load as 0x1234. Going through an unsigned
    // 32-bit value keeps the result from being negative, so it never equals the -1 of WholeValue.
    std::uint32_t v = p[0];
    if constexpr (B > 1) {
        v |= static_cast<std::uint32_t>(p[1]) << 8;
    }
    if constexpr (B > 2) {
        v |= static_cast<std::uint32_t>(p[2]) << 16;
    }
    if constexpr (B > 3) {
        v |= static_cast<std::uint32_t>(p[3]) << 24;
    }
    return v;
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
    // Bit i stands for byte i, so the lowest set bit is the first difference.
    return ~equal;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= static_cast<std::uint64_t>(a[i] != c[i]) << i;
    }
    return mask;
#endif
}

// An exact value as a window value, or -1 when no window can equal it.
std::int64_t WholeValue(double value, int byteSize)
{
    // The negated test also turns away a NaN. At one byte 255 passes, while 256, 3.5 and -1 give
    // -1.
    if (!(value >= 0.0) || value >= std::ldexp(1.0, 8 * byteSize) || std::floor(value) != value) {
        return -1;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

ScanKernel::ScanKernel(Comparer& owner, int byteSize, std::int64_t scanLength)
    : Owner(owner), Width(byteSize), BufferBytes(BufferSize(scanLength)), Buffer1(AllocateBuffer(BufferBytes)),
      Buffer2(AllocateBuffer(BufferBytes))
{
    const std::int64_t top = std::int64_t{1} << (8 * byteSize);
    switch (owner.SearchMethod) {
    case MethodZero:
        Wanted1 = owner.ZeroValue;
        KernelTest = owner.ZeroFile == 1 ? Test::ZeroInFile1 : Test::ZeroInFile2;
        // A match needs the zero value in one file and another value in the other, so its window
        // holds a differing byte. A zero value that does not fit the width can match nothing.
        KernelMode = (Wanted1 >= 0 && Wanted1 < top) ? Mode::Differing : Mode::None;
        break;
    case MethodExact:
        KernelTest = Test::Exact;
        Wanted1 = owner.ExactValues[0] ? WholeValue(*owner.ExactValues[0], byteSize) : -1;
        Wanted2 = owner.ExactValues[1] ? WholeValue(*owner.ExactValues[1], byteSize) : -1;
        if (Wanted1 < 0 || Wanted2 < 0) {
            KernelMode = Mode::None;
        } else {
            // Two different values can match only where the files differ. Equal ones match where
            // the files agree, which the walk over differences would pass by, so they need the
            // pattern search.
            KernelMode = Wanted1 == Wanted2 ? Mode::Pattern : Mode::Differing;
        }
        break;
    default:
        KernelTest = Test::Difference;
        KernelMode = Mode::Differing;
        break;
    }
}

void ScanKernel::Prepare(std::size_t bytes, std::size_t got2)
{
    // Bytes of the second buffer from got2 on are compared as 0, not as what an earlier chunk left
    // there.
    if (got2 < bytes) {
        std::memset(Buffer2.get() + got2, 0, bytes - got2);
    }
}

void ScanKernel::Run(std::int64_t base, std::int64_t first, std::int64_t last)
{
    // Positions count from 1 and last is included, while i1 is one past the last index: base 0,
    // first 1 and last 100 give the indices 0 to 99. Index w is position firstPosition + w.
    const std::int64_t i0 = first - 1 - base;
    const std::int64_t i1 = last - base;
    const std::int64_t firstPosition = base + 1;
    switch (Width) {
    case 1: RunWidth<1>(i0, i1, firstPosition); break;
    case 2: RunWidth<2>(i0, i1, firstPosition); break;
    case 3: RunWidth<3>(i0, i1, firstPosition); break;
    default: RunWidth<4>(i0, i1, firstPosition); break;
    }
}

template <int B>
void ScanKernel::RunWidth(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition)
{
    if (KernelMode == Mode::Pattern) {
        VisitPattern<B>(i0, i1, firstPosition);
    } else if (KernelMode == Mode::Differing) {
        switch (KernelTest) {
        case Test::Difference: VisitDiffering<B, Test::Difference>(i0, i1, firstPosition); break;
        case Test::ZeroInFile1: VisitDiffering<B, Test::ZeroInFile1>(i0, i1, firstPosition); break;
        case Test::ZeroInFile2: VisitDiffering<B, Test::ZeroInFile2>(i0, i1, firstPosition); break;
        case Test::Exact: VisitDiffering<B, Test::Exact>(i0, i1, firstPosition); break;
        }
    }
}

template <int B, ScanKernel::Test T>
void ScanKernel::VisitDiffering(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition)
{
    const unsigned char* a = Buffer1.get();
    const unsigned char* c = Buffer2.get();
    // A differing byte at j lies in the windows j-B+1 .. j; the bytes to look
    // at run to the end of the segment's last window.
    const std::int64_t byteEnd = i1 + B - 1;
    std::int64_t next = i0;
    auto visit = [&](std::int64_t j) {
        const std::int64_t hi = std::min(j, i1 - 1);
        // next is the first window not yet tested, so a window with several differing bytes is
        // tested once, and in rising order. With B = 4 and differences at 10 and 12, the first
        // visit tests windows 7 to 10, the second 11 and 12.
        for (std::int64_t w = std::max(next, j - B + 1); w <= hi; ++w) {
            const std::int64_t v1 = Load<B>(a + w);
            const std::int64_t v2 = Load<B>(c + w);
            bool match;
            if constexpr (T == Test::Difference) {
                // The window holds the differing byte j, so its two values cannot be equal.
                match = true;
            } else if constexpr (T == Test::ZeroInFile1) {
                match = v1 == Wanted1 && v2 != Wanted1;
            } else if constexpr (T == Test::ZeroInFile2) {
                match = v2 == Wanted1 && v1 != Wanted1;
            } else {
                match = v1 == Wanted1 && v2 == Wanted2;
            }
            if (match) {
                Record(firstPosition + w, v1, v2);
            }
        }
        next = std::max(next, hi + 1);
    };

    constexpr std::int64_t Stretch = 1024;
    std::int64_t k = i0;
    // Starts at 2 so that the bulk compare is tried at once.
    int equalBlocks = 2;
    while (byteEnd - k >= 64) {
        // Equal stretches go by in bulk once two blocks in a row were equal;
        // where the files differ often, the bulk check would only fail.
        if (equalBlocks >= 2) {
            while (byteEnd - k >= Stretch && std::memcmp(a + k, c + k, Stretch) == 0) {
                k += Stretch;
            }
            // The bulk skip may leave less than a block, which the byte loop at the end takes; a
            // whole block would reach past byteEnd.
            if (byteEnd - k < 64) {
                break;
            }
        }
        std::uint64_t mask = DifferenceMask(a + k, c + k);
        equalBlocks = mask == 0 ? equalBlocks + 1 : 0;
        while (mask != 0) {
            visit(k + std::countr_zero(mask));
            // Clears the lowest set bit: a mask of binary 1010 visits k + 1, then k + 3.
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

template <int B>
void ScanKernel::VisitPattern(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition)
{
    const unsigned char* a = Buffer1.get();
    const unsigned char* c = Buffer2.get();
    // The low byte is a window's first, so memchr finds the candidates and the full value is
    // loaded just for those.
    const auto low = static_cast<unsigned char>(Wanted1 & 0xFF);
    const unsigned char* p = a + i0;
    const unsigned char* const end = a + i1;
    while (p < end) {
        p = static_cast<const unsigned char*>(std::memchr(p, low, static_cast<std::size_t>(end - p)));
        if (p == nullptr) {
            break;
        }
        const std::int64_t w = p - a;
        const std::int64_t v1 = Load<B>(a + w);
        if (v1 == Wanted1) {
            const std::int64_t v2 = Load<B>(c + w);
            if (v2 == Wanted2) {
                Record(firstPosition + w, v1, v2);
            }
        }
        // Moves on by one byte, not by B, as matches may overlap: 0x0101 in the bytes 01 01 01
        // matches at 0 and at 1.
        ++p;
    }
}

void ScanKernel::Record(std::int64_t position, std::int64_t value1, std::int64_t value2)
{
    // RecordMatch takes no arguments, so the match has to be in the owner's fields before the
    // call.
    Owner.Position = position;
    Owner.Value1 = value1;
    Owner.Value2 = value2;
    Owner.RecordMatch();
}

} // namespace marvek
