// The scale, the fonts and the style.
#include "launcher/ui/theme.h"

namespace {

// Keeps one interface scale and one font set for the whole process, read by drawing code through
// g_ui() and fonts(), and fills in an ImGui style. The scale starts at 1 and the font pointers at
// null, so both can be read before start-up sets them. Nothing here takes a lock. apply_style uses
// the scale it is given, not the stored one, so callers must pass the same value to both to keep
// widgets and layout in step.
float g_scale = 1.0f;
theme::Fonts g_fonts;

}  // namespace

float g_ui() {
    return g_scale;
}

void set_g_ui(float scale) {
    // NaN also fails the comparison and becomes 1.
    g_scale = scale > 0 ? scale : 1.0f;
}

namespace theme {

const Fonts& fonts() {
    return g_fonts;
}

void set_fonts(const Fonts& fonts) {
    // Copies the pointers only; the fonts belong to ImGui's font atlas and must outlive their use
    // here.
    g_fonts = fonts;
}

// Expects a style that has not been scaled: sizes not set here would be multiplied again by a
// second call.
void apply_style(ImGuiStyle& style, float scale) {
    style.WindowRounding = 0;
    style.ChildRounding = 8;
    style.PopupRounding = 6;
    style.FramePadding = ImVec2(14, 8);
    style.FrameRounding = 6;
    style.ItemSpacing = ImVec2(10, 10);
    style.ScrollbarSize = 12;
    style.GrabMinSize = 14;
    style.GrabRounding = 4;

    struct ColorRow {
        ImGuiCol id;
        ImVec4 value;
    };
    const ColorRow kColors[] = {
        {ImGuiCol_WindowBg, {0.04f, 0.05f, 0.05f, 1.0f}},
        {ImGuiCol_PopupBg, {0.06f, 0.08f, 0.08f, 0.98f}},
        {ImGuiCol_FrameBg, {0.11f, 0.14f, 0.14f, 1.0f}},
        {ImGuiCol_FrameBgHovered, {0.16f, 0.22f, 0.20f, 1.0f}},
        {ImGuiCol_FrameBgActive, {0.20f, 0.30f, 0.26f, 1.0f}},
        {ImGuiCol_CheckMark, {0.45f, 0.90f, 0.55f, 1.0f}},
        {ImGuiCol_SliderGrab, {0.35f, 0.75f, 0.45f, 1.0f}},
        {ImGuiCol_SliderGrabActive, {0.45f, 0.90f, 0.55f, 1.0f}},
        {ImGuiCol_Button, {0.14f, 0.18f, 0.17f, 1.0f}},
        {ImGuiCol_ButtonHovered, {0.22f, 0.34f, 0.28f, 1.0f}},
        {ImGuiCol_ButtonActive, {0.28f, 0.48f, 0.36f, 1.0f}},
        {ImGuiCol_Header, {0.16f, 0.24f, 0.20f, 1.0f}},
        {ImGuiCol_HeaderHovered, {0.20f, 0.32f, 0.26f, 1.0f}},
        {ImGuiCol_HeaderActive, {0.24f, 0.40f, 0.30f, 1.0f}},
        {ImGuiCol_NavHighlight, {0.45f, 0.90f, 0.55f, 1.0f}},  // the keyboard and pad cursor
    };
    // Colours without a row keep the value the style came with.
    for (const ColorRow& row : kColors) style.Colors[row.id] = row.value;
    // Must come after the sizes above, which are design pixels: at scale 1.5 the 14 x 8 frame
    // padding becomes 21 x 12.
    style.ScaleAllSizes(scale);
}

}  // namespace theme
