#pragma once

#include "io/content_file.h"
#include "io/memory_budget.h"
#include "io/memory_share.h"
#include "io/posix_io.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

namespace marvek {

// A growable array of bytes, used like a vector, whose bytes lie in an
// unnamed file mapped into memory: a memory file while the process's
// MemoryBudget has room for them, a file on disk (TemporaryFolder()) beyond
// it, as decoded content does (ContentWriter). So a layer of gigabytes takes
// the budget's memory at most and the rest goes to the disk, and the bytes
// are always a file too (Descriptor()) for a reader of descriptors.
//
// Like a vector it throws when it cannot grow: std::runtime_error with the
// reason (the budget, the folder and the system's error), to be caught by
// the layer that uses it.
class BudgetedBytes {
public:
    using value_type = unsigned char;
    using iterator = unsigned char*;
    using const_iterator = const unsigned char*;

    BudgetedBytes() = default;
    // Bytes that take their memory from `budget` rather than the process's.
    explicit BudgetedBytes(MemoryBudget& budget) : Budget(&budget) {}
    explicit BudgetedBytes(std::size_t size, unsigned char value = 0) { assign(size, value); }
    BudgetedBytes(std::initializer_list<unsigned char> bytes) { insert(end(), bytes.begin(), bytes.end()); }
    template <std::contiguous_iterator It>
    BudgetedBytes(It first, It last)
    {
        insert(end(), first, last);
    }
    BudgetedBytes(const BudgetedBytes& other);
    BudgetedBytes& operator=(const BudgetedBytes& other);
    BudgetedBytes(BudgetedBytes&& other) noexcept { swap(other); }
    BudgetedBytes& operator=(BudgetedBytes&& other) noexcept;
    ~BudgetedBytes();

    // The bytes of decoded content as they are, without a copy: the file is
    // mapped, and its share of the budget comes along.
    static BudgetedBytes Adopt(ContentFile content, std::uint64_t size);
    // The first `size` bytes of `fd`, read with pread. Throws as growing
    // does; a short read is "the file changed while it was read".
    static BudgetedBytes ReadFrom(int fd, std::uint64_t size);

    unsigned char* data() { return Bytes; }
    const unsigned char* data() const { return Bytes; }
    std::size_t size() const { return Length; }
    bool empty() const { return Length == 0; }
    iterator begin() { return Bytes; }
    iterator end() { return Bytes + Length; }
    const_iterator begin() const { return Bytes; }
    const_iterator end() const { return Bytes + Length; }
    unsigned char& operator[](std::size_t at) { return Bytes[at]; }
    const unsigned char& operator[](std::size_t at) const { return Bytes[at]; }
    unsigned char& back() { return Bytes[Length - 1]; }

    void reserve(std::size_t capacity);
    // New bytes are `value`.
    void resize(std::size_t size, unsigned char value = 0);
    void clear() { Length = 0; }
    void assign(std::size_t size, unsigned char value);
    template <std::contiguous_iterator It>
    void assign(It first, It last)
    {
        clear();
        insert(end(), first, last);
    }
    void push_back(unsigned char byte) { Append(&byte, 1); }
    // Appends: `at` is always end().
    template <std::contiguous_iterator It>
    void insert(iterator at, It first, It last)
    {
        (void)at;
        Append(reinterpret_cast<const unsigned char*>(std::to_address(first)), static_cast<std::size_t>(last - first));
    }
    void insert(iterator at, std::initializer_list<unsigned char> bytes) { insert(at, bytes.begin(), bytes.end()); }
    void swap(BudgetedBytes& other) noexcept;

    bool operator==(const BudgetedBytes& other) const;

    // The bytes as a file of exactly size() bytes, to be read with pread
    // while they do not change; owned by this object.
    int Descriptor() const;
    // Whether the bytes lie in memory (else in a file on disk).
    bool InMemory() const { return Memory; }

private:
    void Append(const unsigned char* from, std::size_t count);
    // Room for `capacity` bytes; throws when there is none.
    void Grow(std::size_t capacity);
    // Maps `capacity` bytes of File (sized to them first).
    void MapFile(std::size_t capacity) const;
    // Moves the bytes to a file on disk and gives the memory back.
    void MoveToDisk(std::size_t capacity);
    void Unmap() const;
    MemoryBudget& BudgetOf() const { return Budget != nullptr ? *Budget : MemoryBudget::Shared(); }
    [[noreturn]] void Refuse(const std::string& what, int error) const;

    MemoryBudget* Budget = nullptr;
    // Descriptor() trims the mapping to the bytes: no byte moves.
    mutable UniqueFd File;
    std::shared_ptr<MemoryShare> Share;
    mutable unsigned char* Bytes = nullptr;
    std::size_t Length = 0;
    mutable std::size_t Capacity = 0;
    bool Memory = false;
};

} // namespace marvek
