// Test support shared by every launcher test program: running a tool nobody here wrote (Debian's
// Python, sha256sum, readlink) through the platform child runner, never through a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class ScratchDir;

// What a child wrote (standard output and standard error together) and how it ended.
struct ChildRun {
    int start_error = 0;
    std::string output;
    int code = -1;
};

// Starts argv through the platform layer in dir (the current folder when empty), reads all its output,
// waits for it and releases it.
ChildRun run_to_end(const std::vector<std::string>& argv, const std::filesystem::path& dir = {});

// Runs /usr/bin/python3 (Debian's, with its modules) on the script file with the arguments.
ChildRun run_python_file(const std::filesystem::path& script, const std::vector<std::string>& args,
                         const std::filesystem::path& dir = {});

// Writes the script text into dir and runs it there; its output in out, true when it exited with 0.
bool run_python(const ScratchDir& dir, const std::string& script, const std::vector<std::string>& args,
                std::string& out);

// The output of the script text run in a scratch folder of its own.
std::string python_output(const std::string& script, const std::vector<std::string>& args);

// Runs one test of this test program, a disabled one (`test` as "Suite.DISABLED_Name"), in dir under
// `wrapper`: a tool with its options that starts the program it is given, such as strace or faketime.
ChildRun run_own_test_under(const std::vector<std::string>& wrapper, const std::string& test,
                            const std::filesystem::path& dir);

}  // namespace test_support
