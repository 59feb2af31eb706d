// The launcher's window and its OpenGL context: the only file that sets up SDL.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/ui/model/picture.h"

struct SDL_Window;

struct Window {
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;
    bool vsync = false;  // the swap waits for the display, so it paces the loop
};

// Starts SDL for video and gamepads; on failure writes "SDL_Init: <error>" to standard error. Without a
// display (SDL fell back to a driver that shows nothing and SDL_VIDEODRIVER did not ask for it) it
// writes one line saying so (which display DISPLAY or WAYLAND_DISPLAY named and SDL's reason it did not
// open, when one is named), ends SDL and fails too.
bool init_sdl();

// Reads the interface scale from the primary display (dots per inch / 96, when that is 1..4).
float display_scale();

// Opens the scaled, resizable OpenGL 3.3 window with its minimum size and makes its context current;
// on failure writes "SDL_CreateWindow: <error>" (or the context's error) to standard error.
bool open_window(const std::string& title, float scale, Window& window);

// The launcher's folder: where the program file lives, "." when the system cannot say.
std::string base_path();

// Sets the window's icon from RGBA pixels.
void set_window_icon(Window& window, const Image& image);

uint32_t window_id(const Window& window);
bool window_minimized(const Window& window);
// The drawable size in pixels.
void window_pixel_size(const Window& window, int& width, int& height);
void swap_window(Window& window);
void hide_window(SDL_Window* window);
// Shows the window again and raises it above the others.
void show_window(SDL_Window* window);
// Puts UTF-8 text on the system clipboard; false when it could not.
bool set_clipboard_text(const std::string& text);

// Destroys the context and the window and ends SDL.
void close_window(Window& window);
