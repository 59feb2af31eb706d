// The binding capture (built with the controls section).
#include "launcher/ui/capture.h"

#include "launcher/ui/ui_state.h"

void take_capture_event(UiState& ui, const CaptureEvent& event) {
    (void)event;
    ui.capture = {};
    ui.input_cooldown = 6;
}
