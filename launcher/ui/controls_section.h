// The game page's controls section: the share toggle, the keyboard and mouse diagram, the bindings table
// and capture; and the one write of the bindings that the capture and the buttons share.
#pragma once

#include "launcher/ui/action.h"
#include "launcher/ui/model/frame_input.h"

struct UiState;
struct Frame;

// The section below the page's heading: the share toggle, the picture, the bindings table and the
// restore button. Clicks start a capture (interface state) or record a save.
void draw_controls_section(UiState& ui, Frame& frame);

// Writes the open game's bindings (and the other installed games' when the controls are shared) and
// reports the result in the toast.
void save_controls_shared(UiState& ui);

// Applies the event that ended a binding capture (the loop calls it right after polling): the row's new
// binding, written at once as save_controls_shared writes it; the capture ends either way.
void apply_captured(UiState& ui, const CaptureEvent& event);

// Writes the bindings as save_controls_shared does.
extern const ActionKind kSaveControlsAction;
