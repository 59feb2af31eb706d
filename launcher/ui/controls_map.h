// The keyboard and mouse picture of the controls section: each key cap shows the action it is bound
// to; hovering names it, clicking a bound cap asks to rebind that action.
#pragma once

#include "launcher/ui/model/palette.h"

struct ControlSettings;
struct MouseSettings;
struct ImFont;

// The action rows the picture reports this frame; -1 when none.
struct ControlsMapHit {
    int hovered = -1;  // under the mouse: a bound key cap or a mouse zone
    int clicked = -1;  // a bound key cap clicked with the left button
};

// Draws at the cursor and reserves its area. `font` prints the actions; `highlight_row` lights the
// caps and zones of that row (the table's hovered row); `capture_row` is the row a keyboard capture
// is taking (-1 none).
ControlsMapHit draw_controls_map(const ControlSettings& controls, const MouseSettings& mouse,
                                 const theme::Palette& palette, float ui, ImFont* font, int highlight_row,
                                 int capture_row);
