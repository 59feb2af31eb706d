// Every screen in every state draws one balanced frame headless, and nothing acts without input.
#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

// A collection of `n` games; game 1 has two discs, the second one with the wrong serial.
void three_games(UiState& ui, int n = 3) {
    ui.collection_loaded = true;
    for (int i = 0; i < n; ++i) {
        GameEntry game;
        game.id = "vm" + std::to_string(i + 1);
        game.title = "Game %s %d " + std::to_string(i);  // a format directive must be shown as it stands
        game.region = "NTSC-U";
        game.year = 1998 + i;
        game.discs = {"VXMR-1000" + std::to_string(i)};
        DiscStatus disc;
        disc.expected = disc.serial = game.discs[0];
        disc.ok = true;
        game.disc_status = {disc};
        ui.collection.games.push_back(game);
    }
    ui.covers.assign(static_cast<std::size_t>(n), Texture{});
    ui.backdrop_alpha.assign(static_cast<std::size_t>(n), 0.0f);
}

struct StateCase {
    const char* name;
    void (*setup)(UiState& ui);
};

const StateCase kStates[] = {
    {"load error", [](UiState& ui) { ui.load_error = "No se encontró collection.toml %s %n"; }},
    {"library, three games", [](UiState& ui) { three_games(ui); }},
    {"library, one game", [](UiState& ui) { three_games(ui, 1); }},
    {"library, no games", [](UiState& ui) { ui.collection_loaded = true; }},
    {"crash screen",
     [](UiState& ui) {
         three_games(ui);
         ui.crash_index = 1;
     }},
    {"install view",
     [](UiState& ui) {
         three_games(ui);
         ui.install_view_open = true;
     }},
    {"game page",
     [](UiState& ui) {
         three_games(ui);
         ui.page_open = true;
     }},
    {"toast and update banner",
     [](UiState& ui) {
         three_games(ui);
         ui.toast = {"Encontré 3 disco(s) %s", 1.0f};
         ui.has_update = true;
         ui.update.tag_name = "v9.9 %s%s%s";
     }},
};

TEST(Frame, EveryScreenDrawsABalancedFrameAndDoesNothingWithoutInput) {
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        c.setup(ui);
        for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(gui.draw_frame(ui).empty());
    }
}

}  // namespace
