// The controls section's rules: pad labels, key clashes, the rows of a key cap, the mouse zones.
#include "launcher/ui/model/bindings.h"

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_maps.h"

namespace {

TEST(PadSourceLabel, KnownNamesGetTheirLabelOthersStayAsTheyAre) {
    struct Case {
        const char* name;
        const char* spanish;
        const char* english;
    };
    const Case kCases[] = {
        {"a", "A", "A"},
        {"back", "Back/View", "Back/View"},
        {"start", "Start/Menu", "Start/Menu"},
        {"leftshoulder", "LB", "LB"},
        {"righttrigger", "RT", "RT"},
        {"leftstick", "L3 (stick izq.)", "L3 (left stick)"},
        {"dpup", "Cruceta arriba", "D-pad up"},
        {"dpright", "Cruceta derecha", "D-pad right"},
        {"leftx-", "leftx-", "leftx-"},
        {"A", "A", "A"},  // exact comparison: an upper-case name is not the button, shown as it is
        {"Dpup", "Dpup", "Dpup"},
        {"misc1", "misc1", "misc1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        set_lang(Lang::Spanish);
        EXPECT_EQ(pad_source_label(c.name), c.spanish);
        set_lang(Lang::English);
        EXPECT_EQ(pad_source_label(c.name), c.english);
    }
    set_lang(Lang::Spanish);
}

TEST(KeyConflicts, OnlySameKeyTextsAmongTheSixteenRowsClash) {
    std::vector<std::string> keys = default_controls().keys;
    EXPECT_EQ(key_conflicts(keys), std::vector<bool>(16, false));  // the defaults never clash

    keys[10] = "F";  // l2 on square's key
    std::vector<bool> expected(16, false);
    expected[6] = expected[10] = true;
    EXPECT_EQ(key_conflicts(keys), expected);

    keys[10] = "f";  // another letter case is another text
    EXPECT_EQ(key_conflicts(keys), std::vector<bool>(16, false));

    keys[0] = keys[1] = "None";  // with l3 and r3, four unbound rows
    EXPECT_EQ(key_conflicts(keys), std::vector<bool>(16, false));

    keys.push_back("W");  // a seventeenth entry is not a row
    keys[0] = "W";
    EXPECT_FALSE(key_conflicts(keys)[0]);
}

TEST(BoundRows, KeyCapsFindTheirRowsIgnoringLetterCase) {
    std::vector<std::string> keys = default_controls().keys;
    keys[4] = "a";  // cross on A, as another program may write it
    struct Case {
        const char* name;
        const char* cap;
        std::vector<int> rows;
    };
    const Case kCases[] = {
        {"one row", "W", {0}},
        {"two rows, lower case stored", "A", {4, 10}},
        {"named key", "left shift", {9}},
        {"unbound cap", "Z", {}},
        {"None binds nothing", "None", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bound_rows(keys, c.cap), c.rows);
    }
    EXPECT_EQ(bound_rows({}, "W"), std::vector<int>{});
}

TEST(MouseZoneRows, ButtonsFollowTheirTargetsAndTheWheelIsTheWeaponRow) {
    MouseSettings mouse;
    mouse.buttons = {"l1", "none", "bogus", "square", "select"};
    const auto zones = mouse_zone_rows(mouse);
    struct Want {
        const char* label;
        int row;
        const char* action;
    };
    const Want kWant[] = {
        {"Clic izquierdo", 8, "Apuntar a mano (mantener)"},
        {"Clic derecho", -1, "Nada"},
        {"Clic rueda", -1, "Nada"},
        {"Girar rueda", 15, "Arma anterior / siguiente"},
        {"Lateral atrás", 6, "Disparar"},
        {"Lateral adelante", 15, "Cambiar arma"},
    };
    for (int k = 0; k < kMouseZoneCount; ++k) {
        SCOPED_TRACE(kWant[k].label);
        EXPECT_STREQ(zones[k].label, kWant[k].label);
        EXPECT_EQ(zones[k].row, kWant[k].row);
        EXPECT_STREQ(zones[k].action, kWant[k].action);
    }
    EXPECT_EQ(mouse_target_row("L1"), -1);  // exact values only
    EXPECT_EQ(mouse_target_row("start"), 14);
}

}  // namespace
