// Test support for writers: making every write of this process fail, and finding temporary files a
// writer left behind.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Caps the size of files this process may write (writes past it fail instead of raising a signal)
// until destroyed; lets a test make a write fail part-way as root, where a folder's rights stop nothing.
// A cap of 0 makes every write of a byte fail while reads still work.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlim_t old_soft_;
    void (*old_handler_)(int);
};

// The names of the entries of `folder` that end in ".tmp", sorted; what a failed or killed save leaves.
std::vector<std::string> temporary_files(const std::filesystem::path& folder);

}  // namespace test_support
