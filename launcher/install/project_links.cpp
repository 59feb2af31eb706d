// The disc keys of a game.toml, and the framework folder links of a game project.
#include "launcher/install/project_links.h"

#include <system_error>

#include "launcher/collection/collection.h"
#include "launcher/collection/error_reason.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/install/installer.h"
#include "launcher/platform/folder_link.h"

namespace fs = std::filesystem;

namespace {

// One path gives `disc = "a.cue"`, two give `discs = ["a.cue", "b.cue"]`, and an empty list gives
// `discs = []`.
std::string disc_key_line(const std::vector<std::string>& discs) {
    if (discs.size() == 1) return "disc = " + quote_setting_path(discs[0]);
    std::string line = "discs = [";
    for (size_t i = 0; i < discs.size(); ++i) {
        if (i > 0) line += ", ";
        line += quote_setting_path(discs[i]);
    }
    return line + "]";
}

}  // namespace

// A backslash starts an escape in a quoted TOML string, so C:\games\a.cue is stored as
// C:/games/a.cue.
std::string quote_setting_path(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return tl::quote(text);
}

// Copies the file line by line into out and puts the new key where the first old one stood.
// written keeps the key from appearing twice, in_game limits the change to the [game] table, and
// skipping drops the remainder of an old array.
bool write_game_discs(const fs::path& toml, const std::vector<std::string>& discs) {
    std::vector<std::string> lines;
    if (!tl::read_lines(toml, lines)) return false;
    const std::string key_line = disc_key_line(discs);
    std::vector<std::string> out;
    out.reserve(lines.size() + 1);
    bool in_game = false, skipping = false, written = false;
    for (const std::string& line : lines) {
        const std::string t = tl::trim(tl::strip_comment(line));
        // Tested before the table check, so that a continuation line beginning with a bracket is
        // not taken for a table header.
        if (skipping) {
            // the rest of a multi-line disc array goes with its key
            if (t.find(']') != std::string::npos) skipping = false;
            continue;
        }
        if (t.starts_with("[")) {
            // The [game] table ends here without having held a disc key, so the new one goes in as
            // its last line, before the next header.
            if (in_game && !written) {
                out.push_back(key_line);
                written = true;
            }
            // The match is exact: a subtable such as [game.video] also ends the [game] table.
            in_game = t == "[game]";
            out.push_back(line);
            continue;
        }
        const size_t eq = t.find('=');
        const std::string key = eq == std::string::npos ? std::string() : tl::trim(t.substr(0, eq));
        if (!in_game || (key != "disc" && key != "discs")) {
            out.push_back(line);
            continue;
        }
        // The first old key is replaced in place; further disc or discs keys in the table are
        // dropped, as nothing copies them to out.
        if (!written) {
            out.push_back(key_line);
            written = true;
        }
        const std::string value = tl::trim(t.substr(eq + 1));
        // An array left open, as in `discs = [` with its paths on the lines below, is removed up
        // to the line with the closing bracket.
        if (value.starts_with("[") && value.find(']') == std::string::npos) skipping = true;
    }
    // When [game] is the last table no later header triggers the insertion, so it happens at the
    // end of the file.
    if (in_game && !written) out.push_back(key_line);
    return tl::write_lines(toml, out);
}

// Stops at the first folder that fails; links already made stay, and a repeated call keeps them
// and goes on from there.
bool Installer::link_framework(const Collection& collection, const GameEntry& game) {
    std::error_code ec;
    // a link's target is taken relative to the link's own folder: point at the absolute folder
    fs::path root = fs::absolute(collection.root, ec);
    if (ec) root = collection.root;
    for (const char* name : kFrameworkFolders) {
        const fs::path link = game.project / name;
        const fs::path target = (root / name).lexically_normal();
        // Must come before the existence test, which also sees a link and would set it aside.
        if (platform::is_folder_link(link)) continue;  // kept wherever it points
        // symlink_status describes the entry itself instead of following it to a target.
        if (fs::exists(fs::symlink_status(link, ec))) {
            // a real folder (or file) in the way is set aside, never deleted
            fs::path aside = link;
            aside += ".viejo";
            // Clears what an earlier run set aside, because a rename cannot replace a folder that
            // has content.
            fs::remove_all(aside, ec);
            fs::rename(link, aside, ec);
            if (ec) {
                log("No se pudo apartar " + log_text(link) + ": " + error_reason(ec));
                return false;
            }
            log("Carpeta anterior apartada: " + log_text(aside));
        }
        if (!platform::make_folder_link(link, target, ec)) {
            log("No se pudo enlazar " + log_text(link) + " -> " + log_text(target) + ": " + error_reason(ec));
            return false;
        }
    }
    return true;
}
