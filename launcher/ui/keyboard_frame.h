// Dear ImGui's keyboard frame (its navigation cursor) as the screens steer it, the child windows it
// crosses, and the keys Dear ImGui holds. The one launcher file that reaches into Dear ImGui's internal
// state: a port to another Dear ImGui version starts in its .cpp.
#pragma once

#include <imgui.h>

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
// The frame is on an item of the window being drawn.
bool keyboard_frame_in_current_window();
// The frame is on an item of the child window that the window being drawn ended last.
bool keyboard_frame_in_last_child();
// Dear ImGui's step for this frame's arrow key found an item in the frame's own window, among the items
// drawn so far.
bool keyboard_step_found_item();

// Puts the frame on the item just drawn: shown when `show`, else shown or hidden as it was.
void take_keyboard_frame(bool show = false);
// Puts the frame on the spot, shown, instead of where this frame's arrow key would take it.
void put_keyboard_frame(const FrameSpot& spot);
// Cancels the step the frame would take for this frame's arrow key.
void cancel_keyboard_move();
// The same, and the first step of a frame not placed yet, which frames the window's first item instead.
void cancel_keyboard_step();

// Between these two calls the first item drawn is noted instead of framed (Dear ImGui's way of framing a
// window's first item); the second puts the frame on it, and is false when none was drawn.
void begin_first_item_scan();
bool take_first_item();

// BeginChild for a child window whose items share the keyboard steps of its parent and siblings: the
// arrow keys cross its edges both ways, where a plain child window keeps the frame inside it. Closed by
// ImGui::EndChild as any child window.
bool begin_flattened_child(const char* id, const ImVec2& size, ImGuiWindowFlags flags);
// The next window opens scrolled to its top, in this frame already.
void scroll_next_window_to_top();

// Dear ImGui lets go of every key it holds and forgets the text typed but not yet taken.
void release_gui_keys();
