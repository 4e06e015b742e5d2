#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace marvek {

class Comparer;

// The inner loop of a scan over one buffered chunk of both files. It visits
// only the windows that can match: for Difference, Zero and Exact with two
// different values, the windows that hold a differing byte (elsewhere both
// values are equal and none of those tests can pass); for Exact with equal
// values, the windows of File 1 that start with the value's low byte. Every
// match goes to the comparer's RecordMatch in position order.
class ScanKernel {
public:
    // Windows per chunk; each buffer holds ChunkWindows + 3 bytes.
    static constexpr std::int64_t ChunkWindows = std::int64_t{1} << 20;

    // Buffers fit the chunk size or the scan, whichever is smaller.
    ScanKernel(Comparer& owner, int byteSize, std::int64_t scanLength);

    // False when the buffers could not be allocated.
    bool Ready() const { return Buffer1 && Buffer2; }
    unsigned char* Data1() { return Buffer1.get(); }
    unsigned char* Data2() { return Buffer2.get(); }

    // Zero-fills File 2's buffer from `got2` to `bytes` (bytes past its end).
    void Prepare(std::size_t bytes, std::size_t got2);

    // Tests the 1-based positions first..last of the chunk that starts at the
    // 0-based offset `base`.
    void Run(std::int64_t base, std::int64_t first, std::int64_t last);

private:
    enum class Mode { None, Differing, Pattern };
    enum class Test { Difference, ZeroInFile1, ZeroInFile2, Exact };

    struct FreeDeleter {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;

    template <int B>
    void RunWidth(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition);
    template <int B, Test T>
    void VisitDiffering(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition);
    template <int B>
    void VisitPattern(std::int64_t i0, std::int64_t i1, std::int64_t firstPosition);
    void Record(std::int64_t position, std::int64_t value1, std::int64_t value2);

    Comparer& Owner;
    int Width;
    Mode KernelMode = Mode::None;
    Test KernelTest = Test::Difference;
    std::int64_t Wanted1 = 0;   // the zero value, or the exact value for File 1
    std::int64_t Wanted2 = 0;   // the exact value for File 2
    std::size_t BufferBytes;
    Buffer Buffer1;
    Buffer Buffer2;
};

} // namespace marvek
