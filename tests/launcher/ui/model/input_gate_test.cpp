// The input cooldown's rules: what reaches the interface during and after it, and that its frames run
// out in the same time however fast frames come.
#include "launcher/ui/model/input_gate.h"

#include <gtest/gtest.h>

namespace {

// Releases pass in both states, because an interface that saw the press but not the release would
// take the key as still held. A press needs the cooldown to be over. A repeat needs that too, and
// also that its own press got through: a key held since a game would otherwise start acting
// halfway through.
TEST(KeyReachesInterface, NoPressDuringTheCooldownNorARepeatOfAPressItNeverSaw) {
    struct Case {
        const char* name;
        int cooldown;
        bool down, repeat, saw_press;
        bool expected;
    };
    const Case kCases[] = {
        {"a press after the cooldown", 0, true, false, false, true},
        {"a press during the cooldown", 15, true, false, false, false},
        {"its last frame", 1, true, false, false, false},
        {"a repeat during the cooldown", 3, true, true, true, false},
        {"a repeat of a press the interface saw", 0, true, true, true, true},
        {"a key held since the cooldown or a game", 0, true, true, false, false},
        {"a release during the cooldown", 15, false, false, true, true},
        {"a release after it", 0, false, false, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_reaches_interface(c.cooldown, c.down, c.repeat, c.saw_press), c.expected);
    }
}

// The answer depends on the previous one, so the caller has to feed it back as was_on. A cooldown
// or a capture switches navigation off, and from then on a held button keeps it off until the pad
// is at rest. Once it is on, holding a button does not switch it off.
TEST(PadNavOn, OffDuringTheCooldownAndACaptureThenBackOnlyWithThePadAtRest) {
    struct Case {
        const char* name;
        bool was_on;
        int cooldown;
        bool capture, at_rest;
        bool expected;
    };
    const Case kCases[] = {
        {"nothing in the way", true, 0, false, false, true},
        {"during the cooldown", true, 6, false, true, false},
        {"a capture holds the pad", true, 0, true, true, false},
        {"cooldown over, a button still held", false, 0, false, false, false},
        {"cooldown over, the pad at rest", false, 0, false, true, true},
        {"a held button after it came back on", true, 0, false, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pad_nav_on(c.was_on, c.cooldown, c.capture, c.at_rest), c.expected);
    }
}

// Frames drawn every `frame_seconds` after a cooldown of 15 was started: the seconds until it ran out.
double seconds_to_run_out(double frame_seconds) {
    // The first tick after a start takes one frame whatever time it is given, so the 600 seconds
    // leave 14 of the 15 frames.
    CooldownClock clock = tick_cooldown(start_cooldown(15), 600.0);  // the frame after a ten-minute run
    double seconds = 0;
    while (clock.frames > 0) {
        clock = tick_cooldown(clock, frame_seconds);
        seconds += frame_seconds;
    }
    return seconds;
}

TEST(TickCooldown, RunsOutInTheSameTimeWhateverTheFrameRate) {
    struct Case {
        const char* name;
        double frame_seconds;
    };
    const Case kCases[] = {
        {"60 frames a second", 1.0 / 60},
        {"a 144 Hz display", 1.0 / 144},
        {"software rendering, idle machine", 0.023},
        {"a busy machine", 0.062},
        {"an overloaded machine", 0.170},
    };
    for (const Case& c : kCases) {
        // The count may overshoot by less than one drawn frame. At 0.062 s a frame, three frames
        // give 0.186 s, which is short of 0.233, and the fourth ends it at 0.248. At 0.170 s, the
        // second frame ends it at 0.340. The 1e-9 absorbs the rounding of the repeated sums.
        SCOPED_TRACE(c.name);
        // 14 nominal frames after the first: 0.233 s, give or take the frame that crosses the line
        EXPECT_GE(seconds_to_run_out(c.frame_seconds), 14 * kNominalFrameSeconds - 1e-9);
        EXPECT_LT(seconds_to_run_out(c.frame_seconds), 14 * kNominalFrameSeconds + c.frame_seconds);
    }
}

TEST(TickCooldown, FreshAndFinishedCounts) {
    const CooldownClock running{6, 0.0, false};  // counted since it was started
    struct Case {
        const char* name;
        CooldownClock cooldown;
        double elapsed_seconds;
        int frames;
    };
    // A stall of 1e12 seconds is far more frames than an int can hold, so the amount has to be
    // limited before it is converted. A negative time must not add frames to the count.
    const Case kCases[] = {
        {"none", {}, 1.0, 0},
        {"the time before a cooldown was started is not its own", start_cooldown(6), 100.0, 5},
        {"a long stall ends it, without overflow", running, 1e12, 0},
        {"a clock that went back counts nothing", running, -1.0, 6},
        {"half a frame", running, kNominalFrameSeconds / 2, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tick_cooldown(c.cooldown, c.elapsed_seconds).frames, c.frames);
    }
    // The first half frame leaves the count at 6 but is remembered. If it were dropped, a display
    // faster than the nominal rate would never run the cooldown out. The extra 1e-9 keeps rounding
    // from leaving the sum just under a frame.
    const CooldownClock half = tick_cooldown(running, kNominalFrameSeconds / 2);
    EXPECT_EQ(tick_cooldown(half, kNominalFrameSeconds / 2 + 1e-9).frames, 5) << "two halves make a frame";
}

}  // namespace
