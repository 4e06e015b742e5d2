#pragma once

#include "patch/byte_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvek {

// zstd frames through libzstd (zstd files, zip method 93, RZIP v2 chunks,
// DUCC data).
class ZstdCodec {
public:
    // How a frame is written again: with a checksum of its content and its
    // content size in the header where the original frame had them.
    struct Settings {
        bool Checksum = true;
        bool ContentSize = true;
        int Level = 3;
    };

    // The settings of the frame at the start of `data` (the defaults when it
    // has no readable frame header).
    static Settings SettingsOf(const unsigned char* data, std::size_t size);

    // Decodes all `size` bytes as frames one after the other (skippable
    // frames yield nothing), appending what they yield to `out`. False when
    // they are damaged, cut short or yield more than `limit`, with `error`
    // saying so after the data's name ("is cut short").
    static bool Decode(const unsigned char* data, std::size_t size, std::uint64_t limit, StateBytes& out,
                       std::string& error);

    // Appends `size` bytes of `data` as one frame. False with `error`, as
    // for Decode.
    static bool Encode(const unsigned char* data, std::size_t size, const Settings& settings, StateBytes& out,
                       std::string& error);
};

} // namespace marvek
