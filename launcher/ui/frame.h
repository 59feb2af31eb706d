// One interface frame: the backdrop, the root window with the header, exactly one screen and the toast.
#pragma once

#include <vector>

#include "launcher/install/installer.h"
#include "launcher/ui/action.h"
#include "launcher/ui/model/frame_input.h"

struct UiState;

// What every screen gets besides the interface state.
struct Frame {
    const FrameInput& input;
    const Installer::State& install;  // one snapshot per frame; no lock is held while drawing
    float delta_seconds = 0;
    bool nav_allowed = false;  // set by draw_frame before the screens draw
    std::vector<Action>& actions;
};

// The signature every screen and section shares.
using ScreenFn = void (*)(UiState& ui, Frame& frame);

// Draws the whole frame (between Dear ImGui's NewFrame and Render); clicks become frame.actions.
void draw_frame(UiState& ui, Frame& frame);

// Steps the toast's time and the backdrops' fades; true while one of them still moves.
bool animations_running(const UiState& ui);
