// The game page's pure rules: section stepping, presets, combo index maps.
#include "launcher/ui/model/page_model.h"

#include <algorithm>

#include "launcher/settings/game_settings.h"
#include "launcher/settings/mouse_settings.h"

namespace {

// The section `step` (+1 or -1) away, wrapping.
int next_section(int section, int step) {
    // C++ keeps the dividend's sign in %, so one step back from section 0 gives -1 % 7 = -1;
    // adding 7 and reducing again turns that into 6, the last section. From 6, a step on gives 7 %
    // 7 = 0.
    return ((section + step) % kSectionCount + kSectionCount) % kSectionCount;
}

// The fields both presets set, in one place for applying and for recognising them.
struct PresetValues {
    // The two tables below fill these fields by position, and bool and int convert silently, so a
    // reordered field would compile with wrong values.
    int supersampling;
    bool antialiasing;
    bool texture_bilinear;
    int fmv_filter;
    bool geometry_correction;
    bool perspective_texturing;
    int crt_filter;
    bool scanlines;
    bool frame_interpolation;
};

constexpr PresetValues kFaithful = {1, false, false, 0, false, false, 1, true, false};
constexpr PresetValues kEnhanced = {4, true, true, 1, true, true, 0, false, false};

// Compares exactly the fields that set writes. A field added to only one of the two would break
// the round trip: compared but not written, a freshly applied preset could read as custom.
bool matches(const VideoSettings& v, const PresetValues& p) {
    return v.supersampling == p.supersampling && v.antialiasing == p.antialiasing &&
           v.texture_bilinear == p.texture_bilinear && v.fmv_filter == p.fmv_filter &&
           v.geometry_correction == p.geometry_correction &&
           v.perspective_texturing == p.perspective_texturing && v.crt_filter == p.crt_filter &&
           v.scanlines == p.scanlines && v.frame_interpolation == p.frame_interpolation;
}

void set(VideoSettings& v, const PresetValues& p) {
    v.supersampling = p.supersampling;
    v.antialiasing = p.antialiasing;
    v.texture_bilinear = p.texture_bilinear;
    v.fmv_filter = p.fmv_filter;
    v.geometry_correction = p.geometry_correction;
    v.perspective_texturing = p.perspective_texturing;
    v.crt_filter = p.crt_filter;
    v.scanlines = p.scanlines;
    v.frame_interpolation = p.frame_interpolation;
}

}  // namespace

int step_section(int section, bool lb, bool rb) {
    // Both keys in one frame cancel out even at the ends: from 0, LB gives 6 and RB brings it back
    // to 0.
    if (lb) section = next_section(section, -1);
    if (rb) section = next_section(section, +1);
    return section;
}

int opening_section(int section) {
    if (section >= 0 && section < kSectionCount) return section;
    return 0;
}

PageStep page_frame_step(PageSpot at, const PageArrows& keys, bool pane_item_to_left) {
    const bool left_only = keys.left && !keys.right;
    if (at == PageSpot::kSectionRow || at == PageSpot::kFirstSectionRow) {
        // The order settles keys pressed in the same frame: Right wins over Enter, and Enter over
        // Up. Left and Right together cancel out.
        if (keys.right && !keys.left) return PageStep::kToPane;
        if (keys.enter) return PageStep::kChooseRow;
        if (keys.up && at == PageSpot::kFirstSectionRow) return PageStep::kStay;
    }
    // With an item still to the left in the pane, Left falls through to kOwn and moves there
    // first.
    if (at == PageSpot::kPane && left_only && !pane_item_to_left) return PageStep::kToSectionRow;
    return PageStep::kOwn;
}

void apply_preset(VideoSettings& video, VideoPreset preset) {
    if (preset == VideoPreset::kFaithful) {
        set(video, kFaithful);
        // Kept out of PresetValues, so changing the strength later does not turn the active preset
        // into custom; the renderer below is treated the same way. kCustom matches neither branch
        // and writes nothing.
        video.scanline_strength = 0.5f;
    } else if (preset == VideoPreset::kEnhanced) {
        set(video, kEnhanced);
        video.renderer = 1;
    }
}

VideoPreset active_preset(const VideoSettings& video) {
    if (matches(video, kFaithful)) return VideoPreset::kFaithful;
    if (matches(video, kEnhanced)) return VideoPreset::kEnhanced;
    return VideoPreset::kCustom;
}

int supersampling_item(int supersampling) {
    // Out-of-range values do not survive the round trip: 9 shows as item 3, which maps back to 4.
    return std::clamp(supersampling, 1, 4) - 1;
}

int supersampling_from_item(int item) {
    return std::clamp(item, 0, 3) + 1;
}

int bool_item(bool value) {
    return value ? 1 : 0;
}

int mouse_target_item(std::string_view value) {
    const auto it = std::find(kMouseTargetKeys.begin(), kMouseTargetKeys.end(), value);
    // A result of 0 can mean a match on the first key or no match, so callers cannot tell them
    // apart.
    return it == kMouseTargetKeys.end() ? 0 : static_cast<int>(it - kMouseTargetKeys.begin());
}

bool has_aim_button(const MouseSettings& mouse) {
    return std::find(mouse.buttons.begin(), mouse.buttons.end(), "l1") != mouse.buttons.end();
}

void restore_mouse_defaults(MouseSettings& mouse) {
    mouse.chase_yaw_sensitivity = 0.75f;
    mouse.aim_yaw_sensitivity = 1.0f;
    mouse.aim_pitch_sensitivity = 1.0f;
    mouse.invert_y = false;
    // Puts "l1" back among the buttons, so has_aim_button holds afterwards.
    mouse.buttons = {"square", "l1", "select", "circle", "triangle"};
}
