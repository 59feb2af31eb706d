// What a running binding capture makes of one event it took: keep waiting, end without a change, or
// bind a name. Also the input that must stay away from the interface until it is let go.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/ui/model/capture_mode.h"
#include "launcher/ui/model/frame_input.h"

// A stick must pass this far (of 32767) to be taken; smaller moves leave the capture open.
inline constexpr int kAxisCaptureThreshold = 24000;
// A taken stick counts as let go once it is back inside this dead zone (the interface's own).
inline constexpr int kAxisRestZone = 8000;
// The two trigger axes, bound without a sign.
inline constexpr int kTriggerLeftAxis = 4;
inline constexpr int kTriggerRightAxis = 5;

struct CaptureOutcome {
    enum class Kind : uint8_t { kWait, kCancel, kBind };
    Kind kind = Kind::kWait;
    std::string name;  // for kBind: the key name ("None" unbinds) or the pad binding name
};

// The outcome of `event` for a capture in `mode`.
CaptureOutcome filter_capture(CaptureMode mode, const CaptureEvent& event);
