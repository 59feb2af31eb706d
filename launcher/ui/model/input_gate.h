// Pure rules of the input cooldown: which key and pad input reaches the interface (Dear ImGui's
// navigation and the screens' shortcuts) while it runs and right after, and how its frames run out.
#pragma once

// During the cooldown no key press reaches the interface. After it, a key-down that repeats a press the
// interface never saw (a key held since the cooldown, or since a game ended) stays away until the key
// is let go and pressed again. Releases always pass, so the interface never believes a key is held.
bool key_reaches_interface(int input_cooldown, bool down, bool repeat, bool interface_saw_press);

// Whether Dear ImGui's gamepad navigation reads the pad this frame (`was_on`: it did last frame). Never
// during the cooldown or while a capture holds the pad; after them only from a frame in which the pad
// is at rest, so a button held since then does not press the framed button when they end.
bool pad_nav_on(bool was_on, int input_cooldown, bool capture_holds_pad, bool pad_at_rest);

// The cooldown's frames are counted at a steady 60 a second, so that they run out in the same time
// however often frames are drawn (a slow machine, a fast display).
inline constexpr double kNominalFrameSeconds = 1.0 / 60;

// The input cooldown: the frames left, with the time not yet counted as a whole frame.
struct CooldownClock {
    int frames = 0;
    double carried_seconds = 0;
    bool fresh = false;  // started since the last drawn frame
};

// A cooldown of `frames`, in place of any still running. Its first drawn frame counts as one, whatever
// time passed before it was started (a game's whole run).
CooldownClock start_cooldown(int frames);
// The cooldown after one drawn frame; `elapsed_seconds`: since the last drawn frame began.
CooldownClock tick_cooldown(CooldownClock cooldown, double elapsed_seconds);
