// The game page's controls section: the keyboard and mouse diagram, the bindings table and capture.
#pragma once

struct UiState;
struct Frame;

// Whether the section is built; until it is, the game page does not offer it.
inline constexpr bool kControlsSectionBuilt = false;

// The section body (below the page's heading and share toggle handling of the section itself).
void draw_controls_section(UiState& ui, Frame& frame);
