// The controls section: the page hands over its frame; the body records its saves as actions.
#include "launcher/ui/controls_section.h"

#include "launcher/ui/controls_table.h"
#include "launcher/ui/frame.h"

void draw_controls_section(UiState& ui, Frame& frame) {
    draw_controls_body(ui, frame.actions);
}
