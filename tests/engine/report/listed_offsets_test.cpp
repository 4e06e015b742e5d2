#include "report/listed_offsets.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Writes `head`, then leaves a hole up to `size` bytes: a huge file that
// takes no room on the disk.
std::string Sparse(const TempDir& dir, const std::string& name, const std::string& head, std::uintmax_t size)
{
    const std::string path = dir.write(name, head);
    std::filesystem::resize_file(path, size);
    return path;
}

// A report's size says nothing about what it lists: a 30 GiB file of zeros
// is refused at its first line, with no memory taken by what it might hold.
TEST(ListedOffsets, HugeSparseFilesAreRefusedByTheirLines)
{
    constexpr std::uintmax_t Size = std::uintmax_t{30} << 30;
    const TempDir dir;
    const struct {
        const char* head;
        const char* error;
    } cases[] = {
        {"", "has a line longer than 64 KiB at line 1"},
        {"\"# Offset File1 File2\"\r\n1,5,0,1\r\n", "has a line longer than 64 KiB at line 3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = Sparse(dir, "sparse" + std::to_string(n++) + ".txt", c.head, Size);
        marvek::ListedOffsets listed;
        const auto failure = listed.Read(path);
        ASSERT_TRUE(failure) << c.head;
        EXPECT_NE(failure->Text.find(c.error), std::string::npos) << failure->Text;
        EXPECT_TRUE(listed.Offsets().empty());
    }
}

TEST(ListedOffsets, ReadsTheOffsetsOfAReport)
{
    const TempDir dir;
    const std::string path = dir.write("r.txt", "\"# Offset File1 File2 File3\"\r\n1,4,1,2,3\r\n2,9,0,0,-1\n\n");
    marvek::ListedOffsets listed;
    EXPECT_FALSE(listed.Read(path));
    EXPECT_EQ(listed.Offsets(), (std::vector<std::int64_t>{4, 9}));
    EXPECT_EQ(listed.FileCount(), 3u);
}

TEST(ListedOffsets, ReadsTheValuesOfEveryType)
{
    // The values as every type writes them: floats, unsigned 8-byte values
    // beyond the signed range, BCD bytes that hold no value; a value of no
    // type is refused.
    const TempDir dir;
    const std::string path = dir.write("r.txt", "\"# Offset File1 File2\"\r\n"
                                                "1,0,1.5,-0\r\n2,4,inf,-inf\r\n3,8,nan,-nan\r\n4,9,1e+300,2.5e-45\r\n"
                                                "5,16,18446744073709551615,-9223372036854775808\r\n6,20,12A4,00F0\r\n");
    marvek::ListedOffsets listed;
    EXPECT_FALSE(listed.Read(path));
    EXPECT_EQ(listed.Offsets(), (std::vector<std::int64_t>{0, 4, 8, 9, 16, 20}));
    for (const char* value : {"1.5f", "x", "12a4", "", "0x10", "1,5"}) {
        SCOPED_TRACE(value);
        const std::string bad = dir.write("bad.txt", std::string("\"# Offset File1 File2\"\r\n1,0,") + value + ",1\r\n");
        const auto failure = listed.Read(bad);
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->Text.find("line 2 does not parse"), std::string::npos) << failure->Text;
    }
}

} // namespace
