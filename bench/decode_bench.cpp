// marvek-decode-bench: StateDecoder::Decode on page-cached 64 MiB save
// states packed as gzip, zstd, RZIP v1 (zlib chunks) and RZIP v2 (zstd
// chunks), beside a plain copy of the raw 64 MiB into an unnamed file through
// 1 MiB buffers, the floor any decoder stands on. Throughput is decoded
// bytes per second.
//
// The files go to a fresh folder under $TMPDIR (or /tmp) and are removed at
// the end. All Google Benchmark options apply, e.g. --benchmark_filter=Rzip.

#include "io/posix_io.h"
#include "decode/state_decoder.h"

#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A whole number of 4096-byte blocks, which StateLike needs because it fills each block to its
// end.
constexpr std::size_t ContentBytes = std::size_t{64} << 20;
constexpr std::size_t RzipChunk = 131072;

// Set by main before the first Write, which puts its files in here.
std::filesystem::path Folder;

// A save state's mix: zeroed areas, tables of small counters and a quarter
// of noise, which packs to about a third of its size.
Bytes StateLike()
{
    Bytes bytes(ContentBytes);
    // A fixed seed, so that runs decode the same bytes and their times can be compared.
    std::mt19937_64 random(20240611);
    for (std::size_t block = 0; block < bytes.size(); block += 4096) {
        unsigned char* at = bytes.data() + block;
        switch ((block / 4096) % 4) {
        case 0:
            std::memset(at, 0, 4096);
            break;
        case 1:
        case 2:
            for (std::size_t i = 0; i < 4096; ++i) {
                // Each counter value fills four bytes and the row starts again after 256: i = 260
                // gives 65 % 64 = 1. About one byte in sixteen gets 0 to 7 added, so the largest
                // is 63 + 7 = 70.
                at[i] = static_cast<unsigned char>((i / 4) % 64 + (random() % 16 == 0 ? random() % 8 : 0));
            }
            break;
        default:
            for (std::size_t i = 0; i < 4096; i += 8) {
                const std::uint64_t r = random();
                std::memcpy(at + i, &r, 8);
            }
        }
    }
    return bytes;
}

Bytes Gzip(const Bytes& content)
{
    z_stream z{};
    // The 16 added to the window bits of 15 makes zlib write a gzip header and trailer instead of
    // its own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings, so it is asked for after deflateInit2; with that much
    // room a single deflate with Z_FINISH can write the whole stream.
    Bytes out(deflateBound(&z, static_cast<uLong>(content.size())));
    z.next_in = const_cast<Bytef*>(content.data());
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Zstd(const unsigned char* data, std::size_t size)
{
    Bytes out(ZSTD_compressBound(size));
    // The inner call packs into the buffer at its full bound before resize cuts it to the size
    // returned.
    out.resize(ZSTD_compress(out.data(), out.size(), data, size, 3));
    return out;
}

Bytes Zlib(const unsigned char* data, std::size_t size)
{
    // Goes into compress2 as the room in the buffer and comes back as the bytes used.
    uLongf packed = compressBound(static_cast<uLong>(size));
    Bytes out(packed);
    compress2(out.data(), &packed, data, static_cast<uLong>(size), 6);
    out.resize(packed);
    return out;
}

// Appends the low bytes of value, lowest first: RzipChunk, 0x20000, in 4 bytes becomes 00 00 02
// 00.
void PutLittle(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Builds a 20-byte header (8-byte mark with the version in it, chunk size in 4 bytes, unpacked
// size in 8), then puts each separately packed chunk behind its packed size in 4 bytes. Any
// version but 1 gets zstd.
Bytes Rzip(int version, const Bytes& content)
{
    Bytes out = {'#', 'R', 'Z', 'I', 'P', 'v', static_cast<unsigned char>(version), '#'};
    PutLittle(out, RzipChunk, 4);
    PutLittle(out, content.size(), 8);
    for (std::size_t at = 0; at < content.size(); at += RzipChunk) {
        const std::size_t size = std::min(RzipChunk, content.size() - at);
        const Bytes chunk = version == 1 ? Zlib(content.data() + at, size) : Zstd(content.data() + at, size);
        PutLittle(out, chunk.size(), 4);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

std::string Write(const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path path = Folder / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

void Decode(benchmark::State& state, const std::string& path, std::size_t packedBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the input file");
        return;
    }
    for (auto _ : state) {
        marvek::DecodeOutcome outcome = marvek::StateDecoder::Decode(fd, marvek::DecodeOptions{});
        // A result of another size would make the throughput below wrong, so it ends the benchmark
        // too. Reason is asked only of a failed outcome.
        if (outcome.GetKind() != marvek::DecodeOutcome::Kind::Decoded || outcome.Size() != ContentBytes) {
            state.SkipWithError(outcome.GetKind() == marvek::DecodeOutcome::Kind::Failed ? outcome.Reason().c_str()
                                                                                         : "not decoded");
            break;
        }
        benchmark::DoNotOptimize(outcome.Content().Get());
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentBytes));
    state.counters["packed_MiB"] = static_cast<double>(packedBytes) / (1 << 20);
}

// What every decoder pays at least: reading 64 MiB and writing them to an
// unnamed file in 1 MiB blocks.
void Copy(benchmark::State& state, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the input file");
        return;
    }
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        marvek::UniqueFd copy = marvek::CreateAnonymousFile("copy");
        // 64 full blocks are read, then one more read gets nothing and ends the pass.
        for (std::int64_t at = 0;;) {
            const std::int64_t got = marvek::ReadFullAt(fd, at, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            marvek::WriteAll(copy.Get(), buffer.data(), static_cast<std::size_t>(got));
            at += got;
        }
        benchmark::DoNotOptimize(copy.Get());
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ContentBytes));
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own options out of argv, so whatever the next call still finds is
    // unknown and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const auto folder = MakeScratchFolder("marvek-decode-bench");
    if (!folder) {
        return 2;
    }
    Folder = *folder;

    const Bytes content = StateLike();
    const std::string raw = Write("state.raw", content);
    struct Packed {
        const char* name;
        Bytes bytes;
    };
    const Packed packed[] = {
        {"gzip", Gzip(content)},
        {"zstd", Zstd(content.data(), content.size())},
        {"RzipV1", Rzip(1, content)},
        {"RzipV2", Rzip(2, content)},
    };
    benchmark::RegisterBenchmark("Copy/raw64M", [raw](benchmark::State& state) { Copy(state, raw); })
        ->Unit(benchmark::kMillisecond);
    // The lambdas run later, in RunSpecifiedBenchmarks, when this loop's path and size are gone,
    // so they hold copies.
    for (const Packed& p : packed) {
        const std::string path = Write(p.name, p.bytes);
        const std::size_t size = p.bytes.size();
        benchmark::RegisterBenchmark((std::string("Decode/") + p.name + "64M").c_str(),
                                     [path, size](benchmark::State& state) { Decode(state, path, size); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    // Only after the benchmarks, which open their files as they run. A failure here does not
    // change the exit status.
    std::filesystem::remove_all(Folder, ignored);
    return 0;
}
