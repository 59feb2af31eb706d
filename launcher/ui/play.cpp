// Game launch and supervision (built with the game launch issue).
#include "launcher/ui/play.h"

#include "launcher/ui/app.h"
#include "launcher/ui/ui_state.h"

const ActionKind kPlayAction = {
    "play", [](UiState& ui, App& app, const Action& action) { play_game(ui, app, action.game); }};

void play_game(UiState& ui, App& app, int game) {
    (void)ui;
    (void)app;
    (void)game;
}
