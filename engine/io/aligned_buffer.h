#pragma once

#include <cstddef>

namespace marvek {

// Memory of its own for bulk data, page-aligned and taken straight from the
// system (mmap), never from the heap: decoded blocks in flight, a state
// held whole for random access. Large buffers are advised to the kernel as
// huge-page candidates, so that touching them costs fewer faults and TLB
// entries. Data() is null when the memory could not be had.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size);
    ~AlignedBuffer();
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    unsigned char* Data() const { return Bytes; }
    std::size_t Size() const { return Length; }

    // The system's page size.
    static std::size_t PageBytes();

private:
    void Release();

    unsigned char* Bytes = nullptr;
    std::size_t Length = 0;
};

} // namespace marvek
