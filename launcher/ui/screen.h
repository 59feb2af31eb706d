// What every screen and section is handed besides the interface state, and the signature they share.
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
