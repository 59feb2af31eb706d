// The in-place key writer and the line writer: byte-exact results, line endings, and failures or a
// killed writer that must leave the user's file as it was.
#include "launcher/collection/toml_lite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <ctime>
#include <random>

#include <gtest/gtest.h>

#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

using test_support::ChildRun;
using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::run_own_test_under;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(SetKeys, ByteExactResults) {
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* table;
        Pairs pairs;
        const char* after;
    };
    const Case kCases[] = {
        {"missing file is created",
         nullptr,
         "video",
         {{"scale", "4"}, {"vsync", "true"}},
         "[video]\nscale = 4\nvsync = true\n"},
        {"empty file", "", "video", {{"scale", "4"}}, "[video]\nscale = 4\n"},
        {"new section after a blank last line",
         "[audio]\nvolume = 50\n\n",
         "video",
         {{"scale", "4"}},
         "[audio]\nvolume = 50\n\n[video]\nscale = 4\n"},
        {"new section after a text line",
         "[audio]\nvolume = 50\n",
         "video",
         {{"scale", "4"}},
         "[audio]\nvolume = 50\n\n[video]\nscale = 4\n"},
        {"indentation kept, comment dropped",
         "[video]\n  scale = 2 # old\n",
         "video",
         {{"scale", "4"}},
         "[video]\n  scale = 4\n"},
        {"no blanks around =", "[audio]\nvolume=50\n", "audio", {{"volume", "80"}}, "[audio]\nvolume= 80\n"},
        {"spacing before = kept",
         "[audio]\nvolume   =   50\n",
         "audio",
         {{"volume", "80"}},
         "[audio]\nvolume   = 80\n"},
        {"commented-out key is no match",
         "[audio]\n# volume = 50\n",
         "audio",
         {{"volume", "80"}},
         "[audio]\n# volume = 50\nvolume = 80\n"},
        {"only the first of a twice-set key",
         "[audio]\nvolume = 1\nvolume = 2\n",
         "audio",
         {{"volume", "3"}},
         "[audio]\nvolume = 3\nvolume = 2\n"},
        {"same key elsewhere untouched",
         "[video]\nscale = 2\n[audio]\nscale = 9\n",
         "audio",
         {{"scale", "5"}},
         "[video]\nscale = 2\n[audio]\nscale = 5\n"},
        {"new keys before the blank line, in order",
         "[video]\nscale = 2\n\n[audio]\nvolume = 5\n",
         "video",
         {{"a", "1"}, {"b", "2"}},
         "[video]\nscale = 2\na = 1\nb = 2\n\n[audio]\nvolume = 5\n"},
        {"blanks in the brackets are not the header",
         "[ video ]\nscale = 2\n",
         "video",
         {{"scale", "4"}},
         "[ video ]\nscale = 2\n\n[video]\nscale = 4\n"},
        {"no pairs, section there",
         "# top\n[video]\nscale = 2\n",
         "video",
         {},
         "# top\n[video]\nscale = 2\n"},
        {"no pairs, section missing", "x = 1\n", "video", {}, "x = 1\n\n[video]\n"},
        {"empty body", "[video]\n\n[audio]\n", "video", {{"scale", "4"}}, "[video]\nscale = 4\n\n[audio]\n"},
        {"trailing blank lines stay last",
         "[video]\nscale = 2\n\n\n",
         "video",
         {{"b", "1"}},
         "[video]\nscale = 2\nb = 1\n\n\n"},
        {"a later pair sees an inserted key",
         "[video]\n",
         "video",
         {{"x", "1"}, {"x", "2"}},
         "[video]\nx = 2\n"},
        {"an array header ends the body",
         "[video]\na = 1\n[[pkg]]\nb = 2\n",
         "video",
         {{"b", "3"}},
         "[video]\na = 1\nb = 3\n[[pkg]]\nb = 2\n"},
        {"= inside the old value",
         "[disc]\npath = \"a=b\" # c\n",
         "disc",
         {{"path", "\"new\""}},
         "[disc]\npath = \"new\"\n"},
        {"comment after the header",
         "[video] # picture\nscale = 2\n",
         "video",
         {{"scale", "4"}},
         "[video] # picture\nscale = 4\n"},
        {"no final line end", "[video]\nscale = 2", "video", {{"scale", "4"}}, "[video]\nscale = 4\n"},
        {"ini bare values",
         "[player1]\nUp=W\nDown=S\n",
         "player1",
         {{"Down", "K"}, {"Fire", "Space"}},
         "[player1]\nUp=W\nDown= K\nFire = Space\n"},
        {"dotted table",
         "[controller.mouse_camera]\nyaw = 1.0\n",
         "controller.mouse_camera",
         {{"yaw", "2.5"}},
         "[controller.mouse_camera]\nyaw = 2.5\n"},
        {"CR LF file stays CR LF",
         "[video]\r\nscale = 2\nother = 1\r\n",
         "video",
         {{"scale", "4"}, {"new", "1"}},
         "[video]\r\nscale = 4\r\nother = 1\r\nnew = 1\r\n"},
        {"LF first line decides",
         "[video]\nscale = 2\r\n",
         "video",
         {{"scale", "4"}},
         "[video]\nscale = 4\n"},
        {"values written as given",
         "[disc]\n",
         "disc",
         {{"path", "\"C:\\\\d\\\\x.cue\""}},
         "[disc]\npath = \"C:\\\\d\\\\x.cue\"\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::path file = dir / "settings.toml";
        if (c.before) write_file(file, c.before);
        EXPECT_TRUE(tl::set_keys(file, c.table, c.pairs));
        EXPECT_EQ(read_file(file), c.after);
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
}

TEST(SetKeys, WrittenValuesReadBack) {
    ScratchDir dir;
    fs::path file = dir / "settings.toml";
    write_file(file, "[disc]\npath = \"old\"\npath = \"later\"\n");
    const std::string path = "C:\\Juegos\\Vexmoor \"1\"\\disco.cue";
    ASSERT_TRUE(tl::set_keys(file, "disc", {{"path", tl::quote(path)}, {"slot", "2"}}));
    tl::Doc doc = tl::read_toml(file);
    // the reader keeps the later of two equal keys, and the writer changed only the first
    EXPECT_EQ(tl::get_str(doc, "disc", "path", ""), "later");
    EXPECT_EQ(tl::get_int(doc, "disc", "slot", 0), 2);
    ASSERT_TRUE(tl::set_keys(dir / "new.toml", "disc", {{"path", tl::quote(path)}}));
    EXPECT_EQ(tl::get_str(tl::read_toml(dir / "new.toml"), "disc", "path", ""), path);
}

TEST(SetKeys, FailsWithoutTouchingAnything) {
    ScratchDir dir;
    // the file's place is taken by a folder: it exists but cannot be read
    fs::create_directory(dir / "settings.toml");
    EXPECT_FALSE(tl::set_keys(dir / "settings.toml", "video", {{"scale", "4"}}));
    EXPECT_TRUE(fs::is_directory(dir / "settings.toml"));
    EXPECT_TRUE(temporary_files(dir.path()).empty());

    // the folder that should hold it is missing: nothing is created
    EXPECT_FALSE(tl::set_keys(dir / "nope" / "settings.toml", "video", {{"scale", "4"}}));
    EXPECT_FALSE(fs::exists(dir / "nope"));

    // the new file cannot be written
    fs::path file = dir / "game.toml";
    write_file(file, "[video]\nscale = 2\n");
    {
        FileSizeLimit no_writes(0);
        EXPECT_FALSE(tl::set_keys(file, "video", {{"scale", "4"}}));
    }
    EXPECT_EQ(read_file(file), "[video]\nscale = 2\n");
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST(WriteLines, KeepsTheFilesLineEnding) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* before;  // null: no file
        V lines;
        const char* after;
    };
    const Case kCases[] = {
        {"new file", nullptr, {"a", "b"}, "a\nb\n"},
        {"empty file", "", {"a"}, "a\n"},
        {"LF file", "x\ny\n", {"a", "", "b"}, "a\n\nb\n"},
        {"CR LF file", "x\r\ny\n", {"a", "b"}, "a\r\nb\r\n"},
        {"first line a lone CR", "\r\n", {"a"}, "a\r\n"},
        {"first line blank", "\ny\r\n", {"a"}, "a\n"},
        {"no lines", "x\r\n", {}, ""},
        {"bytes kept", nullptr, {"\xC3\xB1 = \"\\t\"", std::string("z\0z", 3)}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::path file = dir / "state.toml";
        if (c.before) write_file(file, c.before);
        EXPECT_TRUE(tl::write_lines(file, c.lines));
        std::string expected = c.after ? c.after : "\xC3\xB1 = \"\\t\"\n" + std::string("z\0z\n", 4);
        EXPECT_EQ(read_file(file), expected);
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
}

TEST(WriteLines, ReadLinesRoundTripsCrLfFiles) {
    ScratchDir dir;
    fs::path file = dir / "keybinds.ini";
    const std::string bytes = "[player1]\r\nUp=W\r\n\r\nDown=S\r\n";
    write_file(file, bytes);
    std::vector<std::string> lines;
    ASSERT_TRUE(tl::read_lines(file, lines));
    ASSERT_TRUE(tl::write_lines(file, lines));
    EXPECT_EQ(read_file(file), bytes);
}

// A failed save leaves the file and no temporary file, and says why on standard error: in the player's
// language when the reason is a common one, else in the system's words with its number.
TEST(WriteLines, FailureLeavesTheFileAndNoTemporary) {
    const std::vector<std::string> kNew = {"[mods]", "widescreen = false"};
    // the rename fails: the target's place is a folder holding something
    ScratchDir dir;
    fs::create_directories(dir / "state.toml" / "inside");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tl::write_lines(dir / "state.toml", kNew));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              (dir / "state.toml").string() + ": Is a directory (error 21)\n");
    EXPECT_TRUE(fs::is_directory(dir / "state.toml" / "inside"));
    EXPECT_TRUE(temporary_files(dir.path()).empty());

    // the folder is missing
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tl::write_lines(dir / "missing" / "state.toml", kNew));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              (dir / "missing" / "state.toml").string() + ": no existe el archivo o la carpeta\n");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Sets a file's (or a link's own) modification time this many minutes back from now.
void set_age(const fs::path& path, int minutes) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= minutes * 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::vector<std::string> kLeftoverTestLines = {"[mods]", "widescreen = false"};

// Run by WriteLines.RemovesOnlyOldLeftoversOfItsOwnFile under faketime, in the folder of one of its
// cases: the save with the machine's clock set apart from the disk's.
TEST(WriteLines, DISABLED_SavesUnderAnotherClock) {
    EXPECT_TRUE(tl::write_lines("state.toml", kLeftoverTestLines));
}

// A killed save leaves its temporary file behind, and the next save of the same file removes the ones
// nobody has written for ten minutes. Only those: a younger one may be another launcher's save in
// progress, and what has another name or is no regular file (a fifo, a link) is nobody's leftover. The
// age is read on the disk's clock, which on a network share need not agree with the machine's.
TEST(WriteLines, RemovesOnlyOldLeftoversOfItsOwnFile) {
    enum Kind { kFile, kFifo, kLink };
    struct Case {
        const char* name;
        const char* entry;
        Kind kind;
        int age_minutes;  // by the disk's clock
        bool removed;
        int disk_behind_minutes = 0;  // how far the disk's clock runs behind the machine's (< 0: ahead)
    };
    const Case kCases[] = {
        {"eleven minutes old", "state.toml.0123456789abcdef.tmp", kFile, 11, true},
        {"a month old", "state.toml.ffffffff00000000.tmp", kFile, 30 * 24 * 60, true},
        {"nine minutes old: maybe a save in progress", "state.toml.0123456789abcdef.tmp", kFile, 9, false},
        {"just written", "state.toml.0123456789abcdef.tmp", kFile, 0, false},
        {"written in the future", "state.toml.0123456789abcdef.tmp", kFile, -60, false},
        {"just written on a disk whose clock runs behind", "state.toml.0123456789abcdef.tmp", kFile, 0, false,
         15},
        {"eleven minutes old on a disk whose clock runs ahead", "state.toml.0123456789abcdef.tmp", kFile, 11,
         true, -15},
        {"another file's leftover", "other.toml.0123456789abcdef.tmp", kFile, 60, false},
        {"a longer name ending alike", "xstate.toml.0123456789abcdef.tmp", kFile, 60, false},
        {"the old fixed name", "state.toml.tmp", kFile, 60, false},
        {"upper-case digits", "state.toml.0123456789ABCDEF.tmp", kFile, 60, false},
        {"fifteen digits", "state.toml.0123456789abcde.tmp", kFile, 60, false},
        {"seventeen digits", "state.toml.0123456789abcdef0.tmp", kFile, 60, false},
        {"another ending", "state.toml.0123456789abcdef.tmp~", kFile, 60, false},
        {"a fifo", "state.toml.0000000000000000.tmp", kFifo, 60, false},
        {"a link to an old file", "state.toml.1111111111111111.tmp", kLink, 60, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "state.toml", "[mods]\nwidescreen = true\n");
        write_file(dir / "elsewhere", "someone's file");
        set_age(dir / "elsewhere", c.age_minutes);
        const fs::path entry = dir / c.entry;
        if (c.kind == kFile) write_file(entry, "half");
        if (c.kind == kFifo) {
            ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
        }
        if (c.kind == kLink) fs::create_symlink(dir / "elsewhere", entry);
        set_age(entry, c.age_minutes);
        if (c.disk_behind_minutes == 0) {
            EXPECT_TRUE(tl::write_lines(dir / "state.toml", kLeftoverTestLines));
        } else {
            // faketime moves the clock the program reads, not the one the file system stamps files with
            const std::string offset =
                (c.disk_behind_minutes > 0 ? "+" : "") + std::to_string(c.disk_behind_minutes) + "m";
            const ChildRun run =
                run_own_test_under({"/usr/bin/env", "NO_FAKE_STAT=1", "faketime", "-f", offset},
                                   "WriteLines.DISABLED_SavesUnderAnotherClock", dir.path());
            EXPECT_EQ(run.code, 0) << run.output;
        }
        EXPECT_EQ(read_file(dir / "state.toml"), "[mods]\nwidescreen = false\n");
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(entry, ec)), !c.removed);
        EXPECT_EQ(read_file(dir / "elsewhere"), "someone's file");
        if (c.kind == kFile && !c.removed) {
            EXPECT_EQ(read_file(entry), "half");
        }
    }
}

TEST(WriteLines, ShortWriteIsAFailure) {
    ScratchDir dir;
    fs::path file = dir / "state.toml";
    write_file(file, "keep = 1\n");
    std::vector<std::string> big(2000, std::string(60, 'x'));
    {
        FileSizeLimit limit(4096);  // the temporary file cannot grow past 4 KiB
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tl::write_lines(file, big));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), file.string() + ": File too large (error 27)\n");
    }
    EXPECT_EQ(read_file(file), "keep = 1\n");
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    EXPECT_TRUE(tl::write_lines(file, big));
}

// The new file takes the mode of the one it replaces, so a private file stays private; a new file gets
// what the umask leaves.
TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces) {
    struct Case {
        const char* name;
        int before;  // -1: no file yet
        fs::perms after;
    };
    const Case kCases[] = {
        {"private", 0600, fs::perms(0600)},
        {"read by the group", 0640, fs::perms(0640)},
        {"wider than the umask", 0666, fs::perms(0666)},
        {"runnable", 0755, fs::perms(0755)},
        {"read-only", 0444, fs::perms(0444)},
        {"no file yet", -1, fs::perms(0644)},
    };
    const mode_t old_mask = umask(022);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path file = dir / "card1.mcd";
        if (c.before >= 0) {
            write_file(file, "old");
            fs::permissions(file, fs::perms(c.before));
        }
        tl::ReplaceFailure failure;
        EXPECT_TRUE(tl::replace_file(file, "new", failure)) << failure.reason.message();
        EXPECT_EQ(read_file(file), "new");
        EXPECT_EQ(fs::status(file).permissions(), c.after);
    }
    umask(old_mask);
}

// A writer killed at any point of a save leaves the old file or the new one, whole: never a mix, a stub
// or nothing.
TEST(ReplaceFile, WriterKilledMidSaveLeavesOneWholeVersion) {
    ScratchDir dir;
    const fs::path file = dir / "card.mcd";
    const std::string kVersions[] = {std::string(128 * 1024, 'a'), std::string(96 * 1024, 'b')};
    tl::ReplaceFailure failure;
    ASSERT_TRUE(tl::replace_file(file, kVersions[0], failure));
    std::mt19937 random(25);
    bool saw[2] = {};
    for (int round = 0; round < 40; ++round) {
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const auto started = std::chrono::steady_clock::now();
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(done[0]);
            for (unsigned i = 1;; ++i) {
                tl::replace_file(file, kVersions[i % 2], failure);
                if (i == 1) (void)!write(done[1], "s", 1);
            }
        }
        close(done[1]);
        // the kill lands within a few saves' time after the first, however slow the disk's flushes are
        char byte = 0;
        ASSERT_EQ(read(done[0], &byte, 1), 1);
        close(done[0]);
        const auto one_save =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        std::uniform_int_distribution<long> delay_us(0, 3 * one_save.count());
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::string now = read_file(file);
        const bool whole = now == kVersions[0] || now == kVersions[1];
        EXPECT_TRUE(whole) << "round " << round << ": " << now.size() << " bytes";
        if (whole) saw[now == kVersions[1]] = true;
    }
    EXPECT_TRUE(saw[0] && saw[1]);  // the kills did land while versions were being replaced
}

// Two writers saving one file at once (two launchers) never share a temporary file: each save succeeds,
// every read in between and the end find one whole version, and nothing is left behind.
TEST(ReplaceFile, ConcurrentWritersNeverMixVersions) {
    ScratchDir dir;
    const fs::path file = dir / "collection_state.ini";
    const std::string kVersions[] = {std::string(96 * 1024, 'a'), std::string(64 * 1024, 'b')};
    tl::ReplaceFailure failure;
    ASSERT_TRUE(tl::replace_file(file, kVersions[0], failure));
    constexpr int kSaves = 40;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) failed += tl::replace_file(file, kVersions[w], failure) ? 0 : 1;
            _exit(failed);
        }
    }
    int running = 2;
    int reads = 0;
    int torn = 0;
    while (running > 0) {
        const std::string now = read_file(file);
        ++reads;
        if (now != kVersions[0] && now != kVersions[1]) ++torn;
        for (pid_t& writer : writers) {
            int status = 0;
            if (writer == 0 || waitpid(writer, &status, WNOHANG) != writer) continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "saves failed: " << WEXITSTATUS(status);
            writer = 0;
            --running;
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::string last = read_file(file);
    EXPECT_TRUE(last == kVersions[0] || last == kVersions[1]) << last.size() << " bytes";
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

}  // namespace
