// What the player did since the last frame, in the launcher's own terms: the screens read this record
// and never see the window system's events.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

// Keys the screens act on. A press counts once per key-down, held-key repeats included.
enum class NavKey : uint8_t { kLeft, kRight, kUp, kDown, kEnter, kEscape, kBackspace, kDelete, kTab, kCount };

// Gamepad buttons, in the order the window system numbers them.
enum class GamepadButton : uint8_t {
    kA,  // bottom face button
    kB,  // right face button
    kX,  // left face button
    kY,  // top face button
    kBack,
    kGuide,
    kStart,
    kLeftStick,
    kRightStick,
    kLeftShoulder,
    kRightShoulder,
    kDpadUp,
    kDpadDown,
    kDpadLeft,
    kDpadRight,
    kCount
};

// One event taken by a running binding capture instead of the interface.
struct CaptureEvent {
    enum class Kind : uint8_t { kKey, kPadButton, kPadAxis };
    Kind kind = Kind::kKey;
    std::string name;     // key name ("W", "Left Shift"), button name ("a") or axis name ("leftx"); may be ""
    bool escape = false;  // a key event of the Escape key
    int axis = -1;        // axis number for kPadAxis (4 and 5 are the triggers)
    int value = 0;        // axis position, -32768..32767
};

// The arrow keys pressed this frame, the pad's d-pad counting as the arrows.
struct ArrowKeys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;

    bool any() const { return up || down || left || right; }
};

struct FrameInput {
    bool quit = false;  // the player asked the launcher to end
    bool any = false;   // any event at all arrived (the frame is not idle)
    std::bitset<static_cast<std::size_t>(NavKey::kCount)> keys;
    std::bitset<static_cast<std::size_t>(GamepadButton::kCount)> pad;
    // The event that ended the running binding capture (a bind or a cancel), applied by the loop right
    // after polling; events a capture took while it kept waiting are not kept.
    std::optional<CaptureEvent> captured;

    bool pressed(NavKey key) const { return keys.test(static_cast<std::size_t>(key)); }
    bool pressed(GamepadButton button) const { return pad.test(static_cast<std::size_t>(button)); }
    ArrowKeys arrows() const {
        return {pressed(NavKey::kUp) || pressed(GamepadButton::kDpadUp),
                pressed(NavKey::kDown) || pressed(GamepadButton::kDpadDown),
                pressed(NavKey::kLeft) || pressed(GamepadButton::kDpadLeft),
                pressed(NavKey::kRight) || pressed(GamepadButton::kDpadRight)};
    }
    void press(NavKey key) { keys.set(static_cast<std::size_t>(key)); }
    void press(GamepadButton button) { pad.set(static_cast<std::size_t>(button)); }
};
