// Child processes: arguments arrive as given (no shell ever re-reads them), output and errors share
// one pipe in order, input is empty, the working folder and start errors, exit codes, no leaked
// descriptors, and a group kill that reaches grandchildren.
#include "launcher/platform/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/platform/environment.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;
using test_support::ChildRun;
using test_support::read_file;
using test_support::run_to_end;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

TEST(ChildProcess, ArgumentsArriveUnchanged) {
    ScratchDir dir;
    // A file that exists only if a shell ran one of the three "touch" arguments below.
    const std::string trap = (dir / "injected").string();
    const std::vector<std::string> args = {"plain",
                                           "with blanks",
                                           "\"quoted\"",
                                           "trailing\\",
                                           "\\\"mixed\\\\\"",
                                           "",
                                           "$(touch " + trap + ")",
                                           "; touch " + trap,
                                           "`touch " + trap + "`",
                                           "ñandú ✓",
                                           "-x",
                                           "--disc=a b"};
    // printf repeats its format for each remaining argument, giving one line per argument. The
    // brackets make the empty argument and blanks visible. The doubled backslash leaves the "\n"
    // for printf itself to translate.
    std::vector<std::string> argv = {"/usr/bin/printf", "[%s]\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildRun run = run_to_end(argv);
    ASSERT_EQ(run.start_error, 0);
    std::string expected;
    for (const std::string& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(fs::exists(trap));
}

TEST(ChildProcess, StreamsFolderAndExitCodes) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        fs::path dir;
        std::string output;
        int code;
    };
    // An end by a signal is reported as 128 plus its number, so SIGTERM (15) gives 143. The cat
    // row would hang or echo foreign text if the child shared the test's own input. The process
    // group row matters to kill_child_group, which relies on the child leading a group of its own.
    // The last row checks that "\r\n" passes through untranslated.
    const Case kCases[] = {
        {"errors join the output in order",
         {"/bin/sh", "-c", "echo one; echo two >&2; echo three"},
         {},
         "one\ntwo\nthree\n",
         0},
        {"input is the null device", {"/bin/cat"}, {}, "", 0},
        {"working folder", {"/bin/pwd"}, dir.path(), dir.path().string() + "\n", 0},
        {"exit code", {"/bin/sh", "-c", "exit 3"}, {}, "", 3},
        {"large exit code", {"/bin/sh", "-c", "exit 255"}, {}, "", 255},
        {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, {}, "", 128 + SIGTERM},
        {"own process group",
         {"/usr/bin/python3", "-c", "import os; print(os.getpgrp() == os.getpid())"},
         {},
         "True\n",
         0},
        {"output without a final line feed", {"/usr/bin/printf", "a\r\nb"}, {}, "a\r\nb", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_to_end(c.argv, c.dir);
        ASSERT_EQ(run.start_error, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.code, c.code);
    }
}

TEST(ChildProcess, StartErrorsAreTheSystemsNumbers) {
    ScratchDir dir;
    write_file(dir / "not-runnable", "#!/bin/sh\necho hi\n");
    ::chmod((dir / "not-runnable").c_str(), 0644);
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        fs::path dir;
        int error;
    };
    // 2 is ENOENT and 13 is EACCES. They are returned by the start itself, unlike a shell, which
    // would start and then exit with a code such as 127. In the third row the program exists, so
    // the 2 can only come from the folder.
    const Case kCases[] = {
        {"missing program", {(dir / "nothing-here").string()}, {}, 2},
        {"missing name on PATH", {"quillfer-no-such-tool"}, {}, 2},
        {"missing working folder", {"/bin/true"}, dir / "no-folder", 2},
        {"no execute right", {(dir / "not-runnable").string()}, {}, 13},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::Child child;
        EXPECT_EQ(platform::start_child(c.argv, c.dir, child), c.error);
        // After a failed start both fields are -1, so there is no process to wait for and no pipe
        // to close.
        EXPECT_EQ(child.id, -1);
        EXPECT_EQ(child.output, -1);
    }
}

TEST(ChildProcess, NoOtherDescriptorReachesTheChild) {
    ScratchDir dir;
    // a descriptor opened without close-on-exec, as a library might
    const int fd = ::open((dir / "leak-marker").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ls lists its own descriptors together with the files they point to, so an inherited one
    // would show up by its file name.
    const ChildRun run = run_to_end({"/bin/ls", "-l", "/proc/self/fd/"});
    ::close(fd);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.output.find("leak-marker"), std::string::npos) << run.output;
    // The null device is the child's input. Finding it proves that the listing has real entries,
    // so the missing marker above means something.
    EXPECT_NE(run.output.find("/dev/null"), std::string::npos) << run.output;
}

TEST(ChildProcess, GroupKillEndsGrandchildren) {
    platform::Child child;
    // The shell starts sleep in the background, prints its process id and waits. This makes sleep
    // a grandchild of the test, in the same group as the shell.
    ASSERT_EQ(platform::start_child({"/bin/sh", "-c", "sleep 30 & echo $!; wait"}, {}, child), 0);
    std::string first;
    char c;
    while (platform::read_child_output(child, &c, 1) == 1 && c != '\n') first.push_back(c);
    // The id was read one byte at a time up to the line feed, so nothing beyond that line was
    // consumed.
    const int grandchild = std::stoi(first);
    const auto start = std::chrono::steady_clock::now();
    platform::kill_child_group(child.id);
    char buffer[256];
    // The pipe reports its end only when every process holding the write side is gone, the
    // grandchild included. If the kill reached just the shell, this loop would last until sleep
    // ended and break the 5 s limit below.
    while (platform::read_child_output(child, buffer, sizeof buffer) > 0) {
    }
    platform::close_child_output(child);
    EXPECT_EQ(platform::wait_child(child), 128 + SIGKILL);
    platform::release_child(child);
    // the grandchild would otherwise run for 30 s; the margin leaves room for a loaded machine
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // the orphaned sleep is reaped by the system soon after it died; it must not be running
    bool gone = false;
    // At most 100 rounds of 20 ms, about 2 s, and it stops as soon as the process is gone.
    for (int i = 0; i < 100 && !gone; ++i) {
        const std::string stat = read_file("/proc/" + std::to_string(grandchild) + "/stat");
        // An empty text means that the entry under /proc has vanished. Otherwise the state letter
        // follows the closing parenthesis of the program name, and Z marks a process that is dead
        // but not yet reaped.
        gone = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

TEST(ChildProcess, ChildrenGetTheOverlaidEnvironmentAndPath) {
    ScratchDir dir;
    fs::create_directories(dir / "bin");
    write_file(dir / "bin" / "quillfer-test-tool", "#!/bin/sh\necho \"tool $QUILLFER_TEST_VAR\"\n");
    ::chmod((dir / "bin" / "quillfer-test-tool").c_str(), 0755);
    const std::string old_path = platform::get_env("PATH").value_or("");
    platform::set_env("QUILLFER_TEST_VAR", "overlaid value");
    platform::set_env("PATH", (dir / "bin").string() + ":" + old_path);
    // The bare name can only be resolved through the overlaid PATH, and the tool prints the
    // overlaid variable, so one run checks both.
    const ChildRun run = run_to_end({"quillfer-test-tool"});
    // Restored before the assertions, because a failing ASSERT would leave the test with the
    // changed PATH in force.
    platform::set_env("PATH", old_path);
    ASSERT_EQ(run.start_error, 0);
    EXPECT_EQ(run.output, "tool overlaid value\n");
    EXPECT_EQ(platform::get_env("QUILLFER_TEST_VAR"), "overlaid value");
    // the process environment itself is never changed
    EXPECT_EQ(std::getenv("QUILLFER_TEST_VAR"), nullptr);
}

}  // namespace

// A program whose output nobody reads (a game) must not stall on a full pipe, and the timed wait
// tells a running child from an ended one and gives the same codes as the blocking wait.
TEST(ChildProcess, UnreadProgramAndTimedWait) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string script;
        int code;
    };
    // A million bytes are far more than a Linux pipe holds by default (65536). Into an unread
    // pipe, head would block, and neither "where" nor exit code 4 would ever appear.
    const Case kCases[] = {
        {"much output, nobody reads it", "head -c 1000000 /dev/zero; pwd > where; exit 4", 4},
        {"ended by a signal", "kill -KILL $$", 128 + SIGKILL},
        {"runs a while", "sleep 0.3", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // the program's output goes where ours goes; keep the test's log readable
        const int saved = ::dup(1);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, 1);
        platform::Child child;
        const int error = platform::start_program({"/bin/sh", "-c", c.script}, dir.path(), child);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(null_fd);
        ASSERT_EQ(error, 0);
        // No pipe is made for a program started this way, so there is no output to read or close.
        EXPECT_EQ(child.output, -1);
        std::optional<int> code;
        // Up to 200 waits of 50 ms, about 10 s in all. The loop ends with the first code, so a
        // hanging program fails the test instead of blocking it.
        for (int i = 0; i < 200 && !code; ++i) code = platform::wait_child_for(child, 50);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(platform::wait_child_for(child, 0), c.code) << "the id stays reserved until released";
        platform::release_child(child);
    }
    // The script wrote to a relative name, so the file's place and its content both show that the
    // program ran in the given folder.
    EXPECT_EQ(read_file(dir / "where"), dir.path().string() + "\n");

    platform::Child child;
    ASSERT_EQ(platform::start_program({"/bin/sleep", "5"}, {}, child), 0);
    const auto start = std::chrono::steady_clock::now();
    // An empty result means "still running", which keeps it apart from exit code 0. The check
    // below makes sure the full 100 ms were waited.
    EXPECT_FALSE(platform::wait_child_for(child, 100).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // The group kill works for this kind of start as well, and the blocking wait then gives 128 +
    // 9 = 137.
    platform::kill_child_group(child.id);
    EXPECT_EQ(platform::wait_child(child), 128 + SIGKILL);
    platform::release_child(child);

    // A child that was never started has no process to wait for; the wait must answer 1, neither
    // "still running" nor success.
    platform::Child none;
    EXPECT_EQ(platform::wait_child_for(none, 10), 1) << "a wait that cannot happen is not a clean exit";
    EXPECT_EQ(platform::start_program({(dir / "missing").string()}, {}, none), 2);
}
