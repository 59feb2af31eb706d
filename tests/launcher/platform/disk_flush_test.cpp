// Writing a new file beside a target and moving it durably: what succeeds, and failures that leave or
// move nothing.
#include "launcher/platform/disk_flush.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;
using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

namespace {

// Each new file gets a name of its own beside the target, holding exactly its bytes; the target and
// anything already there are left alone.
TEST(DiskFlush, NewFilesBesideTheTargetNeverShareAName) {
    ScratchDir dir;
    write_file(dir / "card.mcd", "old");
    write_file(dir / "card.mcd.tmp", "leftover");
    const fs::path first = platform::write_new_file_beside(dir / "card.mcd", "first");
    const fs::path second = platform::write_new_file_beside(dir / "card.mcd", std::string(70000, 's'));
    const fs::path empty = platform::write_new_file_beside(dir / "card.mcd", "");
    for (const fs::path& made : {first, second, empty}) {
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex(R"(card\.mcd\.[0-9a-f]{16}\.tmp)")))
            << made;
    }
    EXPECT_NE(first, second);
    EXPECT_NE(second, empty);
    EXPECT_NE(first, empty);
    EXPECT_EQ(read_file(first), "first");
    EXPECT_EQ(read_file(second), std::string(70000, 's'));
    EXPECT_TRUE(fs::is_regular_file(empty) && fs::file_size(empty) == 0);
    EXPECT_EQ(read_file(dir / "card.mcd"), "old");
    EXPECT_EQ(read_file(dir / "card.mcd.tmp"), "leftover");
}

// A file that cannot be made or written whole leaves nothing behind.
TEST(DiskFlush, FailedNewFileLeavesNothing) {
    ScratchDir dir;
    write_file(dir / "a file", "x");
    EXPECT_TRUE(platform::write_new_file_beside(dir / "missing" / "card.mcd", "bytes").empty());
    EXPECT_TRUE(platform::write_new_file_beside(dir / "a file" / "card.mcd", "bytes").empty());
    {
        FileSizeLimit limit(4096);
        EXPECT_TRUE(platform::write_new_file_beside(dir / "card.mcd", std::string(5000, 'x')).empty());
    }
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(DiskFlush, MovesOverTheOldFileOrMovesNothing) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool moved;
    };
    const Case kCases[] = {
        {"over an existing file", "new.tmp", "state.ini", true},
        {"to a new name", "new.tmp", "fresh.ini", true},
        {"missing source", "gone.tmp", "state.ini", false},
        {"missing target folder", "new.tmp", "nope/state.ini", false},
        {"a folder in the target's place", "new.tmp", "taken/state.ini", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "state.ini", "old");
        write_file(dir / "new.tmp", "new");
        fs::create_directories(dir / "taken" / "state.ini" / "inside");
        std::error_code error;
        EXPECT_EQ(platform::move_file_durably(dir / c.from, dir / c.to, error), c.moved);
        EXPECT_EQ(static_cast<bool>(error), !c.moved);
        if (c.moved) {
            EXPECT_EQ(read_file(dir / c.to), "new");
            EXPECT_FALSE(fs::exists(dir / c.from));
        } else {
            EXPECT_EQ(read_file(dir / "state.ini"), "old");
            EXPECT_EQ(read_file(dir / "new.tmp"), "new");
        }
    }
}

}  // namespace
