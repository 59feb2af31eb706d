// Build folders of a game and the messages of the write rule.
#include "launcher/settings/build_folders.h"

#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"

namespace {

// A path whose bytes are not UTF-8 still has to appear in a message, so fall back to its raw bytes.
std::string path_text(const std::filesystem::path& path) {
    return try_path_to_utf8(path).value_or(path.string());
}

}  // namespace

std::vector<std::filesystem::path> game_build_dirs(const GameEntry& game) {
    std::vector<std::filesystem::path> dirs;
    for (const auto& name : kBuildDirs) {
        std::filesystem::path candidate = game.project / name;
        // only the marker's presence counts: a folder whose program is missing still gets every write
        if (entry_exists(candidate / kBuildMarker)) dirs.push_back(std::move(candidate));
    }
    return dirs;
}

std::filesystem::path settings_read_dir(const GameEntry& game) {
    if (!game.build_dir.empty()) return game.build_dir;
    return game.project / kBuildDirs[0];
}

bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    return !ec && std::filesystem::exists(status);
}

std::string not_built_message(const GameEntry& game) {
    return game.title + T(" no está compilado todavía.");
}

std::string write_failed_message(const std::filesystem::path& file) {
    return T("No se pudo escribir ") + path_text(file);
}
