// The controls table's binding columns: full width while the actions beside them have their room,
// narrower in a small window, never narrower than their own widest button.
#include "launcher/ui/model/controls_table.h"

#include <gtest/gtest.h>

namespace {

TEST(BindingColumnWidth, NarrowsToGiveTheActionColumnItsRoom) {
    struct Case {
        const char* name;
        float table_width, fixed, action_need, binding_need, ui;
        float expected;
    };
    // fixed: the PS1 column (90) and four cells' padding on both sides (32)
    const Case kCases[] = {
        {"the first size: full width", 840, 122, 190, 160, 1, 200},
        {"exactly the room for both", 712, 122, 190, 160, 1, 200},
        {"a little narrower: the actions keep their room", 700, 122, 190, 160, 1, 194},
        {"the smallest window: down to the buttons' need", 620, 122, 190, 160, 1, 160},
        {"buttons wider than the full width: the full width", 400, 122, 190, 250, 1, 200},
        {"scaled", 1680, 244, 380, 320, 2, 400},
        {"scaled and narrow", 1400, 244, 380, 320, 2, 388},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const float w = binding_column_width(c.table_width, c.fixed, c.action_need, c.binding_need, c.ui);
        EXPECT_FLOAT_EQ(w, c.expected);
        if (w > c.binding_need && w < kBindingColumnWidth * c.ui) {
            EXPECT_FLOAT_EQ(c.table_width - c.fixed - 2 * w, c.action_need);
        }
    }
}

}  // namespace
