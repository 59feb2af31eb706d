// Test helpers shared by the disc, refresh, state and folder scan tests.
#include "tests/launcher/collection/disc_fixture_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace disc_test {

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

std::string utf8(const fs::path& path) {
    return path.string();
}

std::string cue_text(std::string_view bin, std::string_view mode) {
    return "FILE \"" + std::string(bin) + "\" BINARY\n  TRACK 01 " + std::string(mode) +
           "\n    INDEX 01 00:00:00\n";
}

}  // namespace disc_test
