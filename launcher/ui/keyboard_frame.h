// Dear ImGui's keyboard frame (its navigation cursor) as the screens steer it.
#pragma once

#include <imgui.h>

#include "launcher/ui/widgets.h"  // take_keyboard_frame, cancel_keyboard_step

struct ImGuiWindow;

// A drawn item that the keyboard frame can be put on later in the same frame.
struct FrameSpot {
    ImGuiID id = 0;
    ImGuiWindow* window = nullptr;
    ImVec2 min_rel;  // where it is, relative to its window
    ImVec2 max_rel;
};

// The item just drawn, as a spot.
FrameSpot last_item_spot();
// The id of the item just drawn (0 for text and other items the frame cannot be on).
ImGuiID last_item_id();
// The item the keyboard frame is on, shown or hidden; 0 none.
ImGuiID keyboard_frame_item();
// The frame is on an item and shown (a keyboard or pad step shows it, a mouse click hides it).
bool keyboard_frame_shown();
// Puts the frame on the spot, shown, instead of where this frame's arrow key would take it.
void put_keyboard_frame(const FrameSpot& spot);
