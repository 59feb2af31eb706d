// The keyboard and mouse picture.
//   caps    the four key rows and the arrows, with their bound actions and tooltips
//   mouse   the body, its six zones and their text lines
#include "launcher/ui/controls_map.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_maps.h"
#include "launcher/ui/model/bindings.h"
#include "launcher/ui/model/controls_layout.h"
#include "launcher/ui/model/text_fit.h"
#include "launcher/ui/theme.h"

namespace {

// Draws the keyboard and mouse picture straight into the window's draw list and reports which
// action row the mouse touches. draw_controls_map takes the boxes from controls_map_layout, fills
// one MapContext for the frame and passes it to draw_key for the key rows and arrows, then to
// draw_mouse. Both turn layout boxes into screen coordinates by adding the context's origin, and
// leave what they find in its hit, which is returned at the end. The bindings are only read here;
// acting on the hit is the caller's part.
struct MapContext {
    const ControlSettings& controls;
    const theme::Palette& palette;
    float ui;
    ImFont* font;
    int highlight_row;
    int capture_row;
    ImVec2 origin;
    ImDrawList* dl;
    float fs;
    // Asked once per frame. IsMouseHoveringRect looks only at the rectangle, so without this flag
    // the picture would also answer the mouse while another window lies over it.
    bool window_hovered;
    ControlsMapHit hit;
};

// Text widths in `font` drawn at `size` pixels.
MeasureText measure_with(ImFont* font, float size) {
    // Both ends of the text are passed because a string_view need not end in a zero. The closure
    // keeps the bare font pointer, so the font must outlive it.
    return [font, size](std::string_view text) {
        return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
    };
}

bool contains(const std::vector<int>& rows, int row) {
    return row >= 0 && std::find(rows.begin(), rows.end(), row) != rows.end();
}

// ---------------------------------------------------------------- caps

void draw_key(MapContext& m, const Box& box, const KeyCap& key) {
    const ImVec2 min(m.origin.x + box.x0, m.origin.y + box.y0);
    const ImVec2 max(m.origin.x + box.x1, m.origin.y + box.y1);
    const std::vector<int> rows = bound_rows(m.controls.keys, key.key_name);
    const bool bound = !rows.empty();
    const bool hovered = m.window_hovered && ImGui::IsMouseHoveringRect(min, max, true);
    const float rounding = 5 * m.ui;

    ImU32 fill = IM_COL32(16, 20, 20, 245);
    // The strongest state wins: a resting bound cap gets alpha 56, a hovered or highlighted one
    // 140, and the row being captured replaces either with the palette's top colour. When a key
    // serves several rows, hover and click both report the first in the list.
    if (bound) {
        fill = theme::with_alpha(m.palette.accent, hovered || contains(rows, m.highlight_row) ? 140 : 56);
        if (contains(rows, m.capture_row)) fill = m.palette.top;
        if (hovered) m.hit.hovered = rows.front();
    }
    m.dl->AddRectFilled(min, max, fill, rounding);
    if (!bound)
        m.dl->AddRect(min, max, theme::kEdge, rounding, 0, 1 * m.ui);
    else
        m.dl->AddRect(min, max, rows.size() > 1 ? ImGui::GetColorU32(theme::kWarn) : m.palette.accent,
                      rounding, 0, 1.5f * m.ui);

    const bool several = rows.size() > 1;
    const CapText text = key_cap_text(key, rows, box, ImGui::GetFont(), m.font, m.fs, m.ui);
    m.dl->AddText(ImGui::GetFont(), text.label_size, ImVec2(min.x + 5 * m.ui, min.y + 3 * m.ui),
                  ImGui::GetColorU32(bound ? theme::kTextTitle : theme::kTextMeta), text.label.c_str());
    const MeasureText measure = measure_with(m.font, text.action_size);
    // Cuts whatever action text still exceeds the cap; the push must stay paired with the pop
    // after the loop.
    m.dl->PushClipRect(min, max, true);
    float y = min.y + text.action_top;
    for (const std::string& line : text.action) {
        m.dl->AddText(m.font, text.action_size, ImVec2((min.x + max.x - measure(line)) / 2, y),
                      several ? ImGui::GetColorU32(theme::kWarn) : IM_COL32(255, 255, 255, 235),
                      line.c_str());
        y += text.action_size;
    }
    m.dl->PopClipRect();

    if (hovered) {
        ImGui::BeginTooltip();
        const char* label = T(key.label);
        if (bound) {
            for (int r : rows)
                ImGui::Text("%s  ->  %s  (%s)", label, T(kPadButtons[r].action), T(kPadButtons[r].label));
            ImGui::TextDisabled("%s", T("Clic para cambiar la tecla"));
        } else {
            // The translated text is itself the format string, so each translation must keep
            // exactly one %s.
            ImGui::TextDisabled(T("%s: libre"), label);
        }
        ImGui::EndTooltip();
        // A free key has no row to rebind, so clicking it leaves clicked at -1.
        if (bound && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) m.hit.clicked = rows.front();
    }
}

// ---------------------------------------------------------------- mouse

void draw_mouse(MapContext& m, const ControlsMapLayout& l, const MouseSettings& mouse) {
    const float ui = m.ui;
    const ImVec2 o = m.origin;
    const ImVec2 min(o.x + l.mouse.x0, o.y + l.mouse.y0);
    const ImVec2 max(o.x + l.mouse.x1, o.y + l.mouse.y1);
    const ImU32 outline = IM_COL32(90, 100, 100, 255);
    m.dl->AddRectFilled(min, max, IM_COL32(16, 20, 20, 245), 0.48f * kMouseWidth * ui);
    m.dl->AddRect(min, max, outline, 0.48f * kMouseWidth * ui, 0, 1.5f * ui);
    const float cx = o.x + l.mouse_cx;
    const float split = o.y + l.mouse_split;
    m.dl->AddLine(ImVec2(cx, min.y + 3 * ui), ImVec2(cx, split), outline, 1 * ui);
    m.dl->AddLine(ImVec2(min.x + 6 * ui, split), ImVec2(max.x - 6 * ui, split), outline, 1 * ui);

    const auto zones = mouse_zone_rows(mouse);
    for (int k = 0; k < kMouseZoneCount; ++k) {
        const MouseZoneRow& zone = zones[k];
        const ImVec2 z0(o.x + l.zones[k].x0, o.y + l.zones[k].y0);
        const ImVec2 z1(o.x + l.zones[k].x1, o.y + l.zones[k].y1);
        const bool over = m.window_hovered && ImGui::IsMouseHoveringRect(z0, z1);
        if (over) m.hit.hovered = zone.row;
        // zone.row and highlight_row can both be -1; without the first test, a zone with no row
        // would light up whenever nothing is highlighted.
        const bool active = (zone.row >= 0 && zone.row == m.highlight_row) || over;
        m.dl->AddRectFilled(z0, z1, theme::with_alpha(m.palette.accent, active ? 191 : 89), 4 * ui);

        const float tx = o.x + l.zone_text[k].x;
        const float ty = o.y + l.zone_text[k].y;
        // The leader line meets the label's upper line, and the action is printed 0.8 of the font
        // size below the top: with fs 20, the leader is at ty + 11 and the action at ty + 16.
        const float line_y = ty + 0.55f * m.fs;
        m.dl->AddLine(ImVec2(max.x + 4 * ui, line_y), ImVec2(tx - 6 * ui, line_y),
                      theme::with_alpha(m.palette.accent, active ? 229 : 114), 1 * ui);
        m.dl->AddCircleFilled(ImVec2(max.x + 4 * ui, line_y), 2.5f * ui,
                              theme::with_alpha(m.palette.accent, 204));
        m.dl->AddText(ImGui::GetFont(), 0.8f * m.fs, ImVec2(tx, ty), ImGui::GetColorU32(theme::kTextMeta),
                      T(zone.label));
        m.dl->AddText(m.font, 0.9f * m.fs, ImVec2(tx, ty + 0.8f * m.fs),
                      active ? m.palette.accent : ImGui::GetColorU32(theme::kTextTitle), T(zone.action));
    }
}

}  // namespace

CapText key_cap_text(const KeyCap& key, const std::vector<int>& rows, const Box& box, ImFont* label_font,
                     ImFont* action_font, float font_size, float ui) {
    // a narrow window makes narrow keys: their texts shrink, and the tooltip tells them whole
    const char* action = rows.empty() ? ""
                         : rows.size() > 1
                             ? T("2 usos")
                             : T(kPadButtons[static_cast<std::size_t>(rows.front())].short_action);
    // The measuring sizes use the same scales as the full-size texts; draw_key must then print at
    // the label_size and action_size returned, which may be smaller.
    return fit_cap_text(T(key.label), action, {box.x1 - box.x0, box.y1 - box.y0, font_size, ui},
                        measure_with(label_font, kCapLabelScale * font_size),
                        measure_with(action_font, kCapActionScale * font_size));
}

ControlsMapHit draw_controls_map(const ControlSettings& controls, const MouseSettings& mouse,
                                 const theme::Palette& palette, float ui, ImFont* font, int highlight_row,
                                 int capture_row) {
    const ControlsMapLayout l = controls_map_layout(ImGui::GetContentRegionAvail().x, ui);
    // Filled by position, so the values must follow the order of the struct's fields; swapping the
    // two neighbouring int rows would still compile.
    MapContext m{controls,
                 palette,
                 ui,
                 font != nullptr ? font : ImGui::GetFont(),
                 highlight_row,
                 capture_row,
                 ImGui::GetCursorScreenPos(),
                 ImGui::GetWindowDrawList(),
                 ImGui::GetFontSize(),
                 ImGui::IsWindowHovered(),
                 {}};
    for (int i = 0; i < kKeyRowCount; ++i)
        for (std::size_t k = 0; k < kRows[i].size(); ++k) draw_key(m, l.keys[i][k], kRows[i][k]);
    for (std::size_t k = 0; k < kArrowKeys.size(); ++k) draw_key(m, l.arrows[k], kArrowKeys[k]);
    draw_mouse(m, l, mouse);
    // Draw list calls do not move the layout cursor. This empty item claims the picture's area, so
    // that the next widget lands below it.
    ImGui::Dummy(ImVec2(l.size.x, l.size.y));
    return m.hit;
}
