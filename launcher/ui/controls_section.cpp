// The controls section: the share toggle of the page, then the body, which records its saves as actions.
#include "launcher/ui/controls_section.h"

#include "launcher/collection/collection.h"
#include "launcher/ui/controls_table.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/widgets.h"

void draw_controls_section(UiState& ui, Frame& frame) {
    draw_share_toggle(ui, frame, kShareControls, kSaveControlsAction);
    draw_controls_body(ui, frame.actions);
}
