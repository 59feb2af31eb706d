// The crash screen (built with the game launch).
#include "launcher/ui/crash_screen.h"

#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"

void draw_crash_screen(UiState& ui, Frame& frame) {
    (void)ui;
    (void)frame;
}
