// Disc folder scan: a bounded, ordered walk of the chosen folder, a probe per cue sheet, and the
// assignment of whole disc sets to games.
#include "launcher/collection/disc_folder_scan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/disc_probe.h"
#include "launcher/collection/game_refresh.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 3;  // entries of the chosen folder have depth 0

// serial -> .cue path of the first image visited with that serial
using FoundDiscs = std::unordered_map<std::string, std::string>;

struct Listed {
    std::string name;  // UTF-8
    std::string key;   // name with A-Z lowered, the order Windows lists a folder in
    fs::directory_entry entry;
};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool has_control_character(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The extension runs from the last '.'; a name whose only '.' is its first character has none.
bool is_cue_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && lower_ascii(name.substr(dot)) == ".cue";
}

// Lists one folder in a stable order. False when the walk must end: the folder could not be opened for a
// reason other than permission (such a folder is only skipped), or listing it failed midway.
bool list_folder(const fs::path& folder, std::vector<Listed>& out) {
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return ec == std::errc::permission_denied;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::optional<std::string> name = try_path_to_utf8(it->path().filename());
        if (!name || has_control_character(*name)) continue;  // no name we could show, store or match
        out.push_back({*name, lower_ascii(*name), *it});
    }
    if (ec) return false;
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    return true;
}

// Visits a folder's entries depth-first, each subfolder's entries right after the subfolder. False when
// the walk has ended.
bool walk(const fs::path& folder, int depth, FoundDiscs& found) {
    std::vector<Listed> entries;
    if (!list_folder(folder, entries)) return false;
    for (const Listed& e : entries) {
        std::error_code ec;
        if (e.entry.is_regular_file(ec) && is_cue_name(e.name)) {
            if (const std::optional<std::string> path = try_path_to_utf8(e.entry.path())) {
                DiscProbe probe = probe_disc(*path);
                if (probe.ok && !probe.serial.empty()) found.try_emplace(std::move(probe.serial), *path);
            }
            continue;
        }
        ec.clear();
        const bool is_folder = e.entry.is_directory(ec) && !e.entry.is_symlink(ec);
        if (is_folder && depth < kMaxDepth && !walk(e.entry.path(), depth + 1, found)) return false;
    }
    return true;
}

}  // namespace

int32_t assign_discs_from_folder(Collection& collection, const fs::path& folder) {
    FoundDiscs found;
    walk(folder, 0, found);

    int32_t assigned = 0;
    for (GameEntry& game : collection.games) {
        if (game.discs.empty()) continue;
        std::vector<std::string> paths;
        for (const std::string& serial : game.discs) {
            const auto it = found.find(serial);
            if (it == found.end()) break;
            paths.push_back(it->second);
        }
        if (paths.size() != game.discs.size()) continue;
        game.disc_paths = std::move(paths);
        assigned += static_cast<int32_t>(game.discs.size());
        refresh_game(collection, game);
    }
    if (const std::optional<std::string> text = try_path_to_utf8(folder)) collection.discs_dir = *text;
    return assigned;
}
