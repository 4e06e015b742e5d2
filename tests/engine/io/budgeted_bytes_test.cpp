// Bytes that grow in the memory budget and go to a file on disk beyond it:
// where they lie, what the budget holds for them, and that no byte is lost
// when they move, are read as a file, or are appended from themselves.

#include "io/budgeted_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using marvek::BudgetedBytes;
using marvek::MemoryBudget;

std::vector<unsigned char> Pattern(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    return bytes;
}

// What a pread of the whole descriptor gives.
std::vector<unsigned char> FileBytes(const BudgetedBytes& bytes)
{
    const int fd = bytes.Descriptor();
    const std::int64_t length = marvek::FileLength(fd);
    EXPECT_GE(length, 0);
    std::vector<unsigned char> read(static_cast<std::size_t>(length));
    EXPECT_EQ(marvek::ReadFullAt(fd, 0, read.data(), read.size()), length);
    return read;
}

TEST(BudgetedBytes, LieInTheBudgetAndBeyondItOnDisk)
{
    struct Case {
        const char* name;
        std::uint64_t budget;
        std::size_t size;
        bool inMemory;
    };
    for (const Case& c : std::vector<Case>{
             {"within the budget", 1 << 20, 100000, true},
             {"past the budget from the start", 4096, 3 << 20, false},
             {"past the budget as it grows", 1 << 20, 3 << 20, false},
         }) {
        SCOPED_TRACE(c.name);
        MemoryBudget budget(c.budget);
        const std::vector<unsigned char> expected = Pattern(c.size);
        {
            BudgetedBytes bytes(budget);
            // Appended as the rewriters do: a byte, a range, room filled in.
            bytes.push_back(expected[0]);
            bytes.insert(bytes.end(), expected.begin() + 1, expected.begin() + 5000);
            for (std::size_t at = 5000; at < c.size; at += 65536) {
                const std::size_t piece = std::min<std::size_t>(65536, c.size - at);
                bytes.resize(at + piece);
                std::copy(expected.begin() + static_cast<std::ptrdiff_t>(at),
                          expected.begin() + static_cast<std::ptrdiff_t>(at + piece), bytes.data() + at);
            }
            EXPECT_EQ(bytes.InMemory(), c.inMemory);
            EXPECT_LE(budget.Held(), c.budget);
            EXPECT_EQ(budget.Held() >= c.size, c.inMemory) << "memory is held for bytes in memory alone";
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
            EXPECT_EQ(FileBytes(bytes), expected) << "the file holds exactly the bytes";

            const BudgetedBytes copy(bytes);
            EXPECT_TRUE(copy == bytes);
            EXPECT_FALSE(copy.InMemory() && !c.inMemory) << "a copy takes no memory the budget has not got";
        }
        EXPECT_EQ(budget.Held(), 0u) << "every share is given back";
    }
}

TEST(BudgetedBytes, GrowAgainAfterBeingReadAsAFileAndFromThemselves)
{
    MemoryBudget budget(64 << 10);
    BudgetedBytes bytes(budget);
    std::vector<unsigned char> expected = Pattern(40000);
    bytes.insert(bytes.end(), expected.begin(), expected.end());
    EXPECT_EQ(FileBytes(bytes).size(), 40000u);
    // Their own first half appended while they move to the disk.
    for (int round = 0; round < 3; ++round) {
        const std::size_t half = bytes.size() / 2;
        bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half));
        expected.insert(expected.end(), expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(half));
    }
    EXPECT_FALSE(bytes.InMemory());
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
    EXPECT_EQ(FileBytes(bytes), expected);
    bytes.clear();
    EXPECT_TRUE(FileBytes(bytes).empty());
}

} // namespace
