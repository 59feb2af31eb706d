// Playing a game: start its program, wait for it with the launcher hidden, and report how it went.
#pragma once

#include "launcher/ui/action.h"

struct UiState;
struct App;

// Plays action.game.
extern const ActionKind kPlayAction;

// Starts the installed game and blocks until it ends (or ends the loop with close-on-play).
void play_game(UiState& ui, App& app, int game);
