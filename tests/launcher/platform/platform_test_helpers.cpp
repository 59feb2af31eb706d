/*
 * Gives tests a randomly named folder that is deleted with its object, whole-file reads and writes
 * in binary mode, and two ways to collect a program's output. One goes through the shell with
 * popen and drops the exit status. The other drives the platform layer's child calls in order:
 * start, read to the end, close, wait, release.
 */
#include "platform_test_helpers.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace platform_test {

ScratchDir::ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quillfer-platform-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // With an error_code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shell_output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

ChildRun run_to_end(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    ChildRun run;
    platform::Child child;
    run.start_error = platform::start_child(argv, dir, child);
    // No child was started, so there is nothing to close or release; code keeps its initial -1.
    if (run.start_error != 0) return run;
    char buffer[4096];
    // Output is drained before the wait, because a child blocked on a full pipe would never exit.
    while (std::size_t n = platform::read_child_output(child, buffer, sizeof buffer))
        run.output.append(buffer, n);
    platform::close_child_output(child);
    run.code = platform::wait_child(child);
    platform::release_child(child);
    return run;
}

}  // namespace platform_test
