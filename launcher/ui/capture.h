// The binding capture's side of the event loop: while a capture runs, the events it takes come here
// instead of going to the interface.
#pragma once

#include "launcher/ui/model/frame_input.h"

struct UiState;

// Handles one event taken by the running capture (ui.capture.mode is not kNone).
void take_capture_event(UiState& ui, const CaptureEvent& event);
