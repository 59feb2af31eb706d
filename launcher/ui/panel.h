// The full-size panel that the install view and the crash screen draw in.
#pragma once

// Begins child window `id` over the rest of the root window, in the panel colour with a 30 x 26 padding;
// true when its contents are visible. Always close it with ImGui::EndChild.
bool begin_screen_panel(const char* id);
