// The game page: one installed game's settings and saves, in seven sections.
#pragma once

#include "launcher/ui/action.h"

struct UiState;
struct Frame;

// Opens the page of action.game at section action.value (reads the game's settings, cards and saves).
extern const ActionKind kOpenGamePageAction;
// Back to the library: ends any running capture and refreshes the game's card.
extern const ActionKind kLeaveGamePageAction;

// Reads the game's settings and memory cards and shows its page at `section`, with no capture running.
void open_game_page(UiState& ui, int game, int section);
// Closes the page; the one place that ends a capture on leaving, so no later key lands in a game's files.
void leave_game_page(UiState& ui);

// Draws the open page of ui.selected_game: side panel, section keys, the content pane with the section.
void draw_game_page(UiState& ui, Frame& frame);
// The header's "<  Biblioteca" button while the page is open; the header's top is at header_top_y.
void draw_page_back_button(UiState& ui, Frame& frame, float header_top_y);
