/*
 * Turns an RZIP file into a StreamedContent that its own decoder fills. RzipStream::Open checks
 * the header, builds the stream from the total size and the layer, and starts it with a callback
 * that runs DecodeChunks. That function walks the chunks in file order and passes each one's place
 * and packed size to a single ChunkStreamer, which picks the decompressor and keeps its buffers
 * and decompressor state from chunk to chunk. Failures travel up as text, with nullopt for
 * success, and the first one ends the walk.
 */
#include "decode/formats/rzip_stream.h"

#include "decode/byte_order.h"
#include "decode/formats/rzip_reader.h"
#include "io/posix_io.h"

#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

namespace {

// As in RzipReader: chunks up to this size are inflated whole by libdeflate
// into a buffer of their own; larger ones stream through zlib.
constexpr std::uint64_t WholeChunkLimit = std::uint64_t{16} << 20;
constexpr std::uint64_t DeflateMaxRatio = 1032;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct InflateEnd {
    void operator()(z_stream* z) const { inflateEnd(z); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Decodes the chunks of one file, one call after the other. It borrows the stream and the
// descriptor and closes neither, so both must stay valid as long as it is in use.
class ChunkStreamer {
public:
    ChunkStreamer(StreamedContent& stream, int fd, int version, std::uint64_t chunkSize)
        : Stream(stream), Fd(fd), Version(version), ChunkSize(chunkSize)
    {
    }

    // Decodes the `packed` bytes at `dataOffset` into the stream: nothing,
    // or the reason it failed.
    std::optional<std::string> Chunk(std::uint64_t dataOffset, std::uint64_t packed)
    {
        // The buffer only grows, so after a large chunk it may hold old bytes past `packed`; the
        // decoders must go by `packed`, not by the buffer's size. DecodeChunks has already checked
        // `packed` against the rest of the file, which bounds this allocation.
        if (packed > Packed.size()) {
            Packed.resize(static_cast<std::size_t>(packed));
        }
        const std::int64_t got = ReadFullAt(Fd, static_cast<std::int64_t>(dataOffset), Packed.data(),
                                            static_cast<std::size_t>(packed));
        if (got < 0 || static_cast<std::uint64_t>(got) != packed) {
            return "the RZIP chunk cannot be read whole";
        }
        if (Version == 2) {
            return Zstd(packed);
        }
        // Chosen anew for each chunk: even where ChunkSize is within the limit, a packed size past
        // it goes to Zlib, so one file can use both inflaters.
        if (packed <= WholeChunkLimit && ChunkSize <= WholeChunkLimit) {
            return Deflate(packed);
        }
        return Zlib(packed);
    }

private:
    std::optional<std::string> Deflate(std::uint64_t packed)
    {
        if (!Decompressor) {
            Decompressor.reset(libdeflate_alloc_decompressor());
            if (!Decompressor) {
                return "there is not enough memory to inflate the RZIP chunks";
            }
        }
        // Deflate cannot expand beyond its maximum ratio, so a small chunk needs no buffer of the
        // full chunk size. With 100 packed bytes and a chunk size of 131072, the room is 100 *
        // 1032 + 1024 = 104224 bytes.
        const std::uint64_t room = std::min(ChunkSize, packed * DeflateMaxRatio + 1024);
        if (room > Unpacked.size()) {
            Unpacked.resize(static_cast<std::size_t>(room));
        }
        std::size_t taken = 0;
        std::size_t produced = 0;
        const libdeflate_result status =
            libdeflate_zlib_decompress_ex(Decompressor.get(), Packed.data(), static_cast<std::size_t>(packed),
                                          Unpacked.data(), static_cast<std::size_t>(room), &taken, &produced);
        // Output that does not fit the room fails here too, which is how the chunk size is
        // enforced; `taken` short of `packed` means bytes follow the zlib stream.
        if (status != LIBDEFLATE_SUCCESS || taken != packed) {
            return "an RZIP chunk's zlib data is damaged or too long";
        }
        // The stream gets the bytes only after the whole chunk has passed, so a damaged chunk adds
        // nothing. Zlib and Zstd instead commit as they go and may have added part of a chunk
        // before they fail.
        return Stream.Put(Unpacked.data(), produced) ? std::nullopt : Stopped();
    }

    std::optional<std::string> Zlib(std::uint64_t packed)
    {
        if (!Inflater) {
            auto z = std::make_unique<z_stream>();
            if (inflateInit(z.get()) != Z_OK) {
                return "zlib cannot start (out of memory)";
            }
            // Kept for the next chunks, which only reset it; the reset spares zlib a new
            // allocation of its state.
            Inflater.reset(z.release());
        } else if (inflateReset(Inflater.get()) != Z_OK) {
            return "zlib cannot start again";
        }
        z_stream& z = *Inflater;
        z.next_in = Packed.data();
        z.avail_in = static_cast<uInt>(packed);
        std::uint64_t left = ChunkSize;  // the chunk's output still allowed
        unsigned char spare = 0;
        // With `left` at 0 the stream may still have its end mark and checksum to read, so inflate
        // goes on with one spare byte as output. If that byte is written, the chunk is too large.
        // For a chunk size of 100 and a stream offering 64 bytes at a time, the rooms are 64, then
        // 36, then the spare byte if the end is not reached yet.
        for (;;) {
            std::size_t room = 0;
            unsigned char* at = left > 0 ? Stream.Room(room) : &spare;
            if (at == nullptr) {
                return Stopped();
            }
            room = left > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>({room, left, std::numeric_limits<uInt>::max()})) : 1;
            z.next_out = at;
            z.avail_out = static_cast<uInt>(room);
            const int status = inflate(&z, Z_NO_FLUSH);
            const std::size_t made = room - z.avail_out;
            if (left == 0 && made > 0) {
                return "an RZIP chunk decodes to more than the chunk size";
            }
            Stream.Commit(made);
            left -= made;
            if (status == Z_STREAM_END) {
                return z.avail_in == 0 ? std::nullopt : std::optional<std::string>("bytes follow an RZIP chunk's zlib stream");
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return "an RZIP chunk's zlib data is damaged";
            }
            // Unused output room shows that inflate holds nothing back, so with no input left it
            // can never reach the end. A full output buffer proves nothing and gets another round.
            if (z.avail_in == 0 && z.avail_out != 0) {
                return "an RZIP chunk's zlib stream is incomplete";
            }
        }
    }

    std::optional<std::string> Zstd(std::uint64_t packed)
    {
        if (!Context) {
            Context.reset(ZSTD_createDCtx());
            if (!Context) {
                return "zstd cannot start (out of memory)";
            }
        }
        // Drops the state of the last frame but keeps the context and its parameters.
        ZSTD_DCtx_reset(Context.get(), ZSTD_reset_session_only);
        ZSTD_inBuffer in{Packed.data(), static_cast<std::size_t>(packed), 0};
        std::uint64_t left = ChunkSize;
        unsigned char spare = 0;
        std::size_t pending = 1;  // 0 once a frame is complete and flushed
        // Running out of input is not enough to stop, as zstd may still hold decoded bytes to
        // flush. Input left after a complete frame is decoded as a further frame, and `left`
        // counts across all frames of the chunk.
        while (in.pos < in.size || pending != 0) {
            std::size_t room = 0;
            unsigned char* at = left > 0 ? Stream.Room(room) : &spare;
            if (at == nullptr) {
                return Stopped();
            }
            room = left > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(room, left)) : 1;
            ZSTD_outBuffer out{at, room, 0};
            pending = ZSTD_decompressStream(Context.get(), &out, &in);
            if (ZSTD_isError(pending)) {
                return std::string("an RZIP chunk's zstd data is damaged: ") + ZSTD_getErrorName(pending);
            }
            if (left == 0 && out.pos > 0) {
                return "an RZIP chunk decodes to more than the chunk size";
            }
            Stream.Commit(out.pos);
            left -= out.pos;
            if (in.pos == in.size && pending != 0 && out.pos < out.size) {
                return "an RZIP chunk's zstd frame is incomplete";
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> Stopped() const { return "the decoding was stopped"; }

    StreamedContent& Stream;
    int Fd;
    int Version;
    std::uint64_t ChunkSize;
    std::vector<unsigned char> Packed;
    std::vector<unsigned char> Unpacked;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> Decompressor;
    std::unique_ptr<z_stream, InflateEnd> Inflater;
    std::unique_ptr<ZSTD_DCtx, DCtxFree> Context;
};

std::optional<std::string> DecodeChunks(StreamedContent& stream, int fd, std::uint64_t size, int version,
                                        std::uint64_t chunkSize, const DecodeOptions& options)
{
    ChunkStreamer chunks(stream, fd, version, chunkSize);
    std::uint64_t offset = RzipReader::HeaderSize;
    while (offset < size) {
        if (options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed)) {
            return "the decoding was cancelled";
        }
        unsigned char field[4];
        // `offset` is below `size` here, so the subtraction cannot wrap, and the test at the left
        // keeps the next check's `size - offset - sizeof field` from wrapping too.
        if (size - offset < sizeof field ||
            ReadFullAt(fd, static_cast<std::int64_t>(offset), field, sizeof field) != static_cast<std::int64_t>(sizeof field)) {
            return "an RZIP chunk is cut short";
        }
        const std::uint64_t packed = LoadLittle32(field);
        if (packed > size - offset - sizeof field) {
            return "an RZIP chunk is cut short";
        }
        if (auto failure = chunks.Chunk(offset + sizeof field, packed)) {
            return failure;
        }
        // Chunks lie back to back: the first size field is at 20, and with a value of 1000 its
        // data starts at 24 and the next field is at 1024. The checks above keep `offset` from
        // passing `size`, so a good file ends the loop exactly at its end.
        offset += sizeof field + packed;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<StreamedContent> RzipStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[RzipReader::HeaderSize];
    if (size < sizeof header || ReadFullAt(fd, 0, header, sizeof header) != static_cast<std::int64_t>(sizeof header)) {
        return nullptr;
    }
    // Six bytes of magic put the version at 6; the chunk size at 8 and the total at 12 then end at
    // 20, the HeaderSize.
    const int version = header[6];
    const std::uint64_t chunkSize = LoadLittle32(header + 8);
    const std::uint64_t total = LoadLittle64(header + 12);
    if ((version != 1 && version != 2) || chunkSize == 0 || total == 0 || total > options.Limit) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(
        total, DecodedLayer{.Kind = ContainerKind::Rzip,
                            .Description = RzipReader::Name(version),
                            .Packing = version == 1 ? Compression::Zlib : Compression::Zstd,
                            .Version = version,
                            .ChunkSize = chunkSize});
    // The callback captures by value because it may run on after this call has returned. The
    // descriptor is only copied as a number, so the file must stay open until the decoder is done.
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, version, chunkSize, copy](StreamedContent& into) {
            return DecodeChunks(into, fd, size, version, chunkSize, copy);
        })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
