// One interface frame: the backdrop, the root window with the header, exactly one screen and the toast.
#pragma once

#include "launcher/ui/screen.h"

struct UiState;

// Draws the whole frame (between Dear ImGui's NewFrame and Render); clicks become frame.actions.
void draw_frame(UiState& ui, Frame& frame);

// Steps the toast's time and the backdrops' fades; true while one of them still moves.
bool animations_running(const UiState& ui);
