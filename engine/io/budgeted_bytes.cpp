/*
 * A growable byte array whose storage is a mapped file: a memory file while the budget grants its
 * share, a temporary disk file otherwise. Growth goes through Grow, which picks or changes the
 * kind of file, and MapFile, which sizes the file and then the mapping. Length counts the bytes in
 * use and Capacity the bytes mapped, with Length never above Capacity. Failures to get storage are
 * thrown by Refuse.
 */
#include "io/budgeted_bytes.h"

#include "text/byte_count_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace marvek {

BudgetedBytes::BudgetedBytes(const BudgetedBytes& other) : Budget(other.Budget)
{
    reserve(other.Length);
    Append(other.Bytes, other.Length);
}

BudgetedBytes& BudgetedBytes::operator=(const BudgetedBytes& other)
{
    if (this != &other) {
        // The copy is made first, so if it throws, this array still has its old bytes.
        BudgetedBytes copy(other);
        swap(copy);
    }
    return *this;
}

BudgetedBytes& BudgetedBytes::operator=(BudgetedBytes&& other) noexcept
{
    if (this != &other) {
        BudgetedBytes gone(std::move(other));
        swap(gone);
    }
    return *this;
}

BudgetedBytes::~BudgetedBytes() { Unmap(); }

BudgetedBytes BudgetedBytes::Adopt(ContentFile content, std::uint64_t size)
{
    BudgetedBytes bytes;
    bytes.File = std::move(content.Fd);
    bytes.Share = std::move(content.Share);
    bytes.Memory = content.InMemory;
    // An empty mapping is an error for mmap, so empty content keeps its file but has no Bytes.
    if (size > 0) {
        bytes.MapFile(static_cast<std::size_t>(size));
    }
    bytes.Length = static_cast<std::size_t>(size);
    return bytes;
}

BudgetedBytes BudgetedBytes::ReadFrom(int fd, std::uint64_t size)
{
    // Checked before anything is reserved; 2^48 bytes itself still passes.
    if (size > std::uint64_t{1} << 48) {
        throw std::runtime_error("the content is too large to hold");
    }
    BudgetedBytes bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    const std::int64_t got = ReadFullAt(fd, 0, bytes.Bytes, static_cast<std::size_t>(size));
    if (got < 0) {
        throw std::runtime_error("cannot read the file: " + SystemReason(errno));
    }
    if (static_cast<std::uint64_t>(got) != size) {
        throw std::runtime_error("the file changed while it was read");
    }
    // Length is set only after the full read, so a partly filled array is never returned.
    bytes.Length = static_cast<std::size_t>(size);
    return bytes;
}

void BudgetedBytes::reserve(std::size_t capacity)
{
    if (capacity > Capacity) {
        Grow(capacity);
    }
}

void BudgetedBytes::resize(std::size_t size, unsigned char value)
{
    if (size > Length) {
        // Grows to exactly `size`, without the doubling of Append. Shrinking keeps the mapping,
        // and growing again overwrites the old bytes with `value`.
        reserve(size);
        std::memset(Bytes + Length, value, size - Length);
    }
    Length = size;
}

void BudgetedBytes::assign(std::size_t size, unsigned char value)
{
    clear();
    resize(size, value);
}

void BudgetedBytes::swap(BudgetedBytes& other) noexcept
{
    std::swap(Budget, other.Budget);
    std::swap(File, other.File);
    std::swap(Share, other.Share);
    std::swap(Bytes, other.Bytes);
    std::swap(Length, other.Length);
    std::swap(Capacity, other.Capacity);
    std::swap(Memory, other.Memory);
}

bool BudgetedBytes::operator==(const BudgetedBytes& other) const
{
    return Length == other.Length && (Length == 0 || std::memcmp(Bytes, other.Bytes, Length) == 0);
}

int BudgetedBytes::Descriptor() const
{
    if (!File.Valid()) {
        File = CreateDiskFile();
        if (!File.Valid()) {
            Refuse("none can be made", errno);
        }
    }
    if (Length == 0) {
        Unmap();
        Capacity = 0;
    } else if (Capacity != Length) {
        // The mapping ends with the file, so that no byte past its end is
        // ever touched.
        MapFile(Length);
    }
    // The file is cut to the bytes in use: Length 5,000 in a Capacity of 8,192 leaves 5,000 for
    // both, so the next Append has to grow again.
    if (!ResizeFile(File.Get(), Length)) {
        Refuse("the file cannot be sized", errno);
    }
    return File.Get();
}

void BudgetedBytes::Append(const unsigned char* from, std::size_t count)
{
    if (count == 0) {
        return;
    }
    // Bytes of this array itself stay where they are within it.
    const bool own = Bytes != nullptr && from >= Bytes && from < Bytes + Capacity;
    // Grow may move the mapping and leave `from` dangling, so the place is kept as an offset and
    // turned back into a pointer afterwards.
    const std::size_t ownAt = own ? static_cast<std::size_t>(from - Bytes) : 0;
    if (count > Capacity - Length) {
        // Doubling keeps repeated small appends cheap: 200 bytes added to 4,000 in a Capacity of
        // 4,096 grow it to 8,192, not 4,200.
        Grow(std::max(Length + count, Capacity * 2));
    }
    std::memmove(Bytes + Length, own ? Bytes + ownAt : from, count);
    Length += count;
}

void BudgetedBytes::Grow(std::size_t capacity)
{
    constexpr std::size_t Smallest = 4096;
    capacity = std::max(capacity, Smallest);
    if (!File.Valid()) {
        Share = std::make_shared<MemoryShare>(BudgetOf());
        Memory = Share->Grow(capacity);
        File = Memory ? CreateMemoryFile("marvek-patch") : CreateDiskFile();
        // The budget was granted but no memory file could be made, so the share is given back
        // before turning to the disk.
        if (!File.Valid() && Memory) {
            Share->Release();
            Memory = false;
            File = CreateDiskFile();
        }
        if (!File.Valid()) {
            Refuse("none can be made there", errno);
        }
        MapFile(capacity);
        return;
    }
    if (Memory) {
        if (!Share) {
            Share = std::make_shared<MemoryShare>(BudgetOf());
        }
        const std::size_t held = static_cast<std::size_t>(Share->Size());
        // Only the difference is asked for. The share can exceed `capacity` after Descriptor has
        // trimmed the mapping, and the first test keeps the subtraction from wrapping.
        if (capacity > held && !Share->Grow(capacity - held)) {
            MoveToDisk(capacity);
            return;
        }
    }
    MapFile(capacity);
}

void BudgetedBytes::MapFile(std::size_t capacity) const
{
    // The file is resized before the mapping grows, because touching a mapped page past the file's
    // end raises SIGBUS.
    if (!ResizeFile(File.Get(), capacity)) {
        Refuse("the disk cannot hold it", errno);
    }
    void* at = Bytes != nullptr ? ::mremap(Bytes, Capacity, capacity, MREMAP_MAYMOVE)
                                : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, File.Get(), 0);
    if (at == MAP_FAILED) {
        Refuse("it cannot be mapped into memory", errno);
    }
    // Set only once the mapping has succeeded, so a throw leaves the old one in place. The address
    // may have changed, which makes earlier pointers into the array stale.
    Bytes = static_cast<unsigned char*>(at);
    Capacity = capacity;
}

void BudgetedBytes::MoveToDisk(std::size_t capacity)
{
    BudgetedBytes disk(BudgetOf());
    disk.File = CreateDiskFile();
    if (!disk.File.Valid()) {
        Refuse("none can be made there", errno);
    }
    disk.MapFile(capacity);
    if (Length > 0) {
        std::memcpy(disk.Bytes, Bytes, Length);
    }
    disk.Length = Length;
    // Until here this array is untouched and a throw loses nothing. After the swap `disk` holds
    // the old mapping, file and share, and lets go of them on return.
    swap(disk);
}

// Capacity is left as it was, so a caller that goes on using the array must set it to 0, as
// Descriptor does.
void BudgetedBytes::Unmap() const
{
    if (Bytes != nullptr) {
        ::munmap(Bytes, Capacity);
        Bytes = nullptr;
    }
}

// Throws on both paths, and callers rely on it not returning. `what` must be a clause that fits
// after "and" in the second message; the first leaves it out.
void BudgetedBytes::Refuse(const std::string& what, int error) const
{
    if (Memory) {
        throw std::runtime_error("a temporary file cannot be made: " + SystemReason(error));
    }
    throw std::runtime_error("beyond the memory budget of " + ByteCountText(BudgetOf().Total()) +
                             " the bytes go to a temporary file in " +
                             TemporaryFolder() + ", and " + what + ": " + SystemReason(error));
}

} // namespace marvek
