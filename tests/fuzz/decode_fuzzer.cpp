// Feeds arbitrary bytes to the save-state decoders with a small limit and
// checks what must always hold: no crash, no leak, an outcome of one of the
// four kinds with its parts, decoded content within the limit in an unnamed
// file at offset 0 with the layers taken off, and the input unchanged.

#include "io/posix_io.h"
#include "decode/state_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

constexpr std::uint64_t Limit = 256 << 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marvek::UniqueFd input = marvek::CreateAnonymousFile("decode-fuzz");
    Require(input.Valid(), "an unnamed input file");
    Require(marvek::WriteAll(input.Get(), data, size), "the input is written");

    (void)marvek::StateDecoder::RecognizeFormat(input.Get());
    marvek::DecodeOptions options;
    options.Limit = Limit;
    options.Member = "a";
    marvek::DecodeOutcome outcome = marvek::StateDecoder::Decode(input.Get(), options);
    switch (outcome.GetKind()) {
    case marvek::DecodeOutcome::Kind::Raw:
        break;
    case marvek::DecodeOutcome::Kind::Decoded: {
        Require(outcome.Size() <= Limit, "decoded content within the limit");
        Require(!outcome.Description().empty(), "decoded content says what it was");
        Require(!outcome.Layers().empty() &&
                    outcome.Layers().size() <= static_cast<std::size_t>(marvek::StateDecoder::MaxLayers),
                "decoded content keeps the layers taken off");
        const int content = outcome.Content().Get();
        struct stat info {};
        Require(::fstat(content, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == outcome.Size(),
                "the content file holds the decoded size");
        Require(info.st_nlink == 0, "the content file has no name");
        Require(::lseek(content, 0, SEEK_CUR) == 0, "the content file is at offset 0");
        break;
    }
    case marvek::DecodeOutcome::Kind::ChooseMember:
        Require(outcome.Members().size() >= 2, "a choice between several members");
        break;
    case marvek::DecodeOutcome::Kind::Failed:
        Require(!outcome.Reason().empty(), "a failure says why");
        Require(!outcome.Cancelled(), "no cancel without a cancel request");
        break;
    }

    std::vector<std::uint8_t> after(size + 1);
    Require(marvek::ReadFullAt(input.Get(), 0, after.data(), after.size()) == static_cast<std::int64_t>(size) &&
                (size == 0 || std::memcmp(after.data(), data, size) == 0),
            "the input is unchanged");
    return 0;
}
