// The launcher's loop: events, dialog hand-overs, one frame, the actions, pacing.
#pragma once

struct UiState;
struct App;
struct Window;

// Runs until the player quits (or an action ends the loop).
void run_loop(UiState& ui, App& app, Window& window);
