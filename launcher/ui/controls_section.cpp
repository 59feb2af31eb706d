// The controls section.
//   table     one row per pad button: action, PS1 label, key and pad buttons that start a capture
//   body      help lines, the picture, the restore button
//   section   the share toggle, then the body, which records its saves as actions
//   actions   the bindings write, and the capture's
#include "launcher/ui/controls_section.h"

#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/key_maps.h"
#include "launcher/ui/capture.h"
#include "launcher/ui/controls_map.h"
#include "launcher/ui/model/bindings.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

bool row_exists(const ControlSettings& controls, int row) {
    return row >= 0 && row < kPadButtonCount && row < static_cast<int>(controls.keys.size()) &&
           row < static_cast<int>(controls.pad.size());
}

// ---------------------------------------------------------------- table

// One binding button; true when it was clicked. `conflict` colours it and explains why.
bool binding_button(const char* text, bool capturing, bool conflict, const theme::Palette& palette) {
    const float ui = g_ui();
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
    const bool clicked = ImGui::Button((std::string(text) + "###b").c_str(), ImVec2(200 * ui - 8 * ui, 0));
    ImGui::PopStyleColor(colours);
    if (conflict && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", T("Esta tecla también está asignada a otra acción."));
    return clicked;
}

// The table; returns the row whose button is under the mouse, or the picture's hovered row.
int draw_table(UiState& ui, int hovered, const theme::Palette& palette) {
    ControlSettings& controls = ui.page_settings.controls;
    const float ui_scale = g_ui();
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX;
    if (!ImGui::BeginTable("binds", 4, flags)) return hovered;
    ImGui::TableSetupColumn(T("Acción en el juego"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("PS1", ImGuiTableColumnFlags_WidthFixed, 90 * ui_scale);
    ImGui::TableSetupColumn(T("Teclado"), ImGuiTableColumnFlags_WidthFixed, 200 * ui_scale);
    ImGui::TableSetupColumn(T("Mando"), ImGuiTableColumnFlags_WidthFixed, 200 * ui_scale);
    ImGui::TableHeadersRow();

    const std::vector<bool> conflicts = key_conflicts(controls.keys);
    int table_hovered = -1;
    for (int r = 0; r < kPadButtonCount; ++r) {
        if (!row_exists(controls, r)) break;
        const PadButton& button = kPadButtons[r];
        ImGui::PushID(r);
        ImGui::TableNextRow();
        if (r == hovered)
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, theme::with_alpha(palette.accent, 45));

        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        // the stretching column is narrow in a small window
        const std::string action = fit_width(T(button.action), ImGui::GetContentRegionAvail().x);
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
        const std::string& key = controls.keys[r];
        const char* key_text = key_capture     ? T("Aprieta una tecla...")
                               : key == "None" ? T("Sin asignar")
                                               : key.c_str();
        if (binding_button(key_text, key_capture, !key_capture && key != "None" && conflicts[r], palette) &&
            ui.capture.mode == CaptureMode::kNone)
            ui.capture = {CaptureMode::kKeyboard, r};
        if (ImGui::IsItemHovered()) table_hovered = r;
        ImGui::PopID();

        ImGui::TableNextColumn();
        ImGui::PushID(2);
        const bool pad_capture = ui.capture.mode == CaptureMode::kPad && ui.capture.row == r;
        const std::string pad_text = pad_capture               ? T("Aprieta un botón...")
                                     : controls.pad[r].empty() ? T("Sin asignar")
                                                               : pad_source_label(controls.pad[r]);
        if (binding_button(pad_text.c_str(), pad_capture, false, palette) &&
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
    const ControlsMapHit hit =
        draw_controls_map(controls, ui.page_settings.mouse, palette, g_ui(), theme::fonts().panel,
                          ui.table_hover, ui.capture.mode == CaptureMode::kKeyboard ? ui.capture.row : -1);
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
    save_shared(ui, kShareControls, [&controls](const GameEntry& game, std::string& error) {
        return save_controls(game, controls, error);
    });
}

void apply_captured(UiState& ui, const CaptureEvent& event) {
    if (take_capture_event(ui, event)) save_controls_shared(ui);
}

const ActionKind kSaveControlsAction = {"save_controls",
                                        [](UiState& ui, App&, const Action&) { save_controls_shared(ui); }};
