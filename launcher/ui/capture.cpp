// The binding capture: the event a running capture took becomes the row's new binding. The write is
// the controls section's, so this file stays below the sections.
#include "launcher/ui/capture.h"

#include "launcher/ui/model/capture_filter.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/ui_state.h"

namespace {

// Frames in which keys and pad buttons do not navigate after a capture ends.
constexpr int kCaptureCooldown = 6;

}  // namespace

bool take_capture_event(UiState& ui, const CaptureEvent& event) {
    const CaptureOutcome outcome = filter_capture(ui.capture.mode, event);
    if (outcome.kind == CaptureOutcome::Kind::kWait) return false;
    bool bound = false;
    if (outcome.kind == CaptureOutcome::Kind::kBind) {
        ControlSettings& controls = ui.page_settings.controls;
        std::vector<std::string>& list =
            ui.capture.mode == CaptureMode::kKeyboard ? controls.keys : controls.pad;
        if (ui.capture.row >= 0 && ui.capture.row < static_cast<int>(list.size())) {
            list[ui.capture.row] = outcome.name;
            bound = true;
        }
    }
    ui.input_cooldown = start_cooldown(kCaptureCooldown);
    ui.capture = {};
    return bound;
}
