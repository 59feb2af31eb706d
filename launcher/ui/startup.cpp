// What the launcher loads before its first frame and saves after its last.
#include "launcher/ui/startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/collection_file.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/collection/launcher_state.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/install/update_check.h"
#include "launcher/settings/crash_report.h"
#include "launcher/ui/image.h"
#include "launcher/ui/model/library_model.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/window.h"

namespace {

// The release service's name of the launcher's repository.
constexpr const char* kReleaseSlug = "Brannoch/Vexmoor-Ashcrown";

// Stops at the first match, since ui holds one crash at a time. Later games keep their crash_seen,
// so their reports can still open at a following start.
void open_first_unseen_crash(UiState& ui) {
    for (std::size_t i = 0; i < ui.collection.games.size(); ++i) {
        GameEntry& game = ui.collection.games[i];
        CrashInfo crash = read_crash(game, game.last_played, 0);
        // Only a report newer than the last one shown counts: with crash_seen 500, a crash at 500
        // is skipped and one at 501 opens.
        if (crash.crashed && game.crash_seen < crash.crash_time) {
            game.crash_seen = crash.crash_time;
            ui.crash_info = std::move(crash);
            ui.crash_index = static_cast<int>(i);
            return;
        }
    }
}

}  // namespace

void load_launcher_data(UiState& ui, const std::filesystem::path& launcher_dir) {
    ui.launcher_dir = launcher_dir;
    std::vector<std::string> warnings;
    ui.collection_loaded = load_collection(launcher_dir, ui.collection, ui.load_error, &warnings);
    // Printed before the load result is tested, so warnings appear even when loading fails.
    for (const std::string& warning : warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    ui.state_path = launcher_dir / "collection_state.ini";
    // -1 means no crash to show; set before the early return so it holds after a failed load too.
    ui.crash_index = -1;
    if (!ui.collection_loaded) return;

    // Saved values must be in the collection before the steps below work on it and the last one
    // writes it back.
    load_state(ui.state_path, ui.collection);
    set_lang(lang_from_setting(ui.collection.lang));
    if (ui.collection.check_updates) {
        const std::string version = tl::trim(tl::read_first_line(ui.collection.root / "VERSION"));
        start_update_check(kReleaseSlug, version);
    }
    for (GameEntry& game : ui.collection.games) refresh_game(ui.collection, game);
    // Closes sessions left open when the launcher was killed during a game or ended by
    // close-on-play.
    settle_sessions(ui.collection);
    open_first_unseen_crash(ui);
    // Puts the settled sessions and the new crash_seen on disk; without this, a launcher killed
    // later would show the same crash again at its next start.
    save_state(ui.state_path, ui.collection);
}

void load_pictures(UiState& ui, Window& window) {
    Image emblem;
    // A missing emblem is no error: the texture and the window's icon stay as they were.
    if (load_png(ui.launcher_dir / "res" / "emblem.png", emblem)) {
        ui.emblem_texture = make_texture(emblem);
        set_window_icon(window, emblem);
    }
    const std::size_t n = ui.collection.games.size();
    // One entry per game, at the game's own index. A cover that does not load leaves an empty
    // texture, so the ones after it do not shift.
    ui.covers.assign(n, Texture{});
    ui.backdrop_alpha.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        Image cover;
        const std::filesystem::path file =
            ui.collection.root / "launcher" / "art" / (ui.collection.games[i].id + ".png");
        if (load_png(file, cover)) ui.covers[i] = make_texture(cover);
    }
    // 0 is a plain default when nothing loaded; with no games it is out of range, so users of the
    // index must check it.
    ui.selected_game = ui.collection_loaded ? first_selected_game(ui.collection.games) : 0;
}

void save_launcher_data(const UiState& ui) {
    // After a failed load the collection does not hold the saved data, and writing it would
    // overwrite the state file.
    if (ui.collection_loaded) save_state(ui.state_path, ui.collection);
}
