// Flushing a file and moving it durably: what succeeds, and failures that move nothing.
#include "launcher/platform/disk_flush.h"

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

TEST(DiskFlush, FlushesOnlyAFileThatIsThere) {
    ScratchDir dir;
    write_file(dir / "card.mcd", "bytes");
    fs::create_directory(dir / "folder");
    EXPECT_TRUE(platform::flush_file_to_disk(dir / "card.mcd"));
    EXPECT_FALSE(platform::flush_file_to_disk(dir / "missing"));
    EXPECT_FALSE(platform::flush_file_to_disk(dir / "folder"));
    EXPECT_EQ(read_file(dir / "card.mcd"), "bytes");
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
