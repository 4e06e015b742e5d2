#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvek {

// Content that a scan reads front to back instead of from a file, such as a
// packed state decoded while it is compared. Its length is known before the
// first read. A read starts no earlier than the one before it (reads may
// overlap by the few bytes that windows share); one read at a time.
class ContentSource {
public:
    virtual ~ContentSource() = default;

    virtual std::int64_t Length() const = 0;
    // Copies up to `size` bytes at `offset` to `data`, waiting for them if
    // need be: the count copied (less only at the end), or -1 with the
    // reason in `error`.
    virtual std::int64_t ReadAt(std::int64_t offset, unsigned char* data, std::size_t size, std::string& error) = 0;
    // The most threads worth testing this content's windows, 0 for no
    // limit: a content that a decoder yields as slowly as it is read gains
    // nothing from more, and its decoder loses the cores they take.
    virtual int ScanThreads() const { return 0; }
};

} // namespace marvek
