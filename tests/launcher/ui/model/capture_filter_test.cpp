// The capture's rules for each kind of event in each mode.
#include "launcher/ui/model/capture_filter.h"

#include <gtest/gtest.h>

namespace {

using Kind = CaptureOutcome::Kind;

// Builds one capture event per case and checks what filter_capture decides for it in the given
// mode: bind a name, cancel, or keep waiting. The three small builders fill the fields that their
// kind of event uses and give the rest neutral values. A key carries its escape flag apart from
// its name, so a case has to set both. Each case is a single call, with no state kept between
// events.
CaptureEvent key(const char* name, bool escape = false) {
    return {CaptureEvent::Kind::kKey, name, escape, -1, 0};
}
CaptureEvent button(const char* name) {
    return {CaptureEvent::Kind::kPadButton, name, false, -1, 0};
}
// Here number is the axis index and value its signed position, from -32768 to 32767.
CaptureEvent axis(const char* name, int number, int value) {
    return {CaptureEvent::Kind::kPadAxis, name, false, number, value};
}

TEST(FilterCapture, KeyboardAndGamepadModes) {
    using enum CaptureMode;
    struct Case {
        const char* name;
        CaptureMode mode;
        CaptureEvent event;
        Kind kind;
        const char* stored;
    };
    // The threshold is inclusive and applies in both directions: 24000 and -24000 bind, 23999 and
    // -23999 wait. Axes 0 to 3 are stored with a sign, such as leftx-, the triggers 4 and 5 by
    // name alone. Backspace and Delete store None in keyboard mode but have no effect in pad mode.
    const Case kCases[] = {
        {"letter", kKeyboard, key("W"), Kind::kBind, "W"},
        {"named key", kKeyboard, key("Left Shift"), Kind::kBind, "Left Shift"},
        {"Escape cancels", kKeyboard, key("Escape", true), Kind::kCancel, ""},
        {"Backspace unbinds", kKeyboard, key("Backspace"), Kind::kBind, "None"},
        {"Delete unbinds", kKeyboard, key("Delete"), Kind::kBind, "None"},
        {"a key without name unbinds", kKeyboard, key(""), Kind::kBind, "None"},
        {"pad button in keyboard mode waits", kKeyboard, button("a"), Kind::kWait, ""},
        {"stick in keyboard mode waits", kKeyboard, axis("leftx", 0, -32768), Kind::kWait, ""},
        {"button", kPad, button("leftshoulder"), Kind::kBind, "leftshoulder"},
        {"button without name ends", kPad, button(""), Kind::kCancel, ""},
        {"stick left", kPad, axis("leftx", 0, -32768), Kind::kBind, "leftx-"},
        {"stick right at the threshold", kPad, axis("leftx", 0, 24000), Kind::kBind, "leftx+"},
        {"stick up at the threshold", kPad, axis("lefty", 1, -24000), Kind::kBind, "lefty-"},
        {"stick just below", kPad, axis("rightx", 2, 23999), Kind::kWait, ""},
        {"stick just below, negative", kPad, axis("righty", 3, -23999), Kind::kWait, ""},
        {"left trigger, no sign", kPad, axis("lefttrigger", 4, 32767), Kind::kBind, "lefttrigger"},
        {"right trigger, no sign", kPad, axis("righttrigger", 5, 30000), Kind::kBind, "righttrigger"},
        {"trigger lightly", kPad, axis("righttrigger", 5, 1000), Kind::kWait, ""},
        {"axis without name ends", kPad, axis("", 9, 32767), Kind::kCancel, ""},
        {"Escape cancels", kPad, key("Escape", true), Kind::kCancel, ""},
        {"other key waits", kPad, key("W"), Kind::kWait, ""},
        {"Backspace waits", kPad, key("Backspace"), Kind::kWait, ""},
        {"no capture", kNone, key("W"), Kind::kWait, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CaptureOutcome out = filter_capture(c.mode, c.event);
        EXPECT_EQ(out.kind, c.kind);
        // The stored name is compared only for a bind; the empty texts in the other cases are
        // placeholders.
        if (c.kind == Kind::kBind) {
            EXPECT_EQ(out.name, c.stored);
        }
    }
}

}  // namespace
