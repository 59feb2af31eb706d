// The scratch collection with the fake game program built in it.
#include "tests/launcher/ui/fake_game_helpers.h"

#include <string>

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;

// Puts two games in ui, gives only g2 a build marker and a program on disk, then lets refresh_game
// fill both entries from those files. The files must be there before the refresh, which is what
// sets g2's exe.
void add_installed_games(UiState& ui, const fs::path& dir) {
    ui.collection_loaded = true;
    ui.collection.root = dir;
    ui.state_path = dir / "collection_state.ini";
    for (const char* id : {"g1", "g2"}) {
        GameEntry game;
        game.id = id;
        game.title = std::string("Juego ") + id;
        game.project_dir = std::string("games/") + id;
        ui.collection.games.push_back(game);
    }
    const fs::path build = dir / "games" / "g2" / "build-release";
    test_support::write_file(build / std::string(kBuildMarker), "g2\n");
    fs::create_directories(build);
    fs::copy_file(fs::path(QUILLFER_FIXTURES) / "play" / "fake_game.sh", build / "g2");
    for (GameEntry& game : ui.collection.games) refresh_game(ui.collection, game);
    // A fatal assertion returns from this helper only: the calling test goes on, without the
    // played seconds and crash mark set below.
    ASSERT_FALSE(ui.collection.games[1].exe.empty());
    ui.collection.games[1].play_seconds = 100;
    ui.collection.games[1].crash_seen = 7;
}
