// Test helpers shared by the disc, refresh, state and folder scan tests.
#include "tests/launcher/collection/disc_fixture_helpers.h"

namespace fs = std::filesystem;

namespace disc_test {

fs::path fixture(std::string_view name) {
    return fs::path(QUILLFER_FIXTURES) / "disc" / name;
}

std::string utf8(const fs::path& path) {
    return path.string();
}

std::string cue_text(std::string_view bin, std::string_view mode) {
    return "FILE \"" + std::string(bin) + "\" BINARY\n  TRACK 01 " + std::string(mode) +
           "\n    INDEX 01 00:00:00\n";
}

}  // namespace disc_test
