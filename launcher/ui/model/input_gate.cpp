// The input cooldown's rules.
#include "launcher/ui/model/input_gate.h"

#include <algorithm>
#include <cmath>

// Decides from the cooldown which key and pad input passes, and runs that cooldown down by elapsed
// time; the caller carries the state between calls.
bool key_reaches_interface(int input_cooldown, bool down, bool repeat, bool interface_saw_press) {
    if (!down) return true;
    if (input_cooldown > 0) return false;
    return !repeat || interface_saw_press;
}

bool pad_nav_on(bool was_on, int input_cooldown, bool capture_holds_pad, bool pad_at_rest) {
    return !capture_holds_pad && input_cooldown <= 0 && (was_on || pad_at_rest);
}

CooldownClock start_cooldown(int frames) {
    return {frames, 0, true};
}

CooldownClock tick_cooldown(CooldownClock cooldown, double elapsed_seconds) {
    const int frames = cooldown.frames;
    if (frames <= 0) return {};
    if (cooldown.fresh) return {frames - 1, 0, false};
    const double total = cooldown.carried_seconds + std::max(elapsed_seconds, 0.0);
    // Leaving here bounds `total`, so a long pause never overflows the integer conversion below.
    if (total >= frames * kNominalFrameSeconds) return {};
    const int whole = static_cast<int>(std::floor(total / kNominalFrameSeconds));
    // With 10 frames and 0.025 s, one frame is counted, 9 remain and about 0.0083 s is carried.
    return {frames - whole, total - whole * kNominalFrameSeconds, false};
}
