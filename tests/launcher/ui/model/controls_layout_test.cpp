// The keyboard and mouse picture's geometry around the widths where the mouse moves beside the keyboard
// and where the arrow block moves under it, and the texts fitted to a key cap.
#include "launcher/ui/model/controls_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(ControlsMapLayout, WideFromTheThresholdOnCompactBelowTheSmallestUnitAndTheUnitCapped) {
    struct Case {
        const char* name;
        float width;
        float ui;
        bool wide;
        bool compact;
        float unit;
    };
    const Case kCases[] = {
        {"the smallest window's: compact", 582, 1, false, true, 582 / 13.5f},
        {"just too narrow for keys of 42 beside the arrows", 743, 1, false, true, 48},
        {"narrow: arrows beside the keys", 744, 1, false, false, 744 / 17.7f},
        {"the first size's", 802, 1, false, false, 802 / 17.7f},
        {"narrow, unit capped", 1000, 1, false, false, 48},
        {"just too narrow for keys of 42 beside the mouse", 1073, 1, false, false, 48},
        {"wide", 1074, 1, true, false, (1074 - 330) / 17.7f},
        {"wide, unit capped", 1500, 1, true, false, 48},

        {"scale 2: the thresholds double", 1200, 2, false, true, 1200 / 13.5f},
        {"scale 2 narrow", 1488, 2, false, false, 1488 / 17.7f},
        {"scale 2 wide", 2148, 2, true, false, (2148 - 660) / 17.7f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ControlsMapLayout l = controls_map_layout(c.width, c.ui);
        EXPECT_EQ(l.wide, c.wide);
        EXPECT_EQ(l.compact, c.compact);
        EXPECT_FLOAT_EQ(l.unit, c.unit);
        EXPECT_FLOAT_EQ(l.pitch, std::max(c.unit, kMinRowPitch * c.ui));
        // the mouse sits beside the keyboard or below its four rows
        if (c.wide)
            EXPECT_GE(l.mouse.x0, 17.2f * l.unit);
        else
            EXPECT_GE(l.mouse.y0, 4 * l.pitch);
        // the picture fits the width it was given and holds the keys
        EXPECT_LE(l.size.x, c.width + 0.01f);
        for (const Box& key : l.arrows) EXPECT_LE(key.x1, l.size.x);
        for (const Box& key : l.arrows) EXPECT_LE(key.y1, l.size.y);
        for (const auto& row : l.keys) EXPECT_LE(row.back().x1, l.size.x);
    }
}

TEST(ControlsMapLayout, KeysTileTheirRowsAndTheArrowsSitBesideOrUnderThem) {
    for (float width : {582.0f, 750.0f, 1200.0f}) {
        SCOPED_TRACE(width);
        const ControlsMapLayout l = controls_map_layout(width, 1);
        const float u = l.unit;
        for (int i = 0; i < kKeyRowCount; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(l.keys[i].size(), kRows[i].size());
            float x = 0;
            for (std::size_t k = 0; k < kRows[i].size(); ++k) {
                EXPECT_FLOAT_EQ(l.keys[i][k].x0, x);
                EXPECT_FLOAT_EQ(l.keys[i][k].y0, static_cast<float>(i) * l.pitch);
                EXPECT_FLOAT_EQ(l.keys[i][k].x1 - l.keys[i][k].x0, kRows[i][k].width * u - l.gap);
                EXPECT_FLOAT_EQ(l.keys[i][k].y1 - l.keys[i][k].y0, l.pitch - l.gap);
                x += kRows[i][k].width * u;
            }
            EXPECT_LE(x, 13.5f * u + 0.01f);  // the rows are 13.5 units long at most
        }
        EXPECT_FLOAT_EQ(l.arrows[0].x0, l.arrows[2].x0);  // Up above Down
        EXPECT_FLOAT_EQ(l.arrows[0].y1 + l.gap, l.arrows[2].y0);
        EXPECT_FLOAT_EQ(l.arrows[1].x1 + l.gap, l.arrows[2].x0);  // Left, Down, Right in a row
        EXPECT_FLOAT_EQ(l.arrows[2].x1 + l.gap, l.arrows[3].x0);
        if (l.compact) {
            // under the last row, their right edge at the keyboard's, right of the mouse's texts
            EXPECT_FLOAT_EQ(l.arrows[3].x1, 13.5f * u - l.gap);
            EXPECT_GT(l.arrows[0].y0, 4 * l.pitch);
            EXPECT_GT(l.arrows[1].x0, l.zone_text[0].x);
        } else {
            // beside the two bottom rows, 0.7 units apart from them; the mouse column starts beyond them
            EXPECT_FLOAT_EQ(l.arrows[1].x0, 14.2f * u);
            EXPECT_FLOAT_EQ(l.arrows[1].y0, 3 * l.pitch);
            EXPECT_LE(l.arrows[3].x1, 17.2f * u);
        }
    }
}

TEST(ControlsMapLayout, MouseZonesLieOnTheBodyAndTheWheelServesTwoZones) {
    for (float width : {582.0f, 750.0f, 1200.0f}) {
        SCOPED_TRACE(width);
        const ControlsMapLayout l = controls_map_layout(width, 1);
        EXPECT_FLOAT_EQ(l.mouse.x1 - l.mouse.x0, kMouseWidth);
        EXPECT_FLOAT_EQ(l.mouse.y1 - l.mouse.y0, kMouseHeight);
        EXPECT_LE(l.zones[0].x1, l.mouse_cx);  // left button left of the middle line
        EXPECT_GE(l.zones[1].x0, l.mouse_cx);
        EXPECT_FLOAT_EQ(l.zones[2].y0, l.zones[3].y0);
        EXPECT_LT(l.zones[4].y1, l.zones[5].y0);  // back button above the forward one
        EXPECT_LT(l.zones[4].x0, l.mouse.x0);     // side buttons stick out on the left
        for (int k = 1; k < 6; ++k) EXPECT_GT(l.zone_text[k].y, l.zone_text[k - 1].y);
        EXPECT_GT(l.zone_text[0].x, l.mouse.x1);
        EXPECT_GT(l.size.x, l.zone_text[0].x);  // the text column is inside the reserved area
        EXPECT_GE(l.size.y, l.mouse.y1);
    }
}

// 10 pixels per character at the largest sizes, whatever the character.
float ten_per_character(std::string_view text) {
    return 10.0f * static_cast<float>(text.size());
}

TEST(FitCapText, TheLargestSizeOnOneLineOrTwoBelowTheKeyName) {
    // font size 20: key name 15.6 down to 13.2, action 14.4 down to 11.6; room 6 narrower than the cap
    struct Case {
        const char* name;
        const char* label;
        const char* action;
        float width, height;
        std::string shown_label;
        float label_size;
        std::vector<std::string> lines;
        float size;
    };
    const Case kCases[] = {
        {"room to spare: one line at the largest size", "A", "Jump", 60, 60, "A", 15.6f, {"Jump"}, 14.4f},
        {"a bit narrow: one line, smaller", "A", "Shoot!", 56, 60, "A", 15.6f, {"Shoot!"}, 12},
        {"two lines are larger than one", "A", "Turn left", 56, 60, "A", 15.6f, {"Turn", "left"}, 14.4f},
        {"one line when it fits at the largest size", "A", "Go on", 60, 60, "A", 15.6f, {"Go on"}, 14.4f},
        {"two lines a little smaller than one", "A", "ab cd", 54, 49.6f, "A", 15.6f, {"ab", "cd"}, 13},
        {"two lines over 10% smaller than one", "A", "ab cd", 54, 45, "A", 15.6f, {"ab cd"}, 13.824f},
        {"two lines of a low cap are smaller than one", "A", "Go on", 50, 40, "A", 15.6f, {"Go on"}, 12.672f},
        {"the narrowest split", "A", "a bb ccc dddd", 86, 80, "A", 15.6f, {"a bb", "ccc dddd"}, 14.4f},
        {"blanks at the split not printed", "A", "Turn  left ", 56, 60, "A", 15.6f, {"Turn", "left"}, 14.4f},
        {"no size fits: cut at the smallest", "A", "Disparar", 40, 60, "A", 15.6f, {"D..."}, 11.6f},
        {"a wide key name shrinks", "Arriba", "Jump", 60, 60, "Arriba", 14.04f, {"Jump"}, 14.4f},
        {"a key name too wide at its smallest is cut", "Retroceso", "", 80, 60, "Retro...", 13.2f, {}, 0},
        {"no action", "Q", "", 40, 40, "Q", 15.6f, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CapRoom room{c.width, c.height, 20, 1};
        const CapText text = fit_cap_text(c.label, c.action, room, ten_per_character, ten_per_character);
        EXPECT_EQ(text.label, c.shown_label);
        EXPECT_NEAR(text.label_size, c.label_size, 0.001f);
        EXPECT_EQ(text.action, c.lines);
        EXPECT_NEAR(text.action_size, c.size, 0.001f);
        if (text.action.empty()) continue;
        // inside the cap, 3 from its sides and 4 from its bottom, and under the key name
        for (const std::string& line : text.action)
            EXPECT_LE(ten_per_character(line) * text.action_size / 14.4f, c.width - 6 + 0.001f) << line;
        EXPECT_NEAR(text.action_top + text.action_size * static_cast<float>(text.action.size()), c.height - 4,
                    0.001f);
        EXPECT_GE(text.action_top, 3 + text.label_size + 1 - 0.001f);
    }
}

TEST(FitCapText, SizesFollowTheScale) {
    const CapText one = fit_cap_text("A", "Turn left", {56, 60, 20, 1}, ten_per_character, ten_per_character);
    const auto twice = [](std::string_view text) { return 2 * ten_per_character(text); };
    const CapText two = fit_cap_text("A", "Turn left", {112, 120, 40, 2}, twice, twice);
    EXPECT_EQ(two.action, one.action);
    EXPECT_FLOAT_EQ(two.action_size, 2 * one.action_size);
    EXPECT_FLOAT_EQ(two.action_top, 2 * one.action_top);
    EXPECT_FLOAT_EQ(two.label_size, 2 * one.label_size);
}

}  // namespace
