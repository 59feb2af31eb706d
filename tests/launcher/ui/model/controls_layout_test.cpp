// The keyboard and mouse picture's geometry around the width where the mouse moves beside the keyboard.
#include "launcher/ui/model/controls_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlsMapLayout, WideFromTheThresholdOnAndTheUnitCapped) {
    struct Case {
        const char* name;
        float width;
        float ui;
        bool wide;
        float unit;
    };
    const Case kCases[] = {
        {"narrow", 700, 1, false, 700 / 17.7f},
        {"just below the threshold: all the width for keys, capped", 869.9f, 1, false, 48},
        {"narrow, not capped", 840, 1, false, 840 / 17.7f},
        {"at the threshold", 870, 1, true, (870 - 330) / 17.7f},
        {"wide, unit capped", 1400, 1, true, 48},

        {"scale 2: the threshold doubles", 1200, 2, false, 1200 / 17.7f},
        {"scale 2 wide", 1740, 2, true, (1740 - 660) / 17.7f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ControlsMapLayout l = controls_map_layout(c.width, c.ui);
        EXPECT_EQ(l.wide, c.wide);
        EXPECT_FLOAT_EQ(l.unit, c.unit);
        // the mouse sits beside the keyboard or below its four rows
        if (c.wide)
            EXPECT_GE(l.mouse.x0, 17.2f * l.unit);
        else
            EXPECT_GE(l.mouse.y0, 4 * l.unit);
        EXPECT_LE(l.size.x, c.width + 0.01f);  // the picture fits the width it was given
    }
}

TEST(ControlsMapLayout, KeysTileTheirRowsAndArrowsSitRightOfThem) {
    const ControlsMapLayout l = controls_map_layout(1000, 1);
    const float u = l.unit;
    for (int i = 0; i < kKeyRowCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(l.keys[i].size(), kRows[i].size());
        float x = 0;
        for (std::size_t k = 0; k < kRows[i].size(); ++k) {
            EXPECT_FLOAT_EQ(l.keys[i][k].x0, x);
            EXPECT_FLOAT_EQ(l.keys[i][k].y0, static_cast<float>(i) * u);
            EXPECT_FLOAT_EQ(l.keys[i][k].x1 - l.keys[i][k].x0, kRows[i][k].width * u - l.gap);
            x += kRows[i][k].width * u;
        }
        EXPECT_LE(x, 14.2f * u);  // every row ends before the arrow block
    }
    EXPECT_FLOAT_EQ(l.arrows[0].x0, 15.2f * u);  // Up above Down
    EXPECT_FLOAT_EQ(l.arrows[0].x0, l.arrows[2].x0);
    EXPECT_FLOAT_EQ(l.arrows[1].y0, 3 * u);
    EXPECT_FLOAT_EQ(l.arrows[3].x0, 16.2f * u);
    EXPECT_LE(l.arrows[3].x1, 17.2f * u);  // the mouse column starts beyond the arrows
}

TEST(ControlsMapLayout, MouseZonesLieOnTheBodyAndTheWheelServesTwoZones) {
    for (float width : {700.0f, 1000.0f}) {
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

}  // namespace
