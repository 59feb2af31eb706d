// Game launch and supervision.
//   prepare     controls and run settings of the build folder
//   start       the program with "--no-launcher" in its build folder; the session on disk at once
//   wait        window hidden, events drained, until the game's own process ends
//   report      play time, crash check, state file, refreshed game and saves, result line, window back
#include "launcher/ui/play.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/launcher_state.h"
#include "launcher/install/installer.h"
#include "launcher/install/play_prep.h"
#include "launcher/platform/child_process.h"
#include "launcher/settings/crash_report.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/ui/app.h"
#include "launcher/ui/input.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/model/play_model.h"
#include "launcher/ui/saves.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/window.h"

namespace {

// How long each wait for the game lasts before the window's events are drained again.
constexpr int kWaitStepMs = 50;
// Frames in which keys and pad buttons do nothing after a run, so a key held as the game ended is not
// taken by the launcher.
constexpr int kCooldownAfterRun = 15;

int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Waits for the game, keeping the hidden window's event queue empty so the system does not think the
// launcher hangs; quit requests are dropped with everything else.
int wait_for_game(const platform::Child& child) {
    while (true) {
        if (const std::optional<int> code = platform::wait_child_for(child, kWaitStepMs)) return *code;
        drain_events();
    }
}

// After the run: what the game left (play time, crash report, saves) and the result line.
void report_run(UiState& ui, int index, int exit_code) {
    GameEntry& game = ui.collection.games[static_cast<std::size_t>(index)];
    const int64_t start = game.session_start;
    game.session_start = 0;
    game.play_seconds += played_seconds(start, now_seconds());

    CrashInfo crash = read_crash(game, start, exit_code);
    if (crash.crashed) {
        if (crash.crash_time > 0) game.crash_seen = crash.crash_time;
        ui.crash_info = std::move(crash);
        ui.crash_index = index;
    }
    save_state(ui.state_path, ui.collection);
    refresh_game(ui.collection, game);
    if (ui.page_open) {
        ui.page_cards = read_memory_cards(game);
        reload_quick_saves(ui, game);
    }
    ui.play_message =
        play_result_line(game.title, static_cast<uint32_t>(exit_code), log_text(game.build_dir));
}

}  // namespace

const ActionKind kPlayAction = {
    "play", [](UiState& ui, App& app, const Action& action) { play_game(ui, app, action.game); }};

void play_game(UiState& ui, App& app, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ui.collection.games.size()) return;
    GameEntry& game = ui.collection.games[static_cast<std::size_t>(index)];
    if (game.exe.empty()) return;

    // neither result stops the start: the game runs with whatever settings it already has
    const GameEntry* source =
        ui.collection.share[kShareControls] ? shared_source(ui.collection, game) : nullptr;
    ensure_launcher_controls(game, source);
    prepare_play(game);

    platform::Child child;
    const int error = platform::start_program({game.exe.string(), "--no-launcher"}, game.build_dir, child);
    if (error != 0) {
        ui.play_message = play_start_failure_line(log_text(game.exe.filename()), error);
        return;
    }
    const int64_t now = now_seconds();
    game.last_played = now;
    game.session_start = now;
    // on disk before the wait, so a launcher killed meanwhile still credits the session at its next start
    save_state(ui.state_path, ui.collection);

    if (ui.collection.close_on_play) {
        // the game outlives the launcher; the next start settles its session
        ui.running = false;
        return;
    }

    hide_window(app.window);
    const int exit_code = wait_for_game(child);
    platform::release_child(child);
    report_run(ui, index, exit_code);
    ui.library_left = true;  // the keyboard frame comes back on the selected card

    show_window(app.window);
    forget_held_keys(ui);
    ui.input_cooldown = start_cooldown(kCooldownAfterRun);
}
