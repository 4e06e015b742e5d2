/*
 * Inflates and deflates whole in-memory buffers with zlib, appending the result to an output that
 * may already hold other data. Both directions run the same loop: refill the input once zlib has
 * used it up, grow the output by a step, call zlib, then trim the output to what was written.
 * SettingsOf reads the level and window back from a zlib header, so that Deflate can be given
 * settings like those of the original stream.
 */
#include "patch/codecs/zlib_codec.h"

#include "patch/layer_unwrap.h"

#include <zlib.h>

#include <algorithm>

namespace marvek {

namespace {

// zlib counts in uInt: input and output are handed over in pieces of at most this.
constexpr std::size_t Piece = std::size_t{1} << 30;
constexpr std::size_t OutputStep = std::size_t{1} << 20;

// zlib takes the wrapper from the sign: 15 means a zlib header and trailer, -15 bare deflate data
// with the same 32 KiB window.
int WindowArgument(ZlibCodec::Wrapper wrapper, int windowBits)
{
    return wrapper == ZlibCodec::Wrapper::Raw ? -windowBits : windowBits;
}

} // namespace

// Reads two bytes, which the caller must have. For 78 9C the index is 0x9C >> 6 = 2, so level 6,
// and the window is 7 + 8 = 15 bits.
ZlibCodec::Settings ZlibCodec::SettingsOf(const unsigned char* header)
{
    static constexpr int Levels[] = {1, 5, 6, 9};
    Settings settings;
    settings.Level = Levels[header[1] >> 6];
    // zlib writes no window below 512 bytes (9 bits).
    settings.WindowBits = std::clamp((header[0] >> 4) + 8, 9, 15);
    return settings;
}

bool ZlibCodec::Inflate(const unsigned char* data, std::size_t size, Wrapper wrapper, std::uint64_t limit,
                        StateBytes& out, std::size_t& used, std::string& error)
{
    z_stream z{};
    if (inflateInit2(&z, WindowArgument(wrapper, 15)) != Z_OK) {
        error = "cannot be inflated: there is not enough memory";
        return false;
    }
    const std::size_t start = out.size();
    std::size_t taken = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.avail_in == 0 && taken < size) {
            z.next_in = const_cast<unsigned char*>(data + taken);
            z.avail_in = static_cast<uInt>(std::min(Piece, size - taken));
            taken += z.avail_in;
        }
        const std::size_t filled = out.size();
        out.resize(filled + OutputStep);
        z.next_out = out.data() + filled;
        z.avail_out = static_cast<uInt>(OutputStep);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(filled + OutputStep - z.avail_out);
        // Counted from `start`, since earlier content of `out` is not this stream's. The check
        // follows the call, so a step may briefly overshoot the limit.
        if (out.size() - start > limit) {
            inflateEnd(&z);
            error = LayerUnwrap::OverLimit(limit);
            return false;
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0 && taken == size) {
            break;
        }
        // Z_BUF_ERROR is not fatal: the call could make no progress, so the loop goes on with
        // fresh input or room.
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
    }
    // Bytes handed over but left unread lie after the stream: 100 taken with 8 in avail_in gives
    // 92.
    used = taken - z.avail_in;
    const char* message = z.msg;
    inflateEnd(&z);
    if (status == Z_STREAM_END) {
        return true;
    }
    if (status == Z_BUF_ERROR || status == Z_OK) {
        error = "is cut short";
    } else if (status == Z_MEM_ERROR) {
        error = "cannot be inflated: there is not enough memory";
    } else {
        error = std::string("is damaged (") + (message != nullptr ? message : "invalid data") + ")";
    }
    out.resize(start);
    return false;
}

bool ZlibCodec::Deflate(const unsigned char* data, std::size_t size, Wrapper wrapper, const Settings& settings,
                        StateBytes& out, std::string& error)
{
    z_stream z{};
    if (deflateInit2(&z, settings.Level, Z_DEFLATED, WindowArgument(wrapper, settings.WindowBits), 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "cannot be deflated: there is not enough memory";
        return false;
    }
    std::size_t given = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && given < size) {
            z.next_in = const_cast<unsigned char*>(data + given);
            z.avail_in = static_cast<uInt>(std::min(Piece, size - given));
            given += z.avail_in;
        }
        const std::size_t filled = out.size();
        // Room for the pending input's worst case, kept between 1 MiB and 1 GiB so that it fits
        // avail_out.
        const std::size_t room = std::max(OutputStep, std::min<std::size_t>(Piece, deflateBound(&z, z.avail_in)));
        out.resize(filled + room);
        z.next_out = out.data() + filled;
        z.avail_out = static_cast<uInt>(room);
        // Z_FINISH starts once the last piece is handed over and is repeated until Z_STREAM_END.
        // Empty input finishes at once and still gives a valid stream.
        status = deflate(&z, given == size ? Z_FINISH : Z_NO_FLUSH);
        out.resize(filled + room - z.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&z);
            error = "cannot be deflated by zlib";
            return false;
        }
    }
    deflateEnd(&z);
    return true;
}

} // namespace marvek
