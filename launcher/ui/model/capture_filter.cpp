// The capture's rules: Escape cancels, Backspace and Delete unbind, sticks count past a threshold with
// their direction, triggers without one.
#include "launcher/ui/model/capture_filter.h"

#include <cstdlib>

namespace {

CaptureOutcome bind(std::string name) {
    return {CaptureOutcome::Kind::kBind, std::move(name)};
}

CaptureOutcome keyboard(const CaptureEvent& event) {
    if (event.kind != CaptureEvent::Kind::kKey) return {};
    if (event.escape) return {CaptureOutcome::Kind::kCancel, {}};
    // the keys that clear a binding can never be bound themselves
    if (event.name.empty() || event.name == "Backspace" || event.name == "Delete") return bind("None");
    return bind(event.name);
}

CaptureOutcome gamepad(const CaptureEvent& event) {
    switch (event.kind) {
        case CaptureEvent::Kind::kKey:
            return event.escape ? CaptureOutcome{CaptureOutcome::Kind::kCancel, {}} : CaptureOutcome{};
        case CaptureEvent::Kind::kPadAxis: {
            if (std::abs(event.value) < kAxisCaptureThreshold) return {};
            if (event.name.empty()) return {CaptureOutcome::Kind::kCancel, {}};
            if (event.axis == kTriggerLeftAxis || event.axis == kTriggerRightAxis) return bind(event.name);
            return bind(event.name + (event.value > 0 ? "+" : "-"));
        }
        case CaptureEvent::Kind::kPadButton:
            if (event.name.empty()) return {CaptureOutcome::Kind::kCancel, {}};
            return bind(event.name);
    }
    return {};
}

}  // namespace

CaptureOutcome filter_capture(CaptureMode mode, const CaptureEvent& event) {
    if (mode == CaptureMode::kKeyboard) return keyboard(event);
    if (mode == CaptureMode::kPad) return gamepad(event);
    return {};
}
