// Test support shared by every launcher test program: a scratch folder that goes away with the test,
// and whole files read and written as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the test ends.
// Its name carries the process id, so tests running in parallel (one process each) never share one.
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

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes the bytes, creating the parent folders; fails the test when that is not possible.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace test_support
