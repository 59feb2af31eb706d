// The key or pad input that a binding capture took and that is still held down. Until it is let go it
// stays away from Dear ImGui: the backend polls the gamepad every frame and a held key repeats, so the
// press that ended a capture would otherwise also act on the focused widget.
#pragma once

#include <cstdint>

struct CaptureHold {
    enum class Kind : uint8_t { kNone, kKey, kPadButton, kPadAxis };
    Kind kind = Kind::kNone;
    int device = -1;  // gamepad instance for pad input
    int code = -1;    // key scancode, button or axis number

    bool pad() const { return kind == Kind::kPadButton || kind == Kind::kPadAxis; }
};
