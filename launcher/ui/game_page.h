// The game page: one installed game's settings and saves, in seven sections.
#pragma once

#include "launcher/ui/action.h"

struct UiState;
struct Frame;

// Whether the page is built; until it is, the library does not offer it.
inline constexpr bool kGamePageBuilt = false;

// Opens the page of action.game at section action.value (reads the game's settings, cards and saves).
extern const ActionKind kOpenGamePageAction;

// Draws the open page of ui.selected_game.
void draw_game_page(UiState& ui, Frame& frame);
