// Playing a game headless, with the fake game program in a scratch collection: the argument vector and
// folder it gets, the session and play time in the state file, the crash check after each kind of end,
// the start failure, and close-on-play.
#include "launcher/ui/play.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/launcher_state.h"
#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/input.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/fake_game_helpers.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Whole seconds of the wall clock, the same scale as last_played, so the two can be compared
// directly.
int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(Play, RunsTheGameAndReportsHowItEnded) {
    struct Case {
        const char* name;
        std::string conf;
        bool old_crash_file;  // a crash file from long before this run
        int crash_index;
        int64_t exit_code;
        bool crash_text;
        const char* message;
    };
    // A crash is reported for a nonzero exit code or for a crash file written during the run, even
    // when the code is 0. The signal case expects 139, which is 128 plus 11, the number of SIGSEGV
    // on Linux. crash_index is the index of the game played, or -1 for no report.
    const Case kCases[] = {
        {"clean exit", "SLEEP=1\n", false, -1, 0, false, "Juego g2 se cerró."},
        {"clean exit beside an old crash file", "", true, -1, 0, false, "Juego g2 se cerró."},
        {"exit 3 without a crash file", "EXIT=3\n", false, 1, 3, false, "Juego g2 terminó con código 3. "},
        {"exit 0 with a fresh crash file", "CRASH='guard hit'\nREPORT='{\"reason\": \"guard\"}'\n", false, 1,
         0, true, "Juego g2 se cerró."},
        {"ended by a signal", "EXIT=segv\n", false, 1, 139, false, "Juego g2 terminó con código 139. "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        HeadlessGui gui;
        UiState ui;
        add_installed_games(ui, dir.path());
        // The reference stays good only while the games vector is not resized; play_game updates
        // this entry in place.
        GameEntry& game = ui.collection.games[1];
        write_file(game.build_dir / "fake_game.conf", c.conf);
        if (c.old_crash_file) {
            write_file(game.build_dir / "psx_crash.txt", "old");
            // Without this the file would carry the present time and could pass for one left by
            // the run about to start.
            fs::last_write_time(game.build_dir / "psx_crash.txt",
                                fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        Installer installer;
        App app{installer};
        // The clock is read on both sides of the run, so the times play_game stores can be checked
        // against bounds instead of exact values.
        const int64_t before = now_seconds();
        play_game(ui, app, 1);
        const int64_t after = now_seconds();

        // The fake program writes down its arguments and its working folder. The exact match shows
        // that it gets this one argument and runs in its own build folder.
        EXPECT_EQ(read_file(game.build_dir / "fake_game.record"),
                  "--no-launcher\ncwd=" + game.build_dir.string() + "\n");
        // rfind with position 0 tests for a prefix, so a message may go on after the expected
        // part, as the ones ending in a blank suggest.
        EXPECT_EQ(ui.play_message.rfind(c.message, 0), 0u) << ui.play_message;
        EXPECT_EQ(ui.crash_index, c.crash_index);
        EXPECT_EQ(ui.input_cooldown.frames, 15);
        // However much time one tick reports, it takes off a single frame, 15 to 14. The first
        // frame after a game covers its whole run and would otherwise use up the pause at once.
        EXPECT_EQ(tick_cooldown(ui.input_cooldown, 600.0).frames, 14)
            << "the game's run counted down the keys' pause";
        EXPECT_EQ(game.session_start, 0);
        EXPECT_GE(game.last_played, before);
        EXPECT_LE(game.last_played, after);
        // The helper starts the game at 100 seconds. A run with SLEEP=1 must add at least 1, and
        // none may add more than the time between the two clock readings.
        EXPECT_GE(game.play_seconds, 100 + (c.conf.starts_with("SLEEP=1") ? 1 : 0));
        EXPECT_LE(game.play_seconds, 100 + (after - before));
        if (c.crash_index >= 0) {
            EXPECT_EQ(ui.crash_info.exit_code, c.exit_code);
            EXPECT_EQ(ui.crash_info.folder, game.build_dir.string());
            EXPECT_EQ(!ui.crash_info.crash_text.empty(), c.crash_text);
            // a crash file marks the report seen; a bare exit code has no file to mark
            EXPECT_EQ(game.crash_seen, c.crash_text ? ui.crash_info.crash_time : 7);
            if (c.crash_text) {
                EXPECT_EQ(ui.crash_info.reason, "guard");
            }
        }
        // The copy's fields are zeroed before load_state fills them, so equal values afterwards
        // must have come from the state file and not from the copy.
        Collection saved = ui.collection;
        for (GameEntry& g : saved.games) g.play_seconds = g.last_played = g.crash_seen = 0;
        load_state(ui.state_path, saved);
        EXPECT_EQ(saved.games[1].play_seconds, game.play_seconds);
        EXPECT_EQ(saved.games[1].last_played, game.last_played);
        EXPECT_EQ(saved.games[1].crash_seen, game.crash_seen);
        EXPECT_EQ(saved.games[1].session_start, 0);
    }
}

TEST(Play, AProgramThatMayNotRunIsReportedWithTheSystemsNumber) {
    ScratchDir dir;
    HeadlessGui gui;
    UiState ui;
    add_installed_games(ui, dir.path());
    GameEntry& game = ui.collection.games[1];
    ::chmod(game.exe.c_str(), 0644);
    Installer installer;
    App app{installer};
    // The file is there but has no execute permission for anybody, which makes the start fail for
    // root as well. Error 13 is EACCES on Linux.
    play_game(ui, app, 1);
    EXPECT_EQ(ui.play_message, "No se pudo iniciar g2 (error 13)");
    // A failed start leaves no trace of a session: no time played, no crash check, no state file
    // written, and the launcher keeps running.
    EXPECT_EQ(game.last_played, 0);
    EXPECT_EQ(game.session_start, 0);
    EXPECT_EQ(ui.crash_index, -1);
    EXPECT_TRUE(ui.running);
    EXPECT_FALSE(fs::exists(ui.state_path));

    // a game that is not installed, or an index out of range, starts nothing
    play_game(ui, app, 0);
    play_game(ui, app, 5);
    play_game(ui, app, -1);
    // The text is still the one from the failed start, so none of the three calls got as far as
    // reporting anything.
    EXPECT_EQ(ui.play_message, "No se pudo iniciar g2 (error 13)");
}

TEST(Play, CloseOnPlayEndsTheLoopWithTheSessionOnDisk) {
    ScratchDir dir;
    HeadlessGui gui;
    UiState ui;
    add_installed_games(ui, dir.path());
    ui.collection.close_on_play = true;
    GameEntry& game = ui.collection.games[1];
    write_file(game.build_dir / "fake_game.conf", "SLEEP=1\n");
    Installer installer;
    App app{installer};
    const auto start = std::chrono::steady_clock::now();
    play_game(ui, app, 1);
    // The game sleeps for a second, so a launcher that waited for it could not return within 900
    // ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "does not wait";
    EXPECT_FALSE(ui.running);
    // The session is left open: its start is set while the play time is still the initial 100,
    // because the launcher does not see the game end.
    EXPECT_GT(game.session_start, 0);
    EXPECT_EQ(game.play_seconds, 100);
    EXPECT_TRUE(ui.play_message.empty());
    Collection saved = ui.collection;
    // Cleared in the copy, so that the start compared below has to be read from disk.
    saved.games[1].session_start = 0;
    load_state(ui.state_path, saved);
    EXPECT_EQ(saved.games[1].session_start, game.session_start);
    // the game keeps running on its own
    for (int i = 0; i < 100 && !fs::exists(game.build_dir / "fake_game.record"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above polls for at most 100 × 20 ms, 2 seconds, since play_game came back without
    // knowing how far the game had got.
    EXPECT_TRUE(fs::exists(game.build_dir / "fake_game.record"));
}

// While a game runs the launcher drops its events, but a pad plugged in meanwhile must still be opened,
// or the launcher would ignore it until it is plugged in again.
TEST(Play, APadConnectedWhileTheGameRunsIsOpened) {
    // The virtual pad needs the controller subsystem but no window or real device. It is attached
    // with 6 axes, 15 buttons and no hats.
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // SDL finds a controller by its instance id only once it has been opened. Null here and a
    // pointer after drain_events therefore show that the draining opened it.
    EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr);
    // Attaching the pad queued its device events, which are what a launcher finds waiting after a
    // game.
    drain_events();
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
    EXPECT_NE(pad, nullptr);
    // The pad is closed before its device is detached and SDL shuts down, because the pointer is
    // not valid beyond that.
    if (pad != nullptr) SDL_GameControllerClose(pad);
    SDL_JoystickDetachVirtual(device);
    SDL_Quit();
}

}  // namespace
