// The crash screen.
//   heading     the game's name and the reassuring paragraph
//   report      the labelled rows, in two columns when one would leave the crash text no room, and
//               the runtime's crash text
//   buttons     copy the report, open the build folder, back (also Escape / pad B); the arrow keys go
//               along their row
#include "launcher/ui/crash_screen.h"

#include <array>
#include <string>

#include <imgui.h>

#include "launcher/collection/i18n.h"
#include "launcher/ui/keyboard_frame.h"
#include "launcher/ui/model/crash_model.h"
#include "launcher/ui/panel.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"
#include "launcher/ui/window.h"

namespace {

// Bytes of crash text drawn in one piece at most.
constexpr std::size_t kPieceBytes = 2048;
// The buttons' height with the room above them, at scale 1.
constexpr float kButtonsRow = 44 + 20;

// The report summary recorded with the click (`text`) onto the clipboard; the notice shows even if the
// clipboard refused it.
const ActionKind kCopyCrashReportAction = {
    "copy_crash_report", [](UiState& ui, App&, const Action& action) {
        set_clipboard_text(action.text);
        ui.toast = {T("Reporte copiado: pégalo donde pidas ayuda"), kToastSeconds};
    }};

// The labelled rows; a value cut to its column shows whole in a tooltip.
void draw_rows(const std::vector<CrashRow>& rows, int columns) {
    const float s = g_ui();
    const float left = ImGui::GetCursorPosX();
    const float column = ImGui::GetContentRegionAvail().x / static_cast<float>(columns);
    const float value_width = column - 170 * s - ImGui::GetStyle().ItemSpacing.x;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float x = left + static_cast<float>(i % static_cast<std::size_t>(columns)) * column;
        if (x > left) ImGui::SameLine(x);
        text_coloured(theme::kTextMeta, rows[i].label.c_str());
        ImGui::SameLine(x + 170 * s);
        const std::string value = fit_width(rows[i].value, value_width);
        ImGui::TextUnformatted(value.c_str());
        if (value != rows[i].value && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", rows[i].value.c_str());
    }
}

void draw_report(const UiState& ui) {
    const float s = g_ui();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float pitch = ImGui::GetTextLineHeightWithSpacing();
    // below the rows: a spacing, the box's caption, the box, then the buttons' row
    const float room = ImGui::GetContentRegionAvail().y - style.ItemSpacing.y - pitch - kButtonsRow * s;
    const float three_lines = 2 * style.WindowPadding.y + 3 * pitch - style.ItemSpacing.y;
    const std::vector<CrashRow> rows = crash_rows(ui.crash_info);
    draw_rows(rows, crash_report_layout(static_cast<int>(rows.size()), room, pitch, three_lines).columns);
    ImGui::Spacing();
    text_coloured(theme::kTextMeta, T("Detalle del runtime (psx_crash.txt)"));
    if (ImGui::BeginChild("crash_text", ImVec2(0, -kButtonsRow * s), true)) {
        if (ui.crash_info.crash_text.empty()) {
            disabled_text_wrapped(T("El juego no dejó detalle: terminó con un código de error."));
        } else {
            ImGui::PushTextWrapPos(0.0f);
            for (const std::string_view piece : text_pieces(ui.crash_info.crash_text, kPieceBytes))
                ImGui::TextUnformatted(piece.data(), piece.data() + piece.size());
            ImGui::PopTextWrapPos();
        }
    }
    ImGui::EndChild();
}

// The keyboard frame stays on the buttons' row: the arrow keys go along it, and nothing else on the screen
// is theirs to reach.
void button_keys(const std::array<FrameSpot, kCrashButtons>& buttons, const ArrowKeys& keys) {
    const ImGuiID item = keyboard_frame_item();
    int at = -1;
    for (int k = 0; k < kCrashButtons; ++k)
        if (item != 0 && buttons[static_cast<std::size_t>(k)].id == item) at = k;
    const int to = crash_button_step(at, keyboard_frame_shown(), keys);
    if (to >= 0) put_keyboard_frame(buttons[static_cast<std::size_t>(to)]);
}

// Copy the report, open the build folder, back (also Escape / pad B).
void draw_buttons(UiState& ui, Frame& frame, int index) {
    const float s = g_ui();
    std::array<FrameSpot, kCrashButtons> buttons;
    if (ImGui::Button(T("Copiar reporte"), ImVec2(220 * s, 44 * s)))
        frame.actions.emplace_back(kCopyCrashReportAction, index, 0, ui.crash_info.summary());
    buttons[0] = last_item_spot();
    ImGui::SameLine();
    if (ImGui::Button(T("Abrir carpeta"), ImVec2(200 * s, 44 * s)))
        frame.actions.emplace_back(kShellOpenAction, index, 0, ui.crash_info.folder);
    buttons[1] = last_item_spot();
    ImGui::SameLine();
    const bool back = ImGui::Button(T("Volver a la biblioteca"), ImVec2(260 * s, 44 * s));
    buttons[2] = last_item_spot();
    button_keys(buttons, frame.nav_allowed ? frame.input.arrows() : ArrowKeys{});
    const bool key =
        frame.nav_allowed && (frame.input.pressed(NavKey::kEscape) || frame.input.pressed(GamepadButton::kB));
    if (back || key) {
        ui.crash_index = -1;
        ui.play_message.clear();
    }
}

}  // namespace

void draw_crash_screen(UiState& ui, Frame& frame) {
    const int index = ui.crash_index;
    if (index < 0 || static_cast<std::size_t>(index) >= ui.collection.games.size()) {
        ui.crash_index = -1;  // a report of a game the collection no longer has cannot be shown
        return;
    }
    const std::string& title = ui.collection.games[static_cast<std::size_t>(index)].title;
    const theme::Palette pal = theme::palette_for(index);

    if (begin_screen_panel("crash")) {
        section_heading(theme::fonts().title, crash_heading(title).c_str(), pal.accent);
        disabled_text_wrapped(
            T("Tus partidas de la memory card están a salvo. Puedes volver a jugar; si el "
              "error se repite en el mismo lugar, copia el reporte y compártelo para que "
              "se pueda corregir."));
        ImGui::Spacing();
        draw_report(ui);
        draw_buttons(ui, frame, index);
    }
    ImGui::EndChild();
}
