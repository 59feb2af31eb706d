// The folder and file choosers through a fake zenity first on PATH, and the shell opener through a fake
// xdg-open: what they are started with, and what comes back.
#include "launcher/platform/file_dialog.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/platform/environment.h"
#include "launcher/platform/shell_open.h"
#include "tests/launcher/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

// Fake programs in a folder put first on the children's PATH for the test's life.
class FakePrograms {
public:
    FakePrograms() : old_path_(platform::get_env("PATH").value_or("")) {
        // The old PATH stays behind the fake folder, so the scripts still find real tools such as
        // sleep.
        platform::set_env("PATH", (dir_ / "bin").string() + ":" + old_path_);
    }
    // This body runs before the members are destroyed, so PATH stops naming the scratch folder
    // before dir_ goes.
    ~FakePrograms() { platform::set_env("PATH", old_path_); }

    // A fake program that logs its arguments, one per line, sleeps, prints `output` and exits with code.
    void add(const std::string& name, const std::string& output, int code, double sleep_s = 0) {
        // The arguments are logged before the sleep, so a test can see that the program started
        // while it is still running. The log is appended to, so repeated starts add up. The output
        // sits in single quotes in the script and must not contain one. The line on stderr must
        // never turn up in a chosen path.
        test_support::write_file(dir_ / "bin" / name,
                                 "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >>'" + log(name).string() +
                                     "'\nsleep " + std::to_string(sleep_s) + "\nprintf '%s' '" + output +
                                     "'\necho 'a warning' >&2\nexit " + std::to_string(code) + "\n");
        // The file needs the execute bit to be started by name through PATH.
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }
    fs::path log(const std::string& name) const { return dir_ / (name + ".log"); }

private:
    ScratchDir dir_;
    std::string old_path_;
};

// Collects the chooser's answer.
struct Answer {
    // Guards paths, since the callback may come on a thread other than the test's.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    void put(const std::string& path) {
        std::lock_guard lock(mutex);
        paths.push_back(path);
        changed.notify_all();
    }
};

// Waits until the chooser has closed (its callback, if any, has run).
void wait_closed(const platform::FileDialog& dialog) {
    // Polls for about 10 seconds at most (1000 times 10 ms), so a chooser that never closes fails
    // the test instead of hanging it.
    for (int i = 0; i < 1000 && dialog.is_open(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(dialog.is_open());
}

TEST(DialogCommand, FoldersFiltersAndStartFolder) {
    platform::DialogRequest folder;
    folder.folder = true;
    folder.start_dir = "/home/p/discos";
    // The start folder gets a slash at its end, and with no title set there is no --title
    // argument.
    EXPECT_EQ(platform::dialog_command(folder),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory",
                                        "--filename=/home/p/discos/"}));

    platform::DialogRequest file;
    file.title = "Importar";
    // An extension is listed as given and then in upper case if that differs: mcd gives *.mcd
    // *.MCD, but MCS gives only *.MCS. A lone * stays as it is, and a filter with no patterns is
    // dropped whole.
    file.filters = {{"Memory cards", "mcd;mcr;MCS"}, {"Todos", "*"}, {"Nada", ""}};
    EXPECT_EQ(platform::dialog_command(file),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Importar",
                                        "--file-filter=Memory cards | *.mcd *.MCD *.mcr *.MCR *.MCS",
                                        "--file-filter=Todos | *"}));
}

TEST(FileDialog, HandsOverTheChosenPathOnly) {
    struct Case {
        const char* name;
        const char* output;
        int code;
        bool installed;
        std::vector<std::string> expected;
    };
    // The exit code decides before the output does: a path printed with code 5 is not handed over.
    // A chosen path loses its final line break but keeps its inner space.
    const Case kCases[] = {
        {"chosen", "/home/p/mis discos\n", 0, true, {"/home/p/mis discos"}},
        {"cancelled", "", 1, true, {}},
        {"ended badly after printing", "/x\n", 5, true, {}},
        {"no path", "", 0, true, {}},
        {"no zenity", "", 0, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakePrograms fakes;
        if (c.installed) fakes.add("zenity", c.output, c.code);
        // Hides a real zenity that may be installed on the machine; the destructor of fakes puts
        // the old PATH back.
        if (!c.installed) platform::set_env("PATH", "/nonexistent");
        // Declared before the dialog so that it outlives it: the callback holds a reference to it.
        Answer answer;
        platform::FileDialog dialog;
        platform::DialogRequest request;
        request.folder = true;
        // True is expected even with no zenity to start; that failure shows only as a chooser that
        // closes without calling back.
        ASSERT_TRUE(dialog.show(request, [&](const std::string& p) { answer.put(p); }));
        wait_closed(dialog);
        std::lock_guard lock(answer.mutex);
        EXPECT_EQ(answer.paths, c.expected);
    }
}

TEST(FileDialog, IgnoresASecondRequestWhileOpenAndClosesWithItsOwner) {
    FakePrograms fakes;
    // The 30 second sleep keeps the chooser open through the second request. It also gives the
    // time check below its meaning: finishing in under 10 seconds proves that the owner did not
    // wait for the program to end by itself.
    fakes.add("zenity", "/picked\n", 0, 30);
    Answer answer;
    const auto start = std::chrono::steady_clock::now();
    {
        platform::FileDialog dialog;
        ASSERT_TRUE(dialog.show({}, [&](const std::string& p) { answer.put(p); }));
        EXPECT_TRUE(dialog.is_open());
        EXPECT_FALSE(dialog.show({}, [&](const std::string& p) { answer.put(p); }));
        // Waits until the fake has logged its arguments, so the dialog is destroyed while its
        // program is running and not before it began.
        for (int i = 0; i < 1000 && test_support::read_file(fakes.log("zenity")).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }  // the owner goes: the chooser is closed, its callback never runs
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(answer.paths.empty());
    // A single line proves that the refused request started no second program; an empty request
    // adds no other options.
    EXPECT_EQ(test_support::read_file(fakes.log("zenity")), "--file-selection\n");
}

TEST(FileDialog, OpensAgainAfterTheFirstClosed) {
    FakePrograms fakes;
    fakes.add("zenity", "/one\n", 0);
    Answer answer;
    platform::FileDialog dialog;
    // The same dialog object serves both rounds, so closing has to leave it ready for another
    // show.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(dialog.show({}, [&](const std::string& p) { answer.put(p); }));
        wait_closed(dialog);
    }
    EXPECT_EQ(answer.paths, (std::vector<std::string>{"/one", "/one"}));
}

TEST(ShellOpen, PassesTheTargetAsOneArgument) {
    FakePrograms fakes;
    fakes.add("xdg-open", "", 0);
    // Holds characters a shell would act on: &, $(), a semicolon, a space and quotes. Arriving as
    // one unchanged log line shows that no shell split or ran it.
    const std::string url = "https://example.invalid/r?a=1&b=$(touch x);'q'";
    ASSERT_TRUE(platform::open_in_shell(url));
    ASSERT_TRUE(platform::open_in_shell("/home/p/saves folder"));
    EXPECT_FALSE(platform::open_in_shell(""));
    // A target that starts with a dash would be read by xdg-open as an option, so it is refused,
    // as the empty one is.
    EXPECT_FALSE(platform::open_in_shell("--version"));
    std::string log;
    for (int i = 0; i < 500; ++i) {
        log = test_support::read_file(fakes.log("xdg-open"));
        // Each opener logs one argument and so one line break; two of them mean both have run. The
        // wait ends after about 5 seconds.
        if (std::count(log.begin(), log.end(), '\n') >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // the two openers run on their own, in either order
    EXPECT_TRUE(log == url + "\n/home/p/saves folder\n" || log == "/home/p/saves folder\n" + url + "\n")
        << log;
}

}  // namespace
