// Every screen in every state draws one balanced frame headless, and nothing acts without input.
#include <gtest/gtest.h>

#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

struct StateCase {
    const char* name;
    void (*setup)(UiState& ui);
};

const StateCase kStates[] = {
    {"load error", [](UiState& ui) { ui.load_error = "No se encontró collection.toml %s %n"; }},
    {"library, three games", [](UiState& ui) { add_games(ui, 3); }},
    {"library, one game", [](UiState& ui) { add_games(ui, 1); }},
    {"library, no games", [](UiState& ui) { ui.collection_loaded = true; }},
    {"library, outside texts and a wrong second disc",
     [](UiState& ui) {
         add_games(ui, 2);
         GameEntry& game = ui.collection.games[1];
         game.title = "Game %s %d %n";  // a format directive must be shown as it stands
         game.discs.push_back("VXMR-20002");
         DiscStatus wrong = game.disc_status[0];
         wrong.expected = "VXMR-20002";
         game.disc_status.push_back(wrong);
         ui.play_message = "%s%s%s";
         game.exe = "/g/build-release/vm2";
         game.last_played = 1700000000;
         game.play_seconds = 3720;
     }},
    {"crash screen",
     [](UiState& ui) {
         add_games(ui, 3);
         ui.crash_index = 1;
     }},
    {"install view",
     [](UiState& ui) {
         add_games(ui, 3);
         ui.install_view_open = true;
     }},
    {"game page",
     [](UiState& ui) {
         add_games(ui, 3);
         ui.page_open = true;
     }},
    {"toast and update banner",
     [](UiState& ui) {
         add_games(ui, 3);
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

namespace {

// The loop waits for events only once nothing moves: the backdrop's fade and the toast end by themselves.
TEST(Frame, FadeAndToastEndSoTheLoopCanRest) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 3);
    EXPECT_TRUE(animations_running(ui));  // the selected backdrop fades in from 0
    int frames = 0;
    while (animations_running(ui) && frames < 600) {
        gui.draw_frame(ui);
        ++frames;
    }
    EXPECT_LT(frames, 120);  // about a second at 60 frames a second
    EXPECT_GT(ui.backdrop_alpha[0], 0.99f);

    ui.selected_game = 2;
    EXPECT_TRUE(animations_running(ui));
    ui.backdrop_alpha = {0, 0, 1};
    EXPECT_FALSE(animations_running(ui));

    ui.toast = {"Guardado", kToastSeconds};
    for (frames = 0; animations_running(ui) && frames < 600; ++frames) gui.draw_frame(ui);
    EXPECT_NEAR(frames, kToastSeconds * 60, 2);
    EXPECT_FLOAT_EQ(ui.toast.seconds, 0);
}

}  // namespace
