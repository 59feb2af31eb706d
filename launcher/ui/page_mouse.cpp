// The game page's "Mouse" section: the 1:1 mouse camera's sensitivities and the five mouse buttons.
// A shared save writes only the games that have the mouse camera themselves.
#include <array>
#include <string>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/mouse_settings.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/page_sections.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

// Writes the mouse settings now on the page. Besides the share flag and the per-game write,
// save_shared gets a test that reads a game's own stored settings and admits it only if its mouse
// camera is enabled. That keeps a shared save from putting mouse settings into a game without the
// camera.
const ActionKind kSaveMouseAction = {
    "save_mouse", [](UiState& ui, App&, const Action&) {
        save_shared(
            ui, kShareMouse,
            [&ui](const GameEntry& game, std::string& e) {
                return save_mouse(game, ui.page_settings.mouse, e);
            },
            // a game whose settings cannot be read reads as one without the camera and is skipped
            [](const GameEntry& game) { return load_game_settings(game).mouse.enabled; });
    }};

namespace {

// Item texts in kMouseTargetKeys order.
constexpr std::array<const char*, kMouseTargetKeys.size()> kTargetTexts = {
    "Nada",           "Cuadrado (disparar)", "Equis",        "Círculo",
    "Triángulo",      "L1 (apuntar)",        "R1",           "L2 (paso izq.)",
    "R2 (paso der.)", "Select (inventario)", "Start (pausa)"};

// Row labels in kMouseButtonKeys order.
constexpr std::array<const char*, kMouseButtonKeys.size()> kButtonLabels = {
    "Clic izquierdo", "Clic derecho", "Clic central (rueda)", "Botón lateral atrás",
    "Botón lateral adelante"};

}  // namespace

void draw_mouse_section(UiState& ui, Frame& frame) {
    MouseSettings& mouse = ui.page_settings.mouse;
    // Leaves before the share toggle and any control, so a game without the camera can queue no
    // mouse save from here.
    if (!mouse.enabled) {
        ImGui::TextWrapped("%s", T("Este juego no tiene mouse 1:1 configurado."));
        return;
    }
    const float s = g_ui();
    draw_share_toggle(ui, frame, kShareMouse, kSaveMouseAction);
    disabled_text_wrapped(
        T("El mouse mueve la cámara y la mira directamente (1:1, sin pasar por el stick). El "
          "botón asignado a L1 mantiene el modo apuntar."));
    ImGui::Spacing();

    // All three sensitivities share the range 0.1 to 3.0, so a slider drag cannot reach zero and
    // leave the mouse without effect. Each control edits the page's settings in place and reports
    // whether it changed.
    bool changed = set_slider_float(T("Girar caminando"),
                                    T("Sensibilidad del giro del personaje fuera del modo apuntar."),
                                    &mouse.chase_yaw_sensitivity, 0.1f, 3.0f);
    changed |= set_slider_float(T("Apuntar (horizontal)"), nullptr, &mouse.aim_yaw_sensitivity, 0.1f, 3.0f);
    changed |= set_slider_float(T("Apuntar (vertical)"), nullptr, &mouse.aim_pitch_sensitivity, 0.1f, 3.0f);
    changed |= set_check(T("Invertir eje Y"), T("Al apuntar, mover el mouse hacia arriba mira hacia abajo."),
                         &mouse.invert_y);

    group_heading(T("Botones del mouse"));
    // Rebuilt on each draw so the items follow the current language. It takes its size from
    // kTargetTexts, and the order must stay that of kMouseTargetKeys, since the combo's index is
    // used for both.
    std::array<const char*, kTargetTexts.size()> items{};
    // "R1" is a fixed label; T passes it through unchanged
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = T(kTargetTexts[i]);
    // b picks the button and its label alike, so the labels need the buttons' order and at least
    // as many entries.
    for (std::size_t b = 0; b < mouse.buttons.size(); ++b) {
        // Settings hold a key name while the combo needs an index, so the value is converted here
        // and back below. Choosing "L1 (apuntar)" gives item 5, and kMouseTargetKeys[5] is stored.
        // Without a choice nothing is written back, so drawing alone does not alter the stored
        // name.
        int item = mouse_target_item(mouse.buttons[b]);
        if (set_combo(T(kButtonLabels[b]), nullptr, &item, items.data(), static_cast<int>(items.size()))) {
            mouse.buttons[b] = std::string(kMouseTargetKeys[static_cast<std::size_t>(item)]);
            changed = true;
        }
    }
    // Checked after the combos, so the warning follows a choice made in this same frame. It only
    // informs: the save still goes ahead.
    if (!has_aim_button(mouse)) {
        text_coloured(theme::kWarn, T("Ningún botón tiene L1: el mouse no podrá apuntar."));
    }
    ImGui::TextDisabled("%s", T("Los cambios de botones se aplican al abrir el juego."));

    // Kept before the cursor moves, so the button and the hint below it both start at the control
    // column, measured from the row's left edge.
    const float row_x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(row_x + kControlColumn * s);
    if (ImGui::Button(T("Valores por defecto"))) {
        // Changes the page's settings only; setting changed is what gets the defaults written. The
        // controls above were already drawn and show them from the next frame.
        restore_mouse_defaults(mouse);
        changed = true;
    }
    ImGui::SetCursorPosX(row_x + kControlColumn * s);
    ImGui::TextDisabled("%s", T("Ctrl+clic en una barra para escribir el valor exacto."));

    // Comes last because the combos and the defaults button also set changed; queued earlier,
    // their edits would not be saved.
    if (changed) frame.actions.emplace_back(kSaveMouseAction, ui.selected_game);
}
