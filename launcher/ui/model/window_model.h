// Pure rules of the window and its loop: whether there is a display to show the window on, and when
// the loop may stop drawing frames and wait for the next event.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True when SDL fell back to a video driver that shows nothing ("offscreen", "dummy") although nobody
// asked for it: `requested` is SDL_VIDEODRIVER, a comma-separated list of driver names, when set.
bool lacks_display(std::string_view driver, const std::optional<std::string>& requested);

// A window system: the variable that names its display, and SDL's driver for it.
struct WindowSystem {
    std::string_view variable;
    const char* driver;
};
inline constexpr std::array<WindowSystem, 2> kWindowSystems = {
    {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}};

// A display named by its variable that SDL could not open, and SDL's reason.
struct UnopenedDisplay {
    std::string_view variable;
    std::string display;
    std::string reason;
};

// The line the launcher ends with when it has no display: each named display that did not open, with
// SDL's reason; "No display found: ..." when no variable names one.
std::string no_display_message(const std::vector<UnopenedDisplay>& unopened);

// Frames drawn after the last event before the loop may wait: hover and focus settle in that time.
inline constexpr int kSettleFrames = 3;

// What the loop knows after drawing a frame.
struct IdleFacts {
    int quiet_frames = 0;     // frames drawn since the last event
    int input_cooldown = 0;   // frames left in which keys and pad buttons do not navigate
    bool animating = false;   // the notice or a backdrop fade still moves
    bool installing = false;  // an install runs and its progress moves
};

// Whether the loop may stop drawing until an event comes. A count of frames still running keeps frames
// coming: a wait would freeze it until the next event.
bool may_idle(const IdleFacts& facts);
