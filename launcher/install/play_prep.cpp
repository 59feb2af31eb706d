// Play preparation: the keys of settings.toml, config.ini and game.toml a game needs at launch.
#include "launcher/install/play_prep.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/install/project_links.h"
#include "launcher/settings/key_maps.h"

namespace fs = std::filesystem;

// Everything that can refuse comes first: a missing build folder, no discs or an unnameable saves
// folder returns false before anything is written. After that each step runs even if an earlier
// one failed.
bool prepare_play(const GameEntry& game) {
    if (game.build_dir.empty() || game.disc_status.empty()) return false;
    const std::optional<std::string> saves = try_path_to_utf8(game.saves_dir);
    const std::optional<std::string> card1 = try_path_to_utf8(game.saves_dir / "card1.mcd");
    const std::optional<std::string> card2 = try_path_to_utf8(game.saves_dir / "card2.mcd");
    if (!saves || !card1 || !card2) return false;  // a saves folder that settings text cannot name
    std::error_code ec;
    // The error code is not looked at: a folder that could not be created does not change the
    // result, which reports only the disc, memory card and disc list writes.
    fs::create_directories(game.saves_dir, ec);
    const fs::path settings = game.build_dir / "settings.toml";
    ensure_host_keymap(game.build_dir);

    // An empty renderer marks settings that were never filled in. Once it holds a value the whole
    // block is skipped, so later changes to any of these video keys survive every launch.
    if (tl::get_str(tl::read_toml(settings), "video", "renderer", "").empty()) {
        tl::set_keys(settings, "video",
                     {{"renderer", tl::quote("opengl")},
                      {"supersampling", "4"},
                      {"antialiasing", "true"},
                      {"texture_filtering", tl::quote("bilinear")},
                      {"fmv_filter", tl::quote("bilinear")},
                      {"geometry_correction", "true"},
                      {"perspective_texturing", "true"}});
    }
    bool ok = tl::set_keys(settings, "disc", {{"path", quote_setting_path(game.disc_status.front().path)}});
    // The write stands left of && so that it runs even when the disc write failed; ok then keeps
    // either failure.
    ok = tl::set_keys(settings, "memcard",
                      {{"dir", quote_setting_path(*saves)},
                       {"card1", quote_setting_path(*card1)},
                       {"card2", quote_setting_path(*card2)}}) &&
         ok;
    // With one disc the path in settings.toml is enough and game.toml is left as it is.
    if (game.disc_status.size() > 1) {
        std::vector<std::string> discs;
        for (const DiscStatus& disc : game.disc_status) discs.push_back(disc.path);
        ok = write_game_discs(game.build_dir / "game.toml", discs) && ok;
    }
    return ok;
}
