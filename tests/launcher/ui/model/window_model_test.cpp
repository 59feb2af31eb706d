// The window's rules: the fallback to a driver that shows nothing and what the launcher then says, and when
// the loop may stop drawing.
#include "launcher/ui/model/window_model.h"

#include <gtest/gtest.h>

namespace {

TEST(LacksDisplay, OnlyAnUnaskedForHeadlessDriver) {
    struct Case {
        const char* name;
        const char* driver;
        // nullopt means that no driver was asked for; an empty string must count the same.
        std::optional<std::string> requested;
        bool expected;
    };
    // A headless driver is a lack of display only if the request does not name it. The request is
    // read as a comma-separated list and whole names are compared without regard to case:
    // "x11,dummy" covers dummy, but "offscreen2" does not cover offscreen. A driver with a real
    // window system gives false here without any request.
    const Case kCases[] = {
        {"offscreen chosen by SDL", "offscreen", std::nullopt, true},
        {"dummy chosen by SDL", "dummy", std::nullopt, true},
        {"empty request is no request", "offscreen", "", true},
        {"a window system", "x11", std::nullopt, false},
        {"wayland", "wayland", std::nullopt, false},
        {"asked for", "offscreen", "offscreen", false},
        {"asked for, other case", "offscreen", "OffScreen", false},
        {"asked for in a list", "dummy", "x11,dummy", false},
        {"a list without it", "offscreen", "x11,wayland", true},
        {"a longer name is not it", "offscreen", "offscreen2", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lacks_display(c.driver, c.requested), c.expected);
    }
}

TEST(NoDisplayMessage, NamesEachDisplayThatDidNotOpen) {
    struct Case {
        const char* name;
        std::vector<UnopenedDisplay> unopened;
        const char* expected;
    };
    // Without entries the message names the variables to set. With several, the first opens the
    // sentence and each later one follows after "; " with its own value, variable and reason, so
    // no cause is lost.
    const Case kCases[] = {
        {"none named", {}, "No display found: DISPLAY or WAYLAND_DISPLAY must be set"},
        {"an X display",
         {{"DISPLAY", ":99", "x11 not available"}},
         "Could not open display \":99\" (DISPLAY): x11 not available"},
        {"both named",
         {{"DISPLAY", ":99", "x11 not available"}, {"WAYLAND_DISPLAY", "wayland-1", "wayland not available"}},
         "Could not open display \":99\" (DISPLAY): x11 not available; display \"wayland-1\" "
         "(WAYLAND_DISPLAY): wayland not available"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(no_display_message(c.unopened), c.expected);
    }
}

TEST(MayIdle, EveryCountOfFramesRunsOutFirst) {
    struct Case {
        const char* name;
        IdleFacts facts;
        bool expected;
    };
    // The facts are, in order, the settled frames, the cooldown frames left, something moving and
    // an install running. kSettleFrames itself is already enough and one less is not. Each false
    // row has just one fact that forbids idling, so a condition dropped from may_idle fails its
    // own row.
    const Case kCases[] = {
        {"settled and still", {kSettleFrames, 0, false, false}, true},
        {"long settled", {kSettleFrames + 50, 0, false, false}, true},
        {"still settling after an event", {kSettleFrames - 1, 0, false, false}, false},
        {"cooldown after a run", {kSettleFrames + 5, 15, false, false}, false},
        {"last cooldown frame", {kSettleFrames, 1, false, false}, false},
        {"a fade or the notice moves", {kSettleFrames, 0, true, false}, false},
        {"an install runs", {kSettleFrames, 0, false, true}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(may_idle(c.facts), c.expected);
    }
}

}  // namespace
