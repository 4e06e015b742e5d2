#pragma once

#include "patch/byte_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvek {

// Deflate streams through zlib: bare (inside gzip members and zip entries)
// or with the zlib header and Adler-32 trailer (RZIP v1 chunks, PNG state
// chunks, DUCC data, bare zlib files).
class ZlibCodec {
public:
    enum class Wrapper { Raw, Zlib };

    // How a stream is written again: zlib's level and window size.
    struct Settings {
        int Level = 6;
        int WindowBits = 15;
    };

    // The settings a zlib header names: the level its FLEVEL bits stand for
    // (1, 5, 6 or 9) and its window size.
    static Settings SettingsOf(const unsigned char* header);

    // Inflates the one stream at the start of `data`, appending what it
    // yields to `out`; `used` is the count of bytes the stream took. False
    // when the stream is damaged, cut short or yields more than `limit`
    // bytes, with `error` saying so after the data's name ("is cut short").
    static bool Inflate(const unsigned char* data, std::size_t size, Wrapper wrapper, std::uint64_t limit,
                        StateBytes& out, std::size_t& used, std::string& error);

    // Appends `size` bytes of `data` deflated as one stream. False when
    // zlib fails (memory), with `error` as for Inflate.
    static bool Deflate(const unsigned char* data, std::size_t size, Wrapper wrapper, const Settings& settings,
                        StateBytes& out, std::string& error);
};

} // namespace marvek
