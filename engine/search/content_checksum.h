#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marvek {

// What tells two contents apart: a 128-bit XXH3 hash of the bytes. The
// search uses it to keep equal states once and to tell, when a saved search
// is opened again, whether a file still holds the state it was taken from.
struct ContentChecksum {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
    bool operator==(const ContentChecksum&) const = default;

    // 32 hex digits, and back; nothing for any other text.
    std::string Text() const;
    static std::optional<ContentChecksum> FromText(const std::string& text);
    static ContentChecksum Of(const void* data, std::size_t size);
};

// The checksum of bytes given piece by piece.
class ChecksumBuilder {
public:
    ChecksumBuilder();
    ~ChecksumBuilder();
    ChecksumBuilder(const ChecksumBuilder&) = delete;
    ChecksumBuilder& operator=(const ChecksumBuilder&) = delete;

    void Add(const void* data, std::size_t size);
    ContentChecksum Finish() const;

private:
    struct State;
    std::unique_ptr<State> Hash;
};

} // namespace marvek
