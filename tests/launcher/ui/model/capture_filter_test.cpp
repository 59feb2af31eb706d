// The capture's rules for each kind of event in each mode.
#include "launcher/ui/model/capture_filter.h"

#include <gtest/gtest.h>

namespace {

using Kind = CaptureOutcome::Kind;

CaptureEvent key(const char* name, bool escape = false) {
    return {CaptureEvent::Kind::kKey, name, escape, -1, 0};
}
CaptureEvent button(const char* name) {
    return {CaptureEvent::Kind::kPadButton, name, false, -1, 0};
}
CaptureEvent axis(const char* name, int number, int value) {
    return {CaptureEvent::Kind::kPadAxis, name, false, number, value};
}

TEST(FilterCapture, KeyboardAndGamepadModes) {
    struct Case {
        const char* name;
        int mode;
        CaptureEvent event;
        Kind kind;
        const char* stored;
    };
    const Case kCases[] = {
        {"letter", 1, key("W"), Kind::kBind, "W"},
        {"named key", 1, key("Left Shift"), Kind::kBind, "Left Shift"},
        {"Escape cancels", 1, key("Escape", true), Kind::kCancel, ""},
        {"Backspace unbinds", 1, key("Backspace"), Kind::kBind, "None"},
        {"Delete unbinds", 1, key("Delete"), Kind::kBind, "None"},
        {"a key without name unbinds", 1, key(""), Kind::kBind, "None"},
        {"pad button in keyboard mode waits", 1, button("a"), Kind::kWait, ""},
        {"stick in keyboard mode waits", 1, axis("leftx", 0, -32768), Kind::kWait, ""},
        {"button", 2, button("leftshoulder"), Kind::kBind, "leftshoulder"},
        {"button without name ends", 2, button(""), Kind::kCancel, ""},
        {"stick left", 2, axis("leftx", 0, -32768), Kind::kBind, "leftx-"},
        {"stick right at the threshold", 2, axis("leftx", 0, 24000), Kind::kBind, "leftx+"},
        {"stick up at the threshold", 2, axis("lefty", 1, -24000), Kind::kBind, "lefty-"},
        {"stick just below", 2, axis("rightx", 2, 23999), Kind::kWait, ""},
        {"stick just below, negative", 2, axis("righty", 3, -23999), Kind::kWait, ""},
        {"left trigger, no sign", 2, axis("lefttrigger", 4, 32767), Kind::kBind, "lefttrigger"},
        {"right trigger, no sign", 2, axis("righttrigger", 5, 30000), Kind::kBind, "righttrigger"},
        {"trigger lightly", 2, axis("righttrigger", 5, 1000), Kind::kWait, ""},
        {"axis without name ends", 2, axis("", 9, 32767), Kind::kCancel, ""},
        {"Escape cancels", 2, key("Escape", true), Kind::kCancel, ""},
        {"other key waits", 2, key("W"), Kind::kWait, ""},
        {"Backspace waits", 2, key("Backspace"), Kind::kWait, ""},
        {"no capture", 0, key("W"), Kind::kWait, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CaptureOutcome out = filter_capture(c.mode, c.event);
        EXPECT_EQ(out.kind, c.kind);
        if (c.kind == Kind::kBind) {
            EXPECT_EQ(out.name, c.stored);
        }
    }
}

}  // namespace
