// Scratch projects, files and Python checks for the game settings tests.
#include "settings_test_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace settings_test {

ScratchDir::ScratchDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("quillfer-settings-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

GameEntry make_game(const fs::path& root, const std::vector<std::string>& marked_dirs, const std::string& id,
                    const std::string& title) {
    GameEntry game;
    game.id = id;
    game.title = title;
    game.project = root / "game";
    game.saves_dir = game.project / "saves";
    fs::create_directories(game.project);
    for (const std::string& dir : marked_dirs) {
        write_file(game.project / dir / "quillfer_exe_name-psx-runtime.txt", "vexmoor\n");
        if (game.build_dir.empty()) {
            write_file(game.project / dir / "vexmoor", "");
            game.build_dir = game.project / dir;
            game.exe = game.build_dir / "vexmoor";
        }
    }
    return game;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

fs::path fixture(const std::string& relative) {
    return fs::path(QUILLFER_FIXTURES) / "settings" / relative;
}

bool python_parse(const std::string& kind, const fs::path& file, std::string& out) {
    const std::string command = "/usr/bin/python3 '" + fixture("parse_back.py").string() + "' " + kind +
                                " '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    out.clear();
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    return pclose(pipe) == 0;
}

std::vector<std::string> read_name_list(const fs::path& file) {
    std::vector<std::string> names;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

}  // namespace settings_test
