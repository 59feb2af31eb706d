// The keyboard frame on Dear ImGui 1.86's internal state. What a port to a later version meets here:
// NavDisableHighlight becomes NavCursorVisible (inverted), the NavInit* request fields are folded
// together, and ImGuiWindowFlags_NavFlattened becomes the child flag ImGuiChildFlags_NavFlattened.
#include "launcher/ui/keyboard_frame.h"

#include <imgui_internal.h>

namespace {

ImGuiContext& gui() {
    return *ImGui::GetCurrentContext();
}

// Dear ImGui's request to frame a window's first item, started (`on`) or dropped, with no item noted.
void set_first_item_request(bool on) {
    ImGuiContext& g = gui();
    g.NavInitRequest = on;
    g.NavInitRequestFromMove = false;
    g.NavInitResultId = 0;
}

// The frame on the spot, with the place Dear ImGui's next step starts from. SetFocusID hides the frame
// as a click would, so whether it is shown is set after it.
void place_frame(const FrameSpot& spot, bool shown) {
    ImGui::SetFocusID(spot.id, spot.window);
    spot.window->NavRectRel[ImGuiNavLayer_Main] = ImRect(spot.min_rel, spot.max_rel);
    gui().NavDisableHighlight = !shown;
}

}  // namespace

FrameSpot last_item_spot() {
    const ImGuiContext& g = gui();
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
    const ImGuiContext& g = gui();
    return !g.NavDisableHighlight && g.NavId != 0;
}

bool keyboard_frame_in_current_window() {
    return gui().NavWindow == ImGui::GetCurrentWindow();
}

bool keyboard_frame_in_last_child() {
    const ImGuiContext& g = gui();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return g.NavId != 0 && !window->DC.ChildWindows.empty() && g.NavWindow == window->DC.ChildWindows.back();
}

bool keyboard_step_found_item() {
    return gui().NavMoveResultLocal.ID != 0;
}

void take_keyboard_frame(bool show) {
    place_frame(last_item_spot(), show || !gui().NavDisableHighlight);
}

void put_keyboard_frame(const FrameSpot& spot) {
    if (spot.id == 0 || spot.window == nullptr) return;
    cancel_keyboard_step();
    place_frame(spot, true);
}

void cancel_keyboard_move() {
    ImGui::NavMoveRequestCancel();
}

void cancel_keyboard_step() {
    cancel_keyboard_move();
    // with no item framed yet, Dear ImGui answers the key by framing the window's first item instead
    set_first_item_request(false);
}

void begin_first_item_scan() {
    set_first_item_request(true);
    gui().NavAnyRequest = true;
}

bool take_first_item() {
    const ImGuiContext& g = gui();
    const FrameSpot spot{g.NavInitResultId, ImGui::GetCurrentWindow(), g.NavInitResultRectRel.Min,
                         g.NavInitResultRectRel.Max};
    set_first_item_request(false);
    if (spot.id == 0) return false;
    put_keyboard_frame(spot);
    return true;
}

bool begin_flattened_child(const char* id, const ImVec2& size, ImGuiWindowFlags flags) {
    return ImGui::BeginChild(id, size, false, flags | ImGuiWindowFlags_NavFlattened);
}

void scroll_next_window_to_top() {
    ImGui::SetNextWindowScroll(ImVec2(0, 0));
}

// both calls are marked internal in 1.86's header
void release_gui_keys() {
    ImGuiIO& io = ImGui::GetIO();
    io.ClearInputKeys();
    io.ClearInputCharacters();
}
