// What a binding capture waits for: nothing (no capture runs), a key, or a gamepad button or stick.
#pragma once

#include <cstdint>

enum class CaptureMode : uint8_t { kNone, kKeyboard, kPad };
