// The full-size panel that the install view and the crash screen draw in, and its explanatory text.
#pragma once

#include <string>

// Begins child window `id` over the rest of the root window, in the panel colour with a 30 x 26 padding;
// true when its contents are visible. Always close it with ImGui::EndChild.
bool begin_screen_panel(const char* id);

// Outside or translated text, wrapped at the panel's edge, in the disabled text colour.
void text_disabled_wrapped(const std::string& text);
