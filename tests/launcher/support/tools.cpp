// Tools nobody here wrote, run for the launcher tests through the platform child runner.
#include "tests/launcher/support/tools.h"

#include "launcher/platform/child_process.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;

namespace test_support {

// Order matters: the output is read to its end, then closed, and only then is the child waited for
// and released.
ChildRun run_to_end(const std::vector<std::string>& argv, const fs::path& dir) {
    ChildRun run;
    platform::Child child;
    run.start_error = platform::start_child(argv, dir, child);
    // Nothing was started, so code keeps its -1 and there is no child to wait for or release.
    if (run.start_error != 0) return run;
    char buffer[65536];
    // A read of 0 ends the loop. Waiting first could hang with a child that blocks because nobody
    // takes its output.
    while (std::size_t n = platform::read_child_output(child, buffer, sizeof buffer))
        run.output.append(buffer, n);
    platform::close_child_output(child);
    run.code = platform::wait_child(child);
    platform::release_child(child);
    return run;
}

ChildRun run_python_file(const fs::path& script, const std::vector<std::string>& args, const fs::path& dir) {
    // Arguments are passed as separate strings, so spaces and quotes in them need no escaping.
    std::vector<std::string> argv = {"/usr/bin/python3", script.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_to_end(argv, dir);
}

bool run_python(const ScratchDir& dir, const std::string& script, const std::vector<std::string>& args,
                std::string& out) {
    // The name is fixed, so a second run in the same folder replaces the first script.
    const fs::path script_path = dir / "check.py";
    write_file(script_path, script);
    const ChildRun run = run_python_file(script_path, args, dir.path());
    out = run.output;
    return run.start_error == 0 && run.code == 0;
}

// The exit code is dropped: a script that fails shows only in the text, which then holds Python's
// error message.
std::string python_output(const std::string& script, const std::vector<std::string>& args) {
    ScratchDir dir;
    std::string out;
    run_python(dir, script, args, out);
    return out;
}

ChildRun run_own_test_under(const std::vector<std::string>& wrapper, const std::string& test,
                            const fs::path& dir) {
    // under AddressSanitizer: LeakSanitizer cannot work under ptrace (strace), and a preloaded library
    // (faketime's) comes before the sanitizer's
    std::vector<std::string> argv = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    // env sets the variable and starts the wrapper, which starts this program. With a wrapper of
    // strace and -f, the command line is env, the setting, strace, -f, the test program and its
    // two options.
    argv.insert(argv.end(), wrapper.begin(), wrapper.end());
    // The link is resolved here because /proc/self in the child would mean the wrapper's own
    // program.
    argv.insert(argv.end(), {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=" + test});
    return run_to_end(argv, dir);
}

}  // namespace test_support
