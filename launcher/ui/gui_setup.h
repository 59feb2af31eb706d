// Dear ImGui's context, fonts and SDL2/OpenGL3 back ends: the only file that sets them up.
#pragma once

#include <filesystem>

struct Window;

// Creates the context with keyboard and gamepad navigation and no settings file, applies the launcher's
// style scaled by `scale`, loads the four fonts from `font_dir` (falling back to the built-in font) and
// starts the back ends for the window.
void init_gui(Window& window, const std::filesystem::path& font_dir, float scale);

// Loads the four fonts into the current context's atlas and makes them the theme's fonts. A missing or
// unreadable regular font gives the built-in font for all four; a missing bold font gives the regular one.
void load_fonts(const std::filesystem::path& font_dir, float scale);

// Starts a frame of the back ends and of Dear ImGui.
void begin_gui_frame();

// Renders the frame into the window's whole drawable and swaps.
void end_gui_frame(Window& window);

// Ends the back ends and the context.
void shutdown_gui();
