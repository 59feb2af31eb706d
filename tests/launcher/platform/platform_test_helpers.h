// Test helpers of the platform layer: a scratch folder, whole files, a command's output, a child's
// whole output through the layer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/platform/child_process.h"

namespace platform_test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// The standard output of a shell command run by the test itself (a tool nobody here wrote).
std::string shell_output(const std::string& command);

// What a child wrote and how it ended.
struct ChildRun {
    int start_error = 0;
    std::string output;
    int code = -1;
};

// Starts argv through the layer, reads all its output, waits and releases it.
ChildRun run_to_end(const std::vector<std::string>& argv, const std::filesystem::path& dir = {});

}  // namespace platform_test
