// The offsets of an earlier report: a report file too large to reserve room
// for its every possible line is still read, line by line.

#include "scan/listed_offsets.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define MARVEK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARVEK_ADDRESS_SANITIZER 1
#endif
#endif

TEST(ListedOffsets, FileTooLargeToReserveRoomForIsReadLineByLine)
{
#ifdef MARVEK_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer ends the program where an allocation fails instead of throwing std::bad_alloc";
#endif
    TempDir dir;
    const std::string path = dir.write("huge.txt", "\"# Offset File1 File2\"\r\n1,1,0,0\r\n2,7,0,0\r\n");
    // A tebibyte of holes after the lines: room for an offset per 8 bytes
    // of it is more memory than the machine has.
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    marvek::ListedOffsets listed;
    const auto failure = listed.Read(path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Text, "The earlier report \"" + path + "\" has a line longer than 64 KiB at line 4");
    EXPECT_TRUE(listed.Offsets().empty());
}
