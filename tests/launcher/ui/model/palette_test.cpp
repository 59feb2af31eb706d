// The game palettes.
#include "launcher/ui/model/palette.h"

#include <gtest/gtest.h>

namespace {

// The index wraps to 0 to 2 for negative values too: 7 gives 1 and -1 gives 2. A bare % would give
// -1 for -1, outside the palettes.
TEST(Palette, RepeatsEveryThreeGames) {
    struct Case {
        int index;
        uint32_t accent;
    };
    const Case kCases[] = {
        {0, theme::rgba(90, 220, 120, 255)}, {1, theme::rgba(80, 190, 235, 255)},
        {2, theme::rgba(240, 110, 80, 255)}, {3, theme::rgba(90, 220, 120, 255)},
        {7, theme::rgba(80, 190, 235, 255)}, {-1, theme::rgba(240, 110, 80, 255)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(theme::palette_for(c.index).accent, c.accent);
    }
    EXPECT_EQ(theme::palette_for(0).top, theme::rgba(18, 64, 40, 255));
    EXPECT_EQ(theme::palette_for(2).bottom, theme::rgba(22, 8, 8, 255));
}

TEST(Palette, PacksLikeDearImGui) {
    // IM_COL32(r, g, b, a) puts red in the lowest byte and alpha in the highest
    EXPECT_EQ(theme::rgba(0x11, 0x22, 0x33, 0x44), 0x44332211u);
}

// The colour bytes must survive whatever alpha was there before: 0x44332211 with alpha 45 becomes
// 0x2D332211. The values 0 and 255 cover both ends of the byte.
TEST(Palette, WithAlphaReplacesOnlyTheAlphaByte) {
    const uint32_t colour = theme::rgba(0x11, 0x22, 0x33, 0x44);
    for (const int alpha : {0, 45, 255}) {
        SCOPED_TRACE(alpha);
        EXPECT_EQ(theme::with_alpha(colour, alpha),
                  theme::rgba(0x11, 0x22, 0x33, static_cast<uint8_t>(alpha)));
    }
}

}  // namespace
