// Game refresh: project paths, the build marker and program, and one disc state per expected disc.
#include "launcher/collection/game_refresh.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/disc_probe.h"
#include "launcher/collection/i18n.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/platform/executable.h"

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// project_dir may use '/' or '\' as separators, as written on either system; both become native here.
std::optional<fs::path> project_path(const fs::path& root, std::string text) {
    for (char& c : text) {
        if (c == '/' || c == '\\') c = static_cast<char>(fs::path::preferred_separator);
    }
    const std::optional<fs::path> relative = try_utf8_to_path(text);
    if (!relative) return std::nullopt;  // not well-formed UTF-8: a game we cannot place on disk
    return root / *relative;
}

// The marker names a program beside itself: a bare file name, never a path that could lead elsewhere.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> program_in(const fs::path& build_dir) {
    const std::string base = tl::read_first_line(build_dir / kBuildMarker);
    if (!is_plain_file_name(base)) return std::nullopt;
    const std::optional<fs::path> name = try_utf8_to_path(base + std::string(platform::kExeSuffix));
    if (!name || !entry_exists(build_dir / *name)) return std::nullopt;
    return build_dir / *name;
}

std::vector<std::string> single(std::string path) {
    if (path.empty()) return {};
    return {std::move(path)};
}

// The .cue path of each disc: the player's choice, else the project's own files.
std::vector<std::string> disc_path_list(const GameEntry& entry, const std::optional<fs::path>& project) {
    if (!entry.disc_paths.empty()) return entry.disc_paths;
    if (!project) return {};
    const tl::Doc game = tl::read_toml(*project / "game.toml");
    std::vector<std::string> paths = tl::toml_array(tl::get(game, "game", "discs"));
    if (!paths.empty()) return paths;
    if (!entry.build_dir.empty()) {
        paths = single(
            tl::toml_string(tl::get(tl::read_toml(entry.build_dir / "settings.toml"), "disc", "path")));
        if (!paths.empty()) return paths;
    }
    return single(tl::toml_string(tl::get(game, "game", "disc")));
}

}  // namespace

void refresh_game(const Collection& collection, GameEntry& entry) {
    entry.build_dir.clear();
    entry.exe.clear();
    const std::optional<fs::path> project = project_path(collection.root, entry.project_dir);
    entry.project = project.value_or(fs::path());
    entry.saves_dir = project ? *project / "saves" : fs::path();

    if (project) {
        for (const char* name : kBuildDirs) {
            const fs::path candidate = *project / name;
            if (std::optional<fs::path> program = program_in(candidate)) {
                entry.build_dir = candidate;
                entry.exe = std::move(*program);
                break;
            }
        }
    }

    const std::vector<std::string> paths = disc_path_list(entry, project);
    entry.disc_status.clear();
    for (std::size_t i = 0; i < entry.discs.size(); ++i) {
        DiscStatus status;
        status.expected = entry.discs[i];
        if (i < paths.size()) {
            status.path = paths[i];
            DiscProbe probe = probe_disc(status.path);
            status.found = probe.found;
            status.ok = probe.ok;
            status.serial = std::move(probe.serial);
            status.message = std::move(probe.message);
        } else {
            status.message = T("disco no configurado");
        }
        entry.disc_status.push_back(std::move(status));
    }
}
