// The install view (built with the install issue).
#include "launcher/ui/install_view.h"

#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"

void draw_install_view(UiState& ui, Frame& frame) {
    (void)ui;
    (void)frame;
}
