// Clicking the bottom button row of a full-height screen panel (the install view, the crash screen)
// drawn by HeadlessGui::draw_screen: the row's place follows from the style, the panel's 30 x 26
// padding and the 44 + 20 that the panel leaves under its scrolling box.
#pragma once

#include <initializer_list>
#include <vector>

#include "launcher/install/installer.h"
#include "launcher/ui/action.h"
#include "launcher/ui/model/frame_input.h"

class HeadlessGui;
struct UiState;
struct Frame;

// The vertical middle of the button row.
float button_row_y();

// The horizontal middle of button k of a row whose buttons have these widths.
float button_x(int k, std::initializer_list<float> widths);

// Moves the mouse there, presses and releases the left button over three frames of `screen`; the
// actions of the release frame.
std::vector<Action> click(HeadlessGui& gui, UiState& ui, void (*screen)(UiState&, Frame&),
                          const Installer::State& install, float x, float y);
