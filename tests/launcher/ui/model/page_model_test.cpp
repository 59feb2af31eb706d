// The game page's pure rules: LB/RB stepping, the opening section, presets and the active-preset rule,
// and the maps between stored values and combo items.
#include "launcher/ui/model/page_model.h"

#include <gtest/gtest.h>

#include "launcher/settings/game_settings.h"
#include "launcher/settings/mouse_settings.h"

namespace {

// Pressing both bumpers cancels out, even at the ends where either one alone would wrap. A single
// press moves one section within 0 to 6, so LB on 0 gives 6 and RB on 6 gives 0.
TEST(StepSection, WrapsOnPress) {
    struct Case {
        const char* name;
        int section;
        bool lb, rb;
        int expected;
    };
    const Case kCases[] = {
        {"LB on the first gives the last", 0, true, false, 6},
        {"RB on the last gives the first", 6, false, true, 0},
        {"LB and RB together stay", 0, true, true, 0},
        {"LB and RB together stay mid-way", 3, true, true, 3},
        {"nothing pressed", 4, false, false, 4},
        {"RB steps one on", 2, false, true, 3},
        {"LB steps one back", 4, true, false, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_section(c.section, c.lb, c.rb), c.expected);
    }
}

// Both nearest values outside the range 0 to 6 fall back to 0. The value is not clamped to the
// closest section, since 7 gives 0 and not 6.
TEST(OpeningSection, FallsBackToTheFirstOutsideTheSections) {
    EXPECT_EQ(opening_section(6), 6);
    EXPECT_EQ(opening_section(-1), 0);
    EXPECT_EQ(opening_section(7), 0);
}

// The step depends on where the focus is, which keys are down and whether a control lies to the
// left. kOwn is the answer wherever the page frame has no rule for that combination.
TEST(PageFrameStep, RowsLeadIntoThePaneAndThePaneBackToTheRow) {
    // The flags are positional: left, right, up, enter. All four are bool, so reordering the
    // fields of PageArrows would still compile but change what these constants mean.
    const PageArrows left{true, false, false, false};
    const PageArrows right{false, true, false, false};
    const PageArrows up{false, false, true, false};
    const PageArrows enter{false, false, false, true};
    // Opposite arrows cancel out, so a row does not lead into the pane and the pane does not lead
    // back to the row.
    const PageArrows left_right{true, true, false, false};
    struct Case {
        const char* name;
        PageSpot at;
        PageArrows keys;
        // Matters for Left in the pane: with a control beside, the step is kOwn; with nothing
        // there, it is kToSectionRow. Right on a row gives kToPane whichever value it has.
        bool item_to_left;
        PageStep expected;
    };
    // The two row spots differ for Up: the first row answers kStay, so the focus cannot leave the
    // side panel upwards, while another row answers kOwn. Right and Enter treat both alike.
    const Case kCases[] = {
        {"Right on a row", PageSpot::kSectionRow, right, false, PageStep::kToPane},
        {"Right on a row level with a control", PageSpot::kSectionRow, right, true, PageStep::kToPane},
        {"Right on the first row", PageSpot::kFirstSectionRow, right, false, PageStep::kToPane},
        {"Enter on a row", PageSpot::kSectionRow, enter, false, PageStep::kChooseRow},
        {"Enter on the first row", PageSpot::kFirstSectionRow, enter, false, PageStep::kChooseRow},
        {"Left on a row", PageSpot::kSectionRow, left, false, PageStep::kOwn},
        {"Left and Right together", PageSpot::kSectionRow, left_right, false, PageStep::kOwn},
        {"Up on the first row stays in the side panel", PageSpot::kFirstSectionRow, up, false,
         PageStep::kStay},
        {"Up on another row: the row above", PageSpot::kSectionRow, up, false, PageStep::kOwn},
        {"Up in the pane", PageSpot::kPane, up, false, PageStep::kOwn},
        {"Left in the pane, nothing left of it", PageSpot::kPane, left, false, PageStep::kToSectionRow},
        {"Left in the pane to the control beside", PageSpot::kPane, left, true, PageStep::kOwn},
        {"Left and Right together in the pane", PageSpot::kPane, left_right, false, PageStep::kOwn},
        {"Right in the pane", PageSpot::kPane, right, false, PageStep::kOwn},
        {"Enter in the pane", PageSpot::kPane, enter, false, PageStep::kOwn},
        {"Left elsewhere (the play button)", PageSpot::kElsewhere, left, false, PageStep::kOwn},
        {"Enter elsewhere", PageSpot::kElsewhere, enter, false, PageStep::kOwn},
        {"Up elsewhere", PageSpot::kElsewhere, up, false, PageStep::kOwn},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_frame_step(c.at, c.keys, c.item_to_left), c.expected);
    }
}

// Every field a preset may touch, to compare whole settings in one expression.
struct VideoValues {
    // The member order is a contract: values() and the expected lists below fill this struct by
    // position, and neighbouring members often share a type, so a swap would compile unnoticed.
    int renderer, supersampling;
    bool antialiasing, texture_bilinear;
    int fmv_filter;
    bool geometry_correction, perspective_texturing;
    int crt_filter;
    bool scanlines;
    // Compared exactly, which works because the strength is only copied or assigned from a literal
    // such as 0.5f, never calculated.
    float scanline_strength;
    bool frame_interpolation;
    int window_width, fullscreen;
    // The defaulted comparison takes in a new member by itself, but values() and both expected
    // lists must then be extended too, because a trailing member left out of the braces is
    // silently zero.
    bool operator==(const VideoValues&) const = default;
};

// Flattens the settings in the member order of VideoValues, so one failed comparison covers the
// whole preset.
VideoValues values(const VideoSettings& v) {
    return {v.renderer,   v.supersampling,       v.antialiasing,          v.texture_bilinear,
            v.fmv_filter, v.geometry_correction, v.perspective_texturing, v.crt_filter,
            v.scanlines,  v.scanline_strength,   v.frame_interpolation,   v.window_width,
            v.fullscreen};
}

// Neither preset: every field off its preset values, renderer Vulkan.
VideoSettings odd_settings() {
    VideoSettings v;
    // Differs from the 1 that Enhanced writes, and shows in the Faithful result that this preset
    // leaves the renderer alone.
    v.renderer = 2;
    // Lies between the presets' 1 and 4, so neither can pass without writing it. This value alone
    // also keeps the settings from matching either preset.
    v.supersampling = 3;
    // A bool cannot differ from two presets that disagree, so the flags are mixed: antialiasing
    // and geometry correction start at the Enhanced value, bilinear textures and perspective at
    // the Faithful one. Each preset therefore has flags to flip.
    v.antialiasing = true;
    v.texture_bilinear = false;
    v.fmv_filter = 3;
    v.geometry_correction = true;
    v.perspective_texturing = false;
    v.crt_filter = 2;
    v.scanlines = false;
    // Faithful replaces this with 0.5, while Enhanced turns the lines off and keeps 0.8 for when
    // they are turned on again.
    v.scanline_strength = 0.8f;
    // Both presets write false here, so true shows that each of them resets it.
    v.frame_interpolation = true;
    v.window_width = 2000;
    v.fullscreen = 2;
    return v;
}

// Each preset starts from its own fresh odd_settings(), so nothing written by the first can help
// the second pass.
TEST(Presets, WriteTheirValuesAndKeepTheRest) {
    VideoSettings faithful = odd_settings();
    apply_preset(faithful, VideoPreset::kFaithful);
    // renderer, window width and mode kept
    EXPECT_EQ(values(faithful),
              (VideoValues{2, 1, false, false, 0, false, false, 1, true, 0.5f, false, 2000, 2}));
    // Applying and recognising must agree: whatever apply_preset writes has to satisfy
    // active_preset, even with the renderer still at 2.
    EXPECT_EQ(active_preset(faithful), VideoPreset::kFaithful);

    VideoSettings enhanced = odd_settings();
    apply_preset(enhanced, VideoPreset::kEnhanced);
    // line strength, window width and mode kept
    EXPECT_EQ(values(enhanced),
              (VideoValues{1, 4, true, true, 1, true, true, 0, false, 0.8f, false, 2000, 2}));
    EXPECT_EQ(active_preset(enhanced), VideoPreset::kEnhanced);

    // Settings that match neither preset are reported as kCustom, not as the nearest one.
    EXPECT_EQ(active_preset(odd_settings()), VideoPreset::kCustom);
}

// The window width is ignored as well, since neither preset writes it. The other fields tried here
// are part of a preset, and changing one of them gives kCustom.
TEST(Presets, TheActiveOneIgnoresRendererAndLineStrengthOnly) {
    struct Case {
        const char* name;
        VideoPreset preset;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a capture would not convert.
        void (*change)(VideoSettings&);
        VideoPreset expected;
    };
    const Case kCases[] = {
        {"renderer", VideoPreset::kEnhanced, [](VideoSettings& v) { v.renderer = 0; },
         VideoPreset::kEnhanced},
        {"line strength", VideoPreset::kFaithful, [](VideoSettings& v) { v.scanline_strength = 0.1f; },
         VideoPreset::kFaithful},
        {"window", VideoPreset::kFaithful, [](VideoSettings& v) { v.window_width = 640; },
         VideoPreset::kFaithful},
        {"lines on after Mejorado", VideoPreset::kEnhanced, [](VideoSettings& v) { v.scanlines = true; },
         VideoPreset::kCustom},
        {"supersampling", VideoPreset::kFaithful, [](VideoSettings& v) { v.supersampling = 2; },
         VideoPreset::kCustom},
        {"interpolation", VideoPreset::kEnhanced, [](VideoSettings& v) { v.frame_interpolation = true; },
         VideoPreset::kCustom},
        {"fmv filter", VideoPreset::kFaithful, [](VideoSettings& v) { v.fmv_filter = 1; },
         VideoPreset::kCustom},
        {"crt filter", VideoPreset::kEnhanced, [](VideoSettings& v) { v.crt_filter = 3; },
         VideoPreset::kCustom},
        {"geometry", VideoPreset::kEnhanced, [](VideoSettings& v) { v.geometry_correction = false; },
         VideoPreset::kCustom},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The preset is applied first and then a single field is changed, so the result can be put
        // down to that field. For example, Enhanced leaves scanlines off, and turning them on
        // gives kCustom.
        VideoSettings v = odd_settings();
        apply_preset(v, c.preset);
        c.change(v);
        EXPECT_EQ(active_preset(v), c.expected);
    }
}

// The supersampling item is the stored factor clamped to 1 to 4, minus one: 8 becomes 4 and then
// item 3, while -3 becomes 1 and then item 0.
TEST(ComboItems, ShowStoredValuesAsThePageSays) {
    struct Case {
        int stored, item;
    };
    // supersampling is shown clamped: a hand-edited 8 shows "4x"
    for (const Case& c : {Case{1, 0}, Case{4, 3}, Case{8, 3}, Case{0, 0}, Case{-3, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(supersampling_item(c.stored), c.item);
    }
    // The way back is exact for the four items, but not for a clamped value: a stored 8 shows as
    // item 3, which maps back to 4.
    for (int item = 0; item < 4; ++item) EXPECT_EQ(supersampling_from_item(item), item + 1);
    EXPECT_EQ(bool_item(false), 0);
    EXPECT_EQ(bool_item(true), 1);
}

TEST(ComboItems, MouseTargetsByExactTextAndNothingForUnknownOnes) {
    // The item number is the key's position in kMouseTargetKeys, so reordering that array also
    // reorders the combo.
    for (std::size_t i = 0; i < kMouseTargetKeys.size(); ++i)
        EXPECT_EQ(mouse_target_item(kMouseTargetKeys[i]), static_cast<int>(i)) << kMouseTargetKeys[i];
    // Pins one key to a fixed position, which the loop above cannot do because it follows whatever
    // order the array has.
    EXPECT_EQ(mouse_target_item("l1"), 5);
    // Neither case nor spaces are forgiven. Unknown text gives 0, the same item as the first key,
    // so the result alone does not tell the two apart.
    for (const char* unknown : {"", "L1", "l1 ", "bogus", "mouse4"})
        EXPECT_EQ(mouse_target_item(unknown), 0) << unknown;
}

TEST(MouseButtons, WarnsWithoutL1AndRestoresDefaultsKeepingTheCamera) {
    MouseSettings mouse;
    // The values set from here on, apart from this switch, differ from the defaults checked below,
    // so each has to be restored.
    mouse.enabled = true;
    mouse.chase_yaw_sensitivity = 2.5f;
    mouse.aim_yaw_sensitivity = 0.2f;
    mouse.aim_pitch_sensitivity = 3.0f;
    mouse.invert_y = true;
    // The upper-case "L1" does not count as an aim button, because the match is exact. Putting
    // "l1" in the last slot is enough, so the slot does not matter.
    mouse.buttons = {"none", "r1", "L1", "l2", "x"};
    EXPECT_FALSE(has_aim_button(mouse));
    mouse.buttons[4] = "l1";
    EXPECT_TRUE(has_aim_button(mouse));

    restore_mouse_defaults(mouse);
    // Restoring resets sensitivities, inversion and buttons, but does not switch the mouse camera
    // off for a user who had it on.
    EXPECT_TRUE(mouse.enabled);
    EXPECT_FLOAT_EQ(mouse.chase_yaw_sensitivity, 0.75f);
    EXPECT_FLOAT_EQ(mouse.aim_yaw_sensitivity, 1.0f);
    EXPECT_FLOAT_EQ(mouse.aim_pitch_sensitivity, 1.0f);
    EXPECT_FALSE(mouse.invert_y);
    EXPECT_EQ(mouse.buttons, (std::array<std::string, 5>{"square", "l1", "select", "circle", "triangle"}));
    // The defaults carry "l1" in the second slot, so restoring them also clears the warning about
    // a missing aim button.
    EXPECT_TRUE(has_aim_button(mouse));
}

}  // namespace
