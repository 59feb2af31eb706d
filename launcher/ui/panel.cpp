// The screen panel.
#include "launcher/ui/panel.h"

#include <imgui.h>

#include "launcher/ui/theme.h"

// Keeps the colour and padding pushed only around BeginChild, which takes both in, so widgets
// drawn inside get the ordinary style. AlwaysUseWindowPadding is needed because a borderless child
// otherwise ignores the padding.
bool begin_screen_panel(const char* id) {
    const float s = g_ui();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(theme::kPanelBg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(30 * s, 26 * s));
    const bool open = ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return open;
}
