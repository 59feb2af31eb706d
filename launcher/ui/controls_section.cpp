// The controls section.
//   table     one row per pad button: action, PS1 label, key and pad buttons that start a capture
//   body      help lines, the picture, the restore button
//   section   the share toggle, then the body, which records its saves as actions
//   actions   the bindings write, and the capture's
#include "launcher/ui/controls_section.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/key_maps.h"
#include "launcher/ui/capture.h"
#include "launcher/ui/controls_map.h"
#include "launcher/ui/model/bindings.h"
#include "launcher/ui/model/controls_table.h"
#include "launcher/ui/model/text_fit.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

// Shows and edits the pad button bindings held in ui.page_settings.controls, and writes them out.
// Hovering links the picture and the table through row numbers, and a click in either sets
// ui.capture, which marks the row waiting for input. A later event reaches apply_captured, which
// stores the new name through take_capture_event and saves at once; the restore button changes the
// lists directly and records a save action instead. Both ways end in save_controls_shared. Rows
// are indexed in parallel across kPadButtons, keys and pad, so row_exists must hold before a row
// is read.
bool row_exists(const ControlSettings& controls, int row) {
    return row >= 0 && row < kPadButtonCount && row < static_cast<int>(controls.keys.size()) &&
           row < static_cast<int>(controls.pad.size());
}

// ---------------------------------------------------------------- table

// One binding button `width` wide; true when it was clicked. `conflict` colours it and explains why.
bool binding_button(const char* text, float width, bool capturing, bool conflict,
                    const theme::Palette& palette) {
    // Counts the pushes, since PopStyleColor must remove exactly as many as were made: none, one
    // or two.
    int colours = 0;
    if (capturing) {
        ImGui::PushStyleColor(ImGuiCol_Button, palette.top);
        ++colours;
    }
    if (conflict) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::kWarn);
        ++colours;
    }
    // "###b" keeps the id stable while the text changes
    const bool clicked = ImGui::Button((std::string(text) + "###b").c_str(), ImVec2(width, 0));
    ImGui::PopStyleColor(colours);
    if (conflict && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", T("Esta tecla también está asignada a otra acción."));
    return clicked;
}

// What row r's keyboard and pad buttons read.
std::string key_text(const UiState& ui, int r) {
    // The caller must have checked the row. An unassigned key is stored as "None", while an
    // unassigned pad button is an empty string, so the two lists need different tests.
    const std::string& key = ui.page_settings.controls.keys[r];
    if (ui.capture.mode == CaptureMode::kKeyboard && ui.capture.row == r) return T("Aprieta una tecla...");
    return key == "None" ? T("Sin asignar") : key;
}

std::string pad_text(const UiState& ui, int r) {
    const std::string& pad = ui.page_settings.controls.pad[r];
    if (ui.capture.mode == CaptureMode::kPad && ui.capture.row == r) return T("Aprieta un botón...");
    return pad.empty() ? T("Sin asignar") : pad_source_label(pad);
}

// The binding columns' width: narrower in a small window, so that the actions beside them read whole.
float binding_width(const UiState& ui) {
    const float s = g_ui();
    const ImGuiStyle& style = ImGui::GetStyle();
    float action_need = text_width(T("Acción en el juego"));
    // the capture prompts too, so that a click does not move the columns
    float binding_need =
        std::max(text_width(T("Aprieta una tecla...")), text_width(T("Aprieta un botón...")));
    for (int r = 0; r < kPadButtonCount && row_exists(ui.page_settings.controls, r); ++r) {
        action_need = std::max(action_need, text_width(T(kPadButtons[r].action)));
        binding_need = std::max({binding_need, text_width(key_text(ui, r)), text_width(pad_text(ui, r))});
    }
    // Adds the button's padding on both sides and the 8 units that draw_table takes off the column
    // when it sizes the button.
    binding_need += 2 * style.FramePadding.x + 8 * s;
    // The PS1 column plus both sides' padding of four cells: at scale 1 with a cell padding of 4,
    // 90 + 32 = 122.
    const float fixed = 90 * s + 4 * 2 * style.CellPadding.x;
    return binding_column_width(ImGui::GetContentRegionAvail().x, fixed, action_need, binding_need, s);
}

// The header row, its action column's name wrapped to the column.
void table_header() {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int c = 0; c < 4; ++c) {
        // False means the column is not visible, so its header can be skipped.
        if (!ImGui::TableSetColumnIndex(c)) continue;
        ImGui::PushID(c);
        const char* name = ImGui::TableGetColumnName(c);
        ImGui::TableHeader(c == 0 ? wrap_words(name, ImGui::GetContentRegionAvail().x, text_width).c_str()
                                  : name);
        ImGui::PopID();
    }
}

// The table; returns the row whose button is under the mouse, or the picture's hovered row.
int draw_table(UiState& ui, int hovered, const theme::Palette& palette) {
    ControlSettings& controls = ui.page_settings.controls;
    const float ui_scale = g_ui();
    const float binding = binding_width(ui);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX;
    // EndTable may be called only after BeginTable returned true. Passing the picture's row back
    // keeps it highlighted when there is no table to ask.
    if (!ImGui::BeginTable("binds", 4, flags)) return hovered;
    ImGui::TableSetupColumn(T("Acción en el juego"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("PS1", ImGuiTableColumnFlags_WidthFixed, 90 * ui_scale);
    ImGui::TableSetupColumn(T("Teclado"), ImGuiTableColumnFlags_WidthFixed, binding);
    ImGui::TableSetupColumn(T("Mando"), ImGuiTableColumnFlags_WidthFixed, binding);
    table_header();

    const std::vector<bool> conflicts = key_conflicts(controls.keys);
    int table_hovered = -1;
    for (int r = 0; r < kPadButtonCount; ++r) {
        if (!row_exists(controls, r)) break;
        const PadButton& button = kPadButtons[r];
        // All binding buttons share the id "###b"; the row pushed here and the 1 or 2 pushed per
        // column are what tell them apart.
        ImGui::PushID(r);
        ImGui::TableNextRow();
        // RowBg1 is painted over the alternating RowBg0 colour, so the highlight tints the row
        // without replacing its stripe.
        if (r == hovered)
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, theme::with_alpha(palette.accent, 45));

        ImGui::TableNextColumn();
        // the stretching column is narrow in a small window; two lines are as high as the buttons
        const std::string action = wrap_words(T(button.action), ImGui::GetContentRegionAvail().x, text_width);
        if (action.find('\n') == std::string::npos) ImGui::AlignTextToFramePadding();
        if (button.short_action[0] != '\0')
            ImGui::TextUnformatted(action.c_str());
        else
            ImGui::TextDisabled("%s", action.c_str());

        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", T(button.label));

        ImGui::TableNextColumn();
        ImGui::PushID(1);
        const bool key_capture = ui.capture.mode == CaptureMode::kKeyboard && ui.capture.row == r;
        // Unassigned rows are left out, so several "None" keys do not warn about each other, and a
        // row showing the capture prompt has no key on display to warn about.
        const bool conflict = !key_capture && controls.keys[r] != "None" && conflicts[r];
        // The button call must come first in the condition: with the mode test in front,
        // short-circuiting would stop the button from being drawn during a capture.
        if (binding_button(key_text(ui, r).c_str(), binding - 8 * ui_scale, key_capture, conflict, palette) &&
            ui.capture.mode == CaptureMode::kNone)
            ui.capture = {CaptureMode::kKeyboard, r};
        if (ImGui::IsItemHovered()) table_hovered = r;
        ImGui::PopID();

        ImGui::TableNextColumn();
        ImGui::PushID(2);
        const bool pad_capture = ui.capture.mode == CaptureMode::kPad && ui.capture.row == r;
        if (binding_button(pad_text(ui, r).c_str(), binding - 8 * ui_scale, pad_capture, false, palette) &&
            ui.capture.mode == CaptureMode::kNone)
            ui.capture = {CaptureMode::kPad, r};
        if (ImGui::IsItemHovered()) table_hovered = r;
        ImGui::PopID();

        ImGui::PopID();
    }
    ImGui::EndTable();
    return table_hovered;
}

// ---------------------------------------------------------------- body

void draw_controls_body(UiState& ui, std::vector<Action>& actions) {
    const theme::Palette palette = theme::palette_for(ui.selected_game);
    disabled_text_wrapped(
        T("Así se juega con teclado y mouse. Clic en una tecla del esquema (o en la tabla) y aprieta "
          "la tecla nueva. Esc cancela; Retroceso la deja libre."));
    ImGui::Spacing();

    ControlSettings& controls = ui.page_settings.controls;
    // The picture is drawn before the table, so it lights the row hovered in the table one frame
    // earlier, while its own hovered row reaches the table in this same frame.
    const ControlsMapHit hit =
        draw_controls_map(controls, ui.page_settings.mouse, palette, g_ui(), theme::fonts().panel,
                          ui.table_hover, ui.capture.mode == CaptureMode::kKeyboard ? ui.capture.row : -1);
    // A running capture is not moved to another row by a click. Setting it before the table is
    // drawn lets the row show its prompt in the same frame.
    if (hit.clicked != -1 && ui.capture.mode == CaptureMode::kNone)
        ui.capture = {CaptureMode::kKeyboard, hit.clicked};

    ImGui::Spacing();
    disabled_text_wrapped(
        T("Los botones del mouse se asignan en la sección Mouse; la rueda cambia de arma."));
    ImGui::Spacing();

    ui.table_hover = draw_table(ui, hit.hovered, palette);

    ImGui::Spacing();
    if (ImGui::Button(T("Restaurar controles por defecto"))) {
        const ControlSettings defaults = default_controls();
        // Only the two binding lists are copied from the defaults. They change in memory now, and
        // the recorded action writes them after drawing.
        controls.keys = defaults.keys;
        controls.pad = defaults.pad;
        actions.emplace_back(kSaveControlsAction, ui.selected_game);
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", T("Teclado y mando vuelven a la configuración recomendada."));
}

}  // namespace

// ---------------------------------------------------------------- section

void draw_controls_section(UiState& ui, Frame& frame) {
    draw_share_toggle(ui, frame, kShareControls, kSaveControlsAction);
    draw_controls_body(ui, frame.actions);
}

// ---------------------------------------------------------------- actions

void save_controls_shared(UiState& ui) {
    const ControlSettings& controls = ui.page_settings.controls;
    // The same bindings are written for whichever game save_shared hands over; the reference is
    // valid because the lambda is used during this call.
    save_shared(ui, kShareControls, [&controls](const GameEntry& game, std::string& error) {
        return save_controls(game, controls, error);
    });
}

void apply_captured(UiState& ui, const CaptureEvent& event) {
    // Saves only when a row really changed: an event that leaves the capture waiting, one that
    // binds nothing, or a row outside the list writes no file.
    if (take_capture_event(ui, event)) save_controls_shared(ui);
}

// The action's arguments are ignored: what gets saved is the page's bindings at the moment the
// action is applied, not when it was recorded.
const ActionKind kSaveControlsAction = {"save_controls",
                                        [](UiState& ui, App&, const Action&) { save_controls_shared(ui); }};
