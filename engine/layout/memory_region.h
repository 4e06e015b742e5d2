#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// One stretch of a decoded state that holds a piece of the console's memory:
// `Size` bytes from decoded offset `Offset` are the bus addresses from
// `BusBase` on. A banked memory is one region a bank, all under one name;
// `Bank` is set where the address alone does not say which bank it is.
struct MemoryRegion {
    enum class ByteOrder { Little, Big };

    std::string Name;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t BusBase = 0;
    ByteOrder Order = ByteOrder::Little;
    std::optional<int> Bank;

    std::uint64_t End() const { return Offset + Size; }
    bool Holds(std::uint64_t offset) const { return offset >= Offset && offset - Offset < Size; }

    bool operator==(const MemoryRegion&) const = default;
};

} // namespace marvek
