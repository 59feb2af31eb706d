// Scratch folders and whole files for the launcher tests.
#include "tests/launcher/support/scratch.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace test_support {

ScratchDir::ScratchDir() {
    std::random_device random;
    // The process id separates parallel programs; the random numbers separate folders within one
    // process.
    path_ = fs::temp_directory_path() / ("quillfer-test-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code form does not throw for file system errors, which would end the program if
    // they left a destructor.
    fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open is at its end at once, which gives the empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::error_code ignored;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the check below.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
}

}  // namespace test_support
