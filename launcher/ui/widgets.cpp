// Row widgets: label at the left, the control at a fixed column, an optional help line below it. Each
// control's id is pushed under its label so the short control ids ("##c", "##s") never collide.
#include "launcher/ui/widgets.h"

#include <string>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/ui/action.h"
#include "launcher/ui/model/save_shared.h"
#include "launcher/ui/model/text_fit.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"

namespace {

constexpr float kHelpExtra = 120.0f;

// Label, then the cursor at the control column of the same line with the control's width set.
void begin_row(const char* label) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(row_x + kControlColumn * g_ui());
    ImGui::SetNextItemWidth(kControlWidth * g_ui());
}

// The help line below the control, wrapped at the control's width plus a margin, or sooner at the
// edge of a narrow pane.
void help_line(const char* help, float row_x) {
    if (help == nullptr || help[0] == '\0') return;
    const float column = row_x + kControlColumn * g_ui();
    ImGui::SetCursorPosX(column);
    ImGui::PushTextWrapPos(
        help_wrap_x(column, (kControlWidth + kHelpExtra) * g_ui(), ImGui::GetContentRegionMax().x));
    disabled_text(help);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
}

}  // namespace

void row_label(const char* label) {
    begin_row(label);
}

bool set_check(const char* label, const char* help, bool* value) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::PushID(label);
    begin_row(label);
    // "###k" keeps the id when the text changes, so the keyboard frame stays on the box it toggled
    const std::string text = std::string(*value ? T("Activado##k") : T("Desactivado##k")) + "###k";
    const bool changed = ImGui::Checkbox(text.c_str(), value);
    help_line(help, row_x);
    ImGui::PopID();
    return changed;
}

bool set_combo(const char* label, const char* help, int* index, const char* const items[], int count) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::PushID(label);
    begin_row(label);
    const int before = *index;
    // an out-of-range value from a file shows as an empty combo and is never written back by itself
    ImGui::Combo("##c", index, items, count);
    const bool changed = *index != before;
    help_line(help, row_x);
    ImGui::PopID();
    return changed;
}

bool set_slider_int(const char* label, const char* help, int* value, int min, int max, const char* format) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::PushID(label);
    begin_row(label);
    ImGui::SliderInt("##s", value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    const bool changed = ImGui::IsItemDeactivatedAfterEdit();
    help_line(help, row_x);
    ImGui::PopID();
    return changed;
}

bool set_slider_float(const char* label, const char* help, float* value, float min, float max) {
    const float row_x = ImGui::GetCursorPosX();
    ImGui::PushID(label);
    begin_row(label);
    ImGui::SliderFloat("##s", value, min, max, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    const bool changed = ImGui::IsItemDeactivatedAfterEdit();
    help_line(help, row_x);
    ImGui::PopID();
    return changed;
}

void section_heading(ImFont* font, const char* text, ImU32 colour) {
    if (font != nullptr) ImGui::PushFont(font);
    text_coloured(ImGui::ColorConvertU32ToFloat4(colour),
                  fit_width(text, ImGui::GetContentRegionAvail().x).c_str());
    if (font != nullptr) ImGui::PopFont();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + width, p.y), theme::kEdge, 1.0f);
    ImGui::Dummy(ImVec2(0, 8.0f * g_ui()));
}

void group_heading(const char* text) {
    ImGui::Dummy(ImVec2(0, 4.0f * g_ui()));
    text_coloured(theme::kTextMeta, text);
    ImGui::Spacing();
}

void text_coloured(const ImVec4& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void disabled_text(const char* text) {
    text_coloured(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), text);
}

void disabled_text_wrapped(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

float text_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

std::string fit_width(std::string_view text, float max_width) {
    return ellipsize(text, max_width, text_width);
}

void show_save_result(UiState& ui, bool ok, const std::string& error) {
    ui.toast.text = ok ? T("Guardado · se aplica la próxima vez que abras el juego") : error;
    ui.toast.seconds = kToastSeconds;
}

void save_shared(UiState& ui, std::size_t flag,
                 const std::function<bool(const GameEntry&, std::string&)>& writer) {
    save_shared(ui, flag, writer, {});
}

void save_shared(UiState& ui, std::size_t flag,
                 const std::function<bool(const GameEntry&, std::string&)>& writer,
                 const std::function<bool(const GameEntry&)>& also) {
    const bool shared = flag < ui.collection.share.size() && ui.collection.share[flag];
    const SaveOutcome out = save_to_games(ui.collection, ui.selected_game, shared, writer, also);
    show_save_result(ui, out.ok, out.error);
}

void draw_share_toggle(UiState& ui, Frame& frame, std::size_t flag, const ActionKind& save,
                       const char* help) {
    if (flag >= ui.collection.share.size()) return;
    if (help == nullptr)
        help =
            T("Si está activado, lo que cambies aquí se guarda en los tres juegos. Desactívalo para que "
              "este juego tenga lo suyo.");
    bool shared = ui.collection.share[flag];
    if (set_check(T("Igual en los 3 juegos"), help, &shared)) {
        ui.collection.share[flag] = shared;
        // the flag reaches the state file first; a failed settings write does not undo it
        frame.actions.emplace_back(kSaveStateAction);
        if (shared) frame.actions.emplace_back(save, ui.selected_game);
    }
}
