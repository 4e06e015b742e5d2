/*
 * Maps anonymous memory in whole pages and unmaps it when the owner goes or takes over another
 * buffer. Moves empty the source, so each mapping has one owner.
 */
#include "io/aligned_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace marvek {

namespace {

// Below this the kernel would not back a buffer with a huge page anyway.
constexpr std::size_t HugePageCandidate = std::size_t{2} << 20;

} // namespace

std::size_t AlignedBuffer::PageBytes()
{
    // Asked of the system once, at the first call; 4096 stands in if sysconf gives no size.
    static const std::size_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

AlignedBuffer::AlignedBuffer(std::size_t size)
{
    if (size == 0) {
        return;
    }
    const std::size_t page = PageBytes();
    // Rounded up to whole pages: 5000 bytes with 4096-byte pages give 2 pages, 8192 bytes.
    const std::size_t rounded = (size + page - 1) / page * page;
    void* at = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // No exception is thrown; the buffer stays empty, as for a size of 0.
    if (at == MAP_FAILED) {
        return;
    }
#ifdef MADV_HUGEPAGE
    if (rounded >= HugePageCandidate) {
        // Advice only: where transparent huge pages are off, nothing changes.
        ::madvise(at, rounded, MADV_HUGEPAGE);
    }
#endif
    Bytes = static_cast<unsigned char*>(at);
    // Size() therefore gives the rounded length, which may exceed the request and which munmap
    // needs.
    Length = rounded;
}

AlignedBuffer::~AlignedBuffer() { Release(); }

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : Bytes(std::exchange(other.Bytes, nullptr)), Length(std::exchange(other.Length, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        Bytes = std::exchange(other.Bytes, nullptr);
        Length = std::exchange(other.Length, 0);
    }
    return *this;
}

void AlignedBuffer::Release()
{
    if (Bytes != nullptr) {
        ::munmap(Bytes, Length);
        Bytes = nullptr;
        Length = 0;
    }
}

} // namespace marvek
