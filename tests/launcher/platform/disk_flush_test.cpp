// Writing a new file beside a target and moving it durably: what succeeds, and failures that leave or
// move nothing.
#include "launcher/platform/disk_flush.h"

#include <optional>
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
    std::error_code error;
    const fs::path first = platform::write_new_file_beside(dir / "card.mcd", "first", error);
    const fs::path second = platform::write_new_file_beside(dir / "card.mcd", std::string(70000, 's'), error);
    const fs::path empty = platform::write_new_file_beside(dir / "card.mcd", "", error);
    EXPECT_FALSE(error);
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

// A file that cannot be made or written whole leaves nothing behind, and the system's reason comes back.
TEST(DiskFlush, FailedNewFileLeavesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        const char* target;
        rlim_t size_cap;  // 0: none
        std::errc reason;
    };
    const Case kCases[] = {
        {"missing folder", "missing/card.mcd", 0, std::errc::no_such_file_or_directory},
        {"a file where the folder should be", "a file/card.mcd", 0, std::errc::not_a_directory},
        {"the bytes do not fit", "card.mcd", 4096, std::errc::file_too_large},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "a file", "x");
        std::error_code error;
        std::optional<FileSizeLimit> limit;
        if (c.size_cap != 0) limit.emplace(c.size_cap);
        EXPECT_TRUE(platform::write_new_file_beside(dir / c.target, std::string(5000, 'x'), error).empty());
        limit.reset();
        EXPECT_EQ(error, c.reason) << error.message();
        EXPECT_TRUE(temporary_files(dir.path()).empty());
        EXPECT_FALSE(fs::exists(dir / "missing"));
    }
}

TEST(DiskFlush, MovesOverTheOldFileOrMovesNothing) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        platform::MoveResult result;
    };
    const Case kCases[] = {
        {"over an existing file", "new.tmp", "state.ini", platform::MoveResult::kMoved},
        {"to a new name", "new.tmp", "fresh.ini", platform::MoveResult::kMoved},
        {"missing source", "gone.tmp", "state.ini", platform::MoveResult::kNotMoved},
        {"missing target folder", "new.tmp", "nope/state.ini", platform::MoveResult::kNotMoved},
        {"a folder in the target's place", "new.tmp", "taken/state.ini", platform::MoveResult::kNotMoved},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "state.ini", "old");
        write_file(dir / "new.tmp", "new");
        fs::create_directories(dir / "taken" / "state.ini" / "inside");
        std::error_code error;
        const bool moved = c.result == platform::MoveResult::kMoved;
        EXPECT_EQ(platform::move_file_durably(dir / c.from, dir / c.to, error), c.result);
        EXPECT_EQ(static_cast<bool>(error), !moved);
        if (moved) {
            EXPECT_EQ(read_file(dir / c.to), "new");
            EXPECT_FALSE(fs::exists(dir / c.from));
        } else {
            EXPECT_EQ(read_file(dir / "state.ini"), "old");
            EXPECT_EQ(read_file(dir / "new.tmp"), "new");
        }
    }
}

}  // namespace
