// The game page's controls section: the keyboard and mouse diagram, the bindings table and capture.
#pragma once

struct UiState;
struct Frame;

// The section below the page's heading: the share toggle, the picture, the bindings table and the
// restore button.
void draw_controls_section(UiState& ui, Frame& frame);
