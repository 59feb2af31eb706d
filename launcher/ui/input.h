// The one adapter from the window system's events to the launcher's per-frame input record.
#pragma once

#include <cstdint>

#include "launcher/ui/model/frame_input.h"

struct UiState;

// Takes every pending event: opens gamepads as they appear, keeps what a running capture takes from the
// interface (recording the event that ends the capture, for the loop to apply), keeps key and pad
// presses from the interface during the input cooldown (and a key held since then until it is let go),
// passes the rest to Dear ImGui, and records the frame's key and pad-button presses and a quit request (an
// application quit, or a close request of the window `window_id`).
FrameInput poll_input(UiState& ui, uint32_t window_id);

// Waits up to timeout_ms for the next event without taking it; true when one is pending.
bool wait_for_input(int timeout_ms);

// While a game runs: takes every pending event and drops it (quit requests included), except that a
// gamepad connected meanwhile is opened, as the loop would.
void drain_events();
