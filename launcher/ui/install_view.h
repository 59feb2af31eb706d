// The install view: progress of the running install, its queue, and what to do when it ends.
#pragma once

struct UiState;
struct Frame;

// Draws the view for frame.install.
void draw_install_view(UiState& ui, Frame& frame);
