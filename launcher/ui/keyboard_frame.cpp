// The keyboard frame on Dear ImGui 1.86's internal state.
#include "launcher/ui/keyboard_frame.h"

#include <imgui_internal.h>

FrameSpot last_item_spot() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect& rect = g.LastItemData.NavRect;
    return {g.LastItemData.ID, window, ImVec2(rect.Min.x - window->Pos.x, rect.Min.y - window->Pos.y),
            ImVec2(rect.Max.x - window->Pos.x, rect.Max.y - window->Pos.y)};
}

ImGuiID last_item_id() {
    return ImGui::GetItemID();
}

ImGuiID keyboard_frame_item() {
    return ImGui::GetFocusID();
}

bool keyboard_frame_shown() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return !g.NavDisableHighlight && g.NavId != 0;
}

void put_keyboard_frame(const FrameSpot& spot) {
    if (spot.id == 0 || spot.window == nullptr) return;
    cancel_keyboard_step();
    ImGui::SetFocusID(spot.id, spot.window);
    spot.window->NavRectRel[ImGuiNavLayer_Main] = ImRect(spot.min_rel, spot.max_rel);
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
}
