// A copy put in place only when written, read back and looked at last: at
// each step that fails, the step and its reason, and the earlier file as it
// was with nothing left beside it.

#include "io/checked_put.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using marvek::CheckedPut;

namespace {

// A folder that can't be opened counts as 0, so a test expecting one entry fails instead of
// passing unnoticed.
std::size_t EntryCount(const std::string& folder)
{
    std::size_t count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        }
        ::closedir(dir);
    }
    return count;
}

// The text is captured by value because the returned function runs after the argument may be gone.
// With `ok` false nothing is written and the reason is "no room"; a short or failed write also
// returns false, but leaves `error` untouched.
CheckedPut::Write Writes(const std::string& text, bool ok = true)
{
    return [text, ok](int fd, std::string& error) {
        if (!ok) {
            error = "no room";
            return false;
        }
        return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
}

// Reads the copy back from its start: it must hold `text`.
CheckedPut::Check Holds(const std::string& text)
{
    return [text](int fd, std::string& error) {
        // One byte more than `text`, so that a longer copy shows: for "new" the buffer is 4 bytes,
        // and a file holding "newer" reads as "newe", which differs.
        std::string back(text.size() + 1, '\0');
        // Reading at offset 0 makes the result independent of the file position that the write
        // left at its end.
        const ssize_t got = ::pread(fd, back.data(), back.size(), 0);
        // A failed read returns -1, which becomes an empty string here rather than a huge size.
        back.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        if (back != text) {
            error = "it reads back as \"" + back + "\"";
            return false;
        }
        return true;
    };
}

const auto NoVeto = [](int) { return false; };

} // namespace

TEST(CheckedPut, EachFailedStepNamesItselfAndLeavesTheEarlierFileAsItWas)
{
    struct Case {
        const char* Name;
        CheckedPut::Write Write;
        CheckedPut::Check Check;
        CheckedPut::LastLook Look;
        // The answer of the function given to Put as its second argument; true ends the put at
        // Step::Refused.
        bool Vetoed;
        CheckedPut::Step At;
        std::string Reason;
    };
    // In each row the steps before the failing one succeed. "nex" is written whole and has the
    // length of "new", so only reading it back tells them apart.
    const std::vector<Case> cases = {
        {"refused", Writes("new"), Holds("new"), {}, true, CheckedPut::Step::Refused, ""},
        {"write", Writes("new", false), Holds("new"), {}, false, CheckedPut::Step::Write, "no room"},
        {"check", Writes("nex"), Holds("new"), {}, false, CheckedPut::Step::Check, "it reads back as \"nex\""},
        {"last look", Writes("new"), Holds("new"), [] { return std::optional<std::string>("STATE changed"); }, false,
         CheckedPut::Step::LastLook, "STATE changed"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("out.cht", std::string("old"));
        const auto failure = CheckedPut::Put(path, [&c](int) { return c.Vetoed; }, c.Write, c.Check, c.Look);
        ASSERT_TRUE(failure) << c.Name;
        EXPECT_EQ(failure->At, c.At) << c.Name;
        EXPECT_EQ(failure->Reason, c.Reason) << c.Name;
        EXPECT_EQ(TempDir::read(path), "old") << c.Name;
        // The one entry is out.cht itself; a leftover working copy would make it two.
        EXPECT_EQ(EntryCount(dir.path()), 1u) << c.Name;
    }
}

TEST(CheckedPut, PutsASoundCopyInPlaceAndFailsToOpenWhereNoFileMayBeMade)
{
    TempDir dir;
    const std::string path = dir.write("out.cht", std::string("old"));
    bool looked = false;
    // Put returns a value only on failure, so an empty result means success.
    EXPECT_FALSE(CheckedPut::Put(path, NoVeto, Writes("new"), Holds("new"), [&looked] {
        looked = true;
        return std::optional<std::string>();
    }));
    EXPECT_TRUE(looked);
    EXPECT_EQ(TempDir::read(path), "new");
    EXPECT_EQ(EntryCount(dir.path()), 1u);

    const auto missing = CheckedPut::Put(dir.file("no/such/folder"), NoVeto, Writes("new"), Holds("new"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->At, CheckedPut::Step::Open);
    EXPECT_FALSE(missing->Reason.empty());
}
