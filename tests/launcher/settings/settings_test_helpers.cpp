// Scratch projects, files and Python checks for the game settings tests.
#include "settings_test_helpers.h"

#include <sstream>

#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;

namespace settings_test {

// With no marked_dirs, build_dir and exe stay empty, which stands for a game that has not been
// built.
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
        // An empty build_dir marks the first round; later folders get the marker but no program.
        if (game.build_dir.empty()) {
            write_file(game.project / dir / "vexmoor", "");
            game.build_dir = game.project / dir;
            game.exe = game.build_dir / "vexmoor";
        }
    }
    return game;
}

// The text must have plain LF line ends: a CR already there is kept, so "a\r\n" would become
// "a\r\r\n".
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
    const test_support::ChildRun run =
        test_support::run_python_file(fixture("parse_back.py"), {kind, file.string()});
    // Set before the result is known, so that a caller can print Python's message on failure.
    out = run.output;
    return run.start_error == 0 && run.code == 0;
}

// Empty lines are skipped. A file that cannot be read gives an empty list, because read_file
// returns no bytes for it.
std::vector<std::string> read_name_list(const fs::path& file) {
    std::vector<std::string> names;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

}  // namespace settings_test
