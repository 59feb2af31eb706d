// The crash screen: the report of a game's run that ended badly.
#pragma once

struct UiState;
struct Frame;

// Draws the crash screen of ui.crash_index with ui.crash_info.
void draw_crash_screen(UiState& ui, Frame& frame);
