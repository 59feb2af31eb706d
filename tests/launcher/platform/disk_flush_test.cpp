// Writing a new file beside a target and moving it durably: what succeeds, and failures that leave or
// move nothing.
#include "launcher/platform/disk_flush.h"

#include <sys/stat.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;
using test_support::ChildRun;
using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::run_own_test_under;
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
    const auto write = [&](const std::string& bytes) {
        std::error_code error;
        const fs::path made = platform::write_new_file_beside(dir / "card.mcd", bytes, error);
        EXPECT_FALSE(error) << error.message();
        return made;
    };
    const fs::path first = write("first");
    const fs::path second = write(std::string(70000, 's'));
    const fs::path empty = write("");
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

// Run by DiskFlush.APrivateFilesReplacementIsNeverReadableByOthers under strace, in a folder of its own.
TEST(DiskFlush, DISABLED_ReplacesAPrivateFileWithTheUmaskAtZero) {
    write_file("card.mcd", "old");
    fs::permissions("card.mcd", fs::perms(0600));
    ::umask(0);
    std::error_code error;
    const fs::path made = platform::write_new_file_beside("card.mcd", "secret", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0600));
}

// Permissions are checked when a file is opened: had the new file been wider than the 0600 one it
// replaces for a moment, another user could have opened it then and read every byte written later. So it
// is created 0600 (strace shows the mode of the openat that made it), and no later change of mode widens
// it.
TEST(DiskFlush, APrivateFilesReplacementIsNeverReadableByOthers) {
    ScratchDir dir;
    const ChildRun run = run_own_test_under(
        {"strace", "-f", "-qq", "-o", "trace", "-e", "trace=openat,open,creat,chmod,fchmod,fchmodat"},
        "DiskFlush.DISABLED_ReplacesAPrivateFileWithTheUmaskAtZero", dir.path());
    ASSERT_EQ(run.start_error, 0) << "no strace (scripts/install-deps.sh installs it)";
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string trace = read_file(dir / "trace");
    const std::regex creation(
        R"re((?:open|openat)\(.*"card\.mcd\.[0-9a-f]{16}\.tmp", ([A-Z_|]+), (0[0-7]+)\))re");
    const std::regex mode_change(R"re(\b(?:chmod|fchmod|fchmodat)\(.*, (0[0-7]+)\) = 0)re");
    int created = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, creation) && match[1].str().find("O_CREAT") != std::string::npos) {
            ++created;
            EXPECT_EQ(match[2].str(), "0600") << line;
        } else if (std::regex_search(line, match, mode_change)) {
            EXPECT_EQ(match[1].str(), "0600") << line;
        }
    }
    EXPECT_EQ(created, 1) << trace;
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
