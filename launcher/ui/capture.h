// The binding capture's end: what the event that ended a running capture does to the interface state.
#pragma once

#include "launcher/ui/model/frame_input.h"

struct UiState;

// Ends the running capture (ui.capture.mode is not kNone) with the event that ended it, and starts the
// input cooldown. True when the event bound a valid row, whose new binding then waits to be written.
bool take_capture_event(UiState& ui, const CaptureEvent& event);
