// Test helpers shared by the disc, refresh, state and folder scan tests.
#include "tests/launcher/collection/disc_fixture_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace disc_test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) /
            ("quillfer-disc-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(path_, ec);
    EXPECT_FALSE(ec) << ec.message();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path fixture(std::string_view name) {
    return fs::path(QUILLFER_FIXTURES) / "disc" / name;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string utf8(const fs::path& path) {
    return path.string();
}

std::string cue_text(std::string_view bin, std::string_view mode) {
    return "FILE \"" + std::string(bin) + "\" BINARY\n  TRACK 01 " + std::string(mode) + "\n    INDEX 01 00:00:00\n";
}

}  // namespace disc_test
