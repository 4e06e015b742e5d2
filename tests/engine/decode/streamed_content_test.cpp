// Packed states streamed into the scan: the ring hands the content over
// span after span whatever the sizes, a content of another size than the
// one announced or a damaged stream ends in a failure, a stream stops when
// dropped unread, and only files of one layer with a size known up front
// stream at all.

#include "decode/state_decoder.h"
#include "decode/streamed_content.h"
#include "packed_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::DecodeOptions;
using marvek::StateDecoder;
using marvek::StreamedContent;

namespace {

constexpr std::size_t Block = StreamedContent::BlockBytes;

std::uint8_t PatternAt(std::uint64_t i) { return static_cast<std::uint8_t>((i * 2654435761u) >> 13); }

// A stream whose decoder yields `yield` bytes of the pattern in pieces of at
// most `piece` bytes, having announced `announced`.
std::unique_ptr<StreamedContent> PatternStream(std::uint64_t announced, std::uint64_t yield, std::size_t piece,
                                               std::optional<std::string> failAfter = std::nullopt)
{
    auto stream = std::make_unique<StreamedContent>(announced, marvek::DecodedLayer{});
    const bool started = stream->Start([=](StreamedContent& out) -> std::optional<std::string> {
        std::uint64_t at = 0;
        while (at < yield) {
            if (failAfter && at >= yield / 2) {
                return failAfter;
            }
            std::size_t room = 0;
            unsigned char* data = out.Room(room);
            if (data == nullptr) {
                return "stopped";
            }
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>({room, piece, yield - at}));
            for (std::size_t i = 0; i < count; ++i) {
                data[i] = PatternAt(at + i);
            }
            out.Commit(count);
            at += count;
        }
        return std::nullopt;
    });
    EXPECT_TRUE(started);
    return stream;
}

// Reads the stream as the scan does: spans of `span` bytes that overlap by
// `overlap`, checking every byte against the pattern.
::testing::AssertionResult ReadsThePattern(StreamedContent& stream, std::size_t span, std::size_t overlap)
{
    const auto size = static_cast<std::uint64_t>(stream.Length());
    std::vector<unsigned char> buffer(span);
    for (std::uint64_t base = 0; base < size; base += span - overlap) {
        std::string error;
        const std::int64_t got = stream.ReadAt(static_cast<std::int64_t>(base), buffer.data(), span, error);
        const std::uint64_t want = std::min<std::uint64_t>(span, size - base);
        if (got != static_cast<std::int64_t>(want)) {
            return ::testing::AssertionFailure() << "at " << base << " got " << got << ": " << error;
        }
        for (std::uint64_t i = 0; i < want; ++i) {
            if (buffer[i] != PatternAt(base + i)) {
                return ::testing::AssertionFailure() << "byte " << base + i << " differs";
            }
        }
        if (base + span >= size) {
            break;
        }
    }
    return ::testing::AssertionSuccess();
}

void Shell(const std::string& command)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

Bytes Content(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = (i / 4096) % 3 == 0 ? 0 : static_cast<std::uint8_t>((i / 4096) % 3 == 1 ? i : random());
    }
    return bytes;
}

Bytes ReadAll(StreamedContent& stream)
{
    Bytes bytes(static_cast<std::size_t>(stream.Length()));
    std::string error;
    EXPECT_EQ(stream.ReadAt(0, bytes.data(), bytes.size(), error), stream.Length()) << error;
    return bytes;
}

struct OpenFile {
    int fd;
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) { EXPECT_GE(fd, 0) << path; }
    ~OpenFile() { ::close(fd); }
};

} // namespace

TEST(StreamedContent, HandsTheContentOverSpanAfterSpan)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        std::size_t piece;    // the decoder's pieces
        std::size_t span;     // the scan's reads
        std::size_t overlap;  // bytes two reads share
    };
    const std::vector<Case> cases = {
        {"one byte", 1, 1, 4096, 0},
        {"within a block", 5000, 777, 1000, 3},
        {"reads as long as a block, across blocks", 3 * Block + 17, 100000, Block + 7, 7},
        {"more blocks than the ring, small reads", 9 * Block + 5, Block, 65536 + 3, 3},
        {"pieces larger than a block", 6 * Block, 3 * Block, 512 << 10, 1},
        {"one read longer than the ring, small pieces", 7 * Block + 9, 4093, 7 * Block + 9, 0},
        {"reads ending past the content", 2 * Block + 1, 65536, Block + 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = PatternStream(c.size, c.size, c.piece);
        EXPECT_TRUE(ReadsThePattern(*stream, c.span, c.overlap));
        EXPECT_EQ(stream->Finish(), std::nullopt);
        EXPECT_FALSE(stream->Failed());
    }
}

TEST(StreamedContent, AnythingButTheAnnouncedContentFails)
{
    const std::uint64_t size = 5 * Block + 3;
    struct Case {
        const char* name;
        std::uint64_t yield;
        std::optional<std::string> failure;
        std::string reason;
        bool readFails;  // a read of the whole content fails already
    };
    const std::vector<Case> cases = {
        {"shorter", size - 1, std::nullopt, "the content holds 5242882 bytes, not the 5242883 announced", true},
        {"longer", size + 1, std::nullopt, "the content holds more than the 5242883 bytes announced", false},
        {"damaged", size, "the data is damaged", "the data is damaged", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = PatternStream(size, c.yield, 65536, c.failure);
        Bytes all(size);
        std::string error;
        const std::int64_t got = stream->ReadAt(0, all.data(), all.size(), error);
        if (c.readFails) {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(error, c.reason);
        }
        EXPECT_EQ(stream->Finish(), c.reason);
        EXPECT_TRUE(stream->Failed());
    }
}

TEST(StreamedContent, ReadsOutOfOrderAndUnreadStreamsStop)
{
    {
        auto stream = PatternStream(8 * Block, 8 * Block, Block);
        std::vector<unsigned char> buffer(16);
        std::string error;
        ASSERT_EQ(stream->ReadAt(3 * Block, buffer.data(), buffer.size(), error), 16) << error;
        EXPECT_EQ(stream->ReadAt(0, buffer.data(), buffer.size(), error), -1);
        EXPECT_EQ(error, "the decoded content was read out of order");
    }
    // A decoder waiting for room in a full ring is stopped when the stream
    // goes: this ends rather than hangs.
    auto unread = PatternStream(64 * Block, 64 * Block, Block);
    unread.reset();
    SUCCEED();
}

TEST(StateDecoderStream, OnlyOneLayerOfKnownSizeStreams)
{
    TempDir dir;
    const Bytes content = Content(3 * Block + 1234, 7);
    dir.write("state", content);
    dir.write("state.rzip1", RzipFile(1, 131072, content));
    dir.write("state.rzip2", RzipFile(2, 100000, content));
    dir.write("state.ducc0", DuccFile(0, content));
    dir.write("state.ducc1", DuccFile(1, content));
    dir.write("state.ducc2", DuccFile(2, content));
    dir.write("nested.rzip", RzipFile(1, 131072, RzipFile(2, 65536, content)));
    // Its header gives more than its chunks hold, and one chunk is larger
    // than the chunk size it gives.
    Bytes missing = RzipFile(1, 131072, content);
    missing[12] += 1;
    dir.write("missing.rzip", missing);
    Bytes large = RzipFile(2, 1 << 20, content);
    large[10] = 0x08;  // a chunk size of 512 KiB, for chunks of 1 MiB
    dir.write("large.rzip", large);
    const std::string cd = "cd '" + dir.path() + "' && ";
    Shell(cd + "gzip -kn -c state > state.gz && zstd -q -c state > state.zst && cat state | zstd -q -c > piped.zst && "
             "xz -c state > state.xz && head -c 1048576 state | xz > two.xz && "
             "tail -c +1048577 state | xz >> two.xz && printf '\\0\\0\\0\\0' >> two.xz && "
             "cp state.xz junk.xz && printf 'junk' >> junk.xz && head -c 1000 state.xz > cut.xz && "
             "cp state.xz bad.xz && printf 'X' | dd of=bad.xz bs=1 seek=5000 conv=notrunc 2>/dev/null && "
             "gzip -c state.zst > nested.gz && "
             "head -c 100 state > part && cp state.gz two.gz && gzip -c part >> two.gz && "
             "zip -q state.zip state && zip -q -0 stored.zip state && zip -q two.zip state part && "
             "zip -q nested.zip state.gz && cp state.zip crc.zip && "
             "printf 'X' | dd of=crc.zip bs=1 seek=100 conv=notrunc 2>/dev/null && "
             "cp state.gz crc.gz && printf 'X' | dd of=crc.gz bs=1 seek=$(($(stat -c %s crc.gz) - 8)) conv=notrunc 2>/dev/null");
    struct Case {
        const char* name;
        std::string file;
        std::uint64_t limit;
        bool streams;
        std::string member{};
    };
    const std::vector<Case> cases = {
        {"gzip", "state.gz", marvek::DefaultDecodeLimit, true},
        {"zstd with its size in the frame header", "state.zst", marvek::DefaultDecodeLimit, true},
        {"zstd without it", "piped.zst", marvek::DefaultDecodeLimit, false},
        {"xz", "state.xz", marvek::DefaultDecodeLimit, true},
        {"xz in two streams and padding", "two.xz", marvek::DefaultDecodeLimit, true},
        {"xz past the limit", "state.xz", content.size() - 1, false},
        {"xz with bytes after it", "junk.xz", marvek::DefaultDecodeLimit, false},
        {"xz cut short", "cut.xz", marvek::DefaultDecodeLimit, false},
        {"RZIP v1", "state.rzip1", marvek::DefaultDecodeLimit, true},
        {"RZIP v2, chunks across blocks", "state.rzip2", marvek::DefaultDecodeLimit, true},
        {"RZIP packed again inside", "nested.rzip", marvek::DefaultDecodeLimit, false},
        {"RZIP past the limit", "state.rzip2", content.size() - 1, false},
        {"DUCC, uncompressed", "state.ducc0", marvek::DefaultDecodeLimit, true},
        {"DUCC, zlib", "state.ducc1", marvek::DefaultDecodeLimit, true},
        {"DUCC, zstd", "state.ducc2", marvek::DefaultDecodeLimit, true},
        {"DUCC past the limit", "state.ducc1", content.size() - 1, false},
        {"zip member, deflate", "state.zip", marvek::DefaultDecodeLimit, true},
        {"zip member, stored", "stored.zip", marvek::DefaultDecodeLimit, true},
        {"zip member of two, none chosen", "two.zip", marvek::DefaultDecodeLimit, false},
        {"zip member of two, chosen", "two.zip", marvek::DefaultDecodeLimit, true, "state"},
        {"zip member packed again inside", "nested.zip", marvek::DefaultDecodeLimit, false},
        {"packed again inside", "nested.gz", marvek::DefaultDecodeLimit, false},
        {"raw", "state", marvek::DefaultDecodeLimit, false},
        {"past the limit", "state.gz", content.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile file(dir.file(c.file));
        DecodeOptions options;
        options.Limit = c.limit;
        options.Member = c.member;
        auto stream = StateDecoder::Stream(file.fd, options);
        ASSERT_EQ(stream != nullptr, c.streams);
        if (stream) {
            EXPECT_TRUE(ReadAll(*stream) == content);
            EXPECT_EQ(stream->Finish(), std::nullopt);
        }
    }

    // Files that the whole-file decoder must settle: two gzip members, whose
    // trailer gives the last one's size alone, a damaged CRC-32, noticed
    // at the end, RZIP chunks that hold less than the header gives or more
    // than its chunk size, and damaged xz data. Their streams fail, if they
    // start at all (the first may fail while its head is still being read).
    for (const auto& [name, whole] : {std::pair<std::string, bool>{"two.gz", true},
                                      {"crc.gz", false},
                                      {"missing.rzip", false},
                                      {"large.rzip", false},
                                      {"crc.zip", false},
                                      {"bad.xz", false}}) {
        SCOPED_TRACE(name);
        OpenFile file(dir.file(name));
        auto stream = StateDecoder::Stream(file.fd, {});
        EXPECT_TRUE(stream == nullptr || stream->Finish().has_value());
        const marvek::DecodeOutcome outcome = StateDecoder::Decode(file.fd, {});
        EXPECT_EQ(outcome.GetKind(), whole ? marvek::DecodeOutcome::Kind::Decoded : marvek::DecodeOutcome::Kind::Failed);
    }
}
