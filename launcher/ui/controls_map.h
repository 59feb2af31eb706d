// The keyboard and mouse picture of the controls section: each key cap shows the action it is bound
// to; hovering names it, clicking a bound cap asks to rebind that action.
#pragma once

#include <vector>

#include "launcher/ui/model/controls_layout.h"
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

// What the cap of `key` prints in a cap of box's size, `rows` being the action rows bound to it: the key
// name in `label_font`, the action in `action_font`, both sized from font_size.
CapText key_cap_text(const KeyCap& key, const std::vector<int>& rows, const Box& box, ImFont* label_font,
                     ImFont* action_font, float font_size, float ui);
