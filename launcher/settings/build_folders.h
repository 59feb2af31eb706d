// The build folders of a game that its runtime-file writers update, and the rule by which every such
// writer updates all of them: in order, stopping at the first file that cannot be written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct GameEntry;

// The project's build folders (kBuildDirs order) that hold the build marker, whatever it names.
std::vector<std::filesystem::path> game_build_dirs(const GameEntry& game);

// The folder the game's runtime files are read from: its build folder, else "build-release".
std::filesystem::path settings_read_dir(const GameEntry& game);

// True when an entry of any type is at path; a failing status query counts as absent.
bool entry_exists(const std::filesystem::path& path);

// "<title> no está compilado todavía." in the interface language.
std::string not_built_message(const GameEntry& game);
// "No se pudo escribir <file>" in the interface language.
std::string write_failed_message(const std::filesystem::path& file);

// Calls write(build folder / relative) for each build folder until one returns false. Sets error (and
// returns false) when the game has no build folder or a write failed; earlier folders keep their change.
template <class Write>
bool for_each_build_file(const GameEntry& game, std::string_view relative, std::string& error,
                         Write&& write) {
    const std::vector<std::filesystem::path> dirs = game_build_dirs(game);
    if (dirs.empty()) {
        error = not_built_message(game);
        return false;
    }
    for (const std::filesystem::path& dir : dirs) {
        const std::filesystem::path file = dir / std::filesystem::path(relative);
        if (!write(file)) {
            error = write_failed_message(file);
            return false;
        }
    }
    return true;
}
