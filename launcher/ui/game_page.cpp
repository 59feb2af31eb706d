// The game page (built with the game page issue).
#include "launcher/ui/game_page.h"

#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"

const ActionKind kOpenGamePageAction = {"open_game_page", [](UiState& ui, App&, const Action& action) {
                                            ui.selected_game = action.game;
                                            ui.page_section = action.value;
                                            ui.capture = {};
                                            ui.page_open = true;
                                        }};

void draw_game_page(UiState& ui, Frame& frame) {
    (void)ui;
    (void)frame;
}
