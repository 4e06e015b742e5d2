// Feeds arbitrary bytes, as an earlier report given to --within or as the
// search window's start report, to the reader of the offsets it lists, and
// checks what must always hold: no crash and no abort on any size, a list
// that strictly increases with one offset a line after the header, or a
// refusal that names the file and leaves the list empty.

#include "io/posix_io.h"
#include "report/listed_offsets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// The lines after the first that hold anything (a lone CR is nothing).
std::size_t ListingLines(const std::uint8_t* data, std::size_t size)
{
    std::size_t lines = 0;
    std::size_t start = 0;
    bool first = true;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            std::size_t length = i - start;
            if (length > 0 && data[start + length - 1] == '\r') {
                --length;
            }
            if (!first && length > 0) {
                ++lines;
            }
            first = false;
            start = i + 1;
            if (i + 1 == size) {
                break;  // a line feed at the very end starts no line
            }
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marvek::UniqueFd file = marvek::CreateAnonymousFile("listed-offsets-fuzz");
    Require(file.Valid(), "an unnamed report file");
    Require(marvek::WriteAll(file.Get(), data, size), "the report is written");
    const std::string path = "/proc/self/fd/" + std::to_string(file.Get());

    marvek::ListedOffsets listed;
    const auto failure = listed.Read(path);
    if (failure) {
        Require(failure->IsError(), "a refusal is an error");
        Require(failure->Text.find(path) != std::string::npos, "the refusal names the file");
        Require(listed.Offsets().empty() && listed.FileCount() == 0, "a refusal leaves nothing listed");
        return 0;
    }
    Require(listed.FileCount() >= 2, "a report lists two files or more");
    const auto& offsets = listed.Offsets();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        Require(offsets[i] >= 0, "offsets are not negative");
        Require(i == 0 || offsets[i - 1] < offsets[i], "offsets strictly increase");
    }
    Require(offsets.size() == ListingLines(data, size), "one offset a line after the header");
    return 0;
}
