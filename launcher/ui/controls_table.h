// The controls section's body below its share toggle: the picture, the bindings table and the restore
// button; and the one write of the bindings that the capture and the buttons share.
#pragma once

#include <vector>

#include "launcher/ui/action.h"

struct UiState;

// Draws the body; clicks start a capture (interface state) or record a save.
void draw_controls_body(UiState& ui, std::vector<Action>& actions);

// Writes the open game's bindings (and the other installed games' when the controls are shared) and
// reports the result in the toast.
void save_controls_shared(UiState& ui);

// Writes the bindings as save_controls_shared does.
extern const ActionKind kSaveControlsAction;
