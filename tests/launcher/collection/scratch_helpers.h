// Test helpers: a scratch folder removed after the test, whole-file bytes, and Debian's Python.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace scratch {

class Dir {
public:
    Dir();
    ~Dir();
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// Caps the size of files this process may write (writes past it fail instead of raising a
// signal) until destroyed; lets a test make a write fail part-way as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long old_soft_;
    void (*old_handler_)(int);
};

// Runs /usr/bin/python3 on the script with the arguments (no shell); its output, false on failure.
bool run_python(const Dir& dir, const std::string& script, const std::vector<std::string>& args,
                std::string& out);

}  // namespace scratch
