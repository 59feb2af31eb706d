// SDL2 and OpenGL set-up. SDL2 has no display content scale, so the scale comes from the display's
// dots per inch.
#include "launcher/ui/window.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "launcher/platform/environment.h"
#include "launcher/ui/model/window_model.h"

namespace {

// After SDL fell back to a driver that shows nothing: each display a variable names, opened again with
// its own driver, for SDL's reason (the fallback replaced it). True when one opens this time after all.
bool reopen_named_display(std::vector<UnopenedDisplay>& unopened) {
    SDL_VideoQuit();
    for (const WindowSystem& system : kWindowSystems) {
        const std::optional<std::string> display = platform::get_env(system.variable);
        if (!display || display->empty()) continue;
        if (SDL_VideoInit(system.driver) == 0) return true;
        unopened.push_back({system.variable, *display, SDL_GetError()});
    }
    return false;
}

}  // namespace

bool init_sdl() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    // without a window system SDL falls back to drawing into memory: a window nobody sees, never closed
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!lacks_display(driver != nullptr ? driver : "", platform::get_env("SDL_VIDEODRIVER"))) return true;
    std::vector<UnopenedDisplay> unopened;
    if (reopen_named_display(unopened)) return true;
    std::fprintf(stderr, "%s\n", no_display_message(unopened).c_str());
    SDL_Quit();
    return false;
}

float display_scale() {
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0) return 1.0f;
    const float scale = dpi / 96.0f;
    return std::isfinite(scale) && scale >= 1.0f && scale <= 4.0f ? scale : 1.0f;
}

bool open_window(const std::string& title, float scale, Window& window) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const auto flags =
        static_cast<Uint32>(SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    window.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(1180 * scale), static_cast<int>(700 * scale), flags);
    if (window.window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window.window, static_cast<int>(960 * scale), static_cast<int>(600 * scale));
    window.gl_context = SDL_GL_CreateContext(window.window);
    if (window.gl_context == nullptr) {
        std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        SDL_DestroyWindow(window.window);
        window.window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window.window, window.gl_context);
    window.vsync = SDL_GL_SetSwapInterval(1) == 0;
    return true;
}

std::string base_path() {
    char* path = SDL_GetBasePath();
    if (path == nullptr) return ".";
    std::string text = path;
    SDL_free(path);
    return text;
}

void set_window_icon(Window& window, const Image& image) {
    if (image.pixels.empty()) return;
    // SDL only reads the pixels, but its interface takes them as writable
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.pixels.data()), image.width,
                                           image.height, 32, image.width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window.window, surface);
    SDL_FreeSurface(surface);
}

uint32_t window_id(const Window& window) {
    return SDL_GetWindowID(window.window);
}

bool window_minimized(const Window& window) {
    return (SDL_GetWindowFlags(window.window) & SDL_WINDOW_MINIMIZED) != 0;
}

void window_pixel_size(const Window& window, int& width, int& height) {
    SDL_GL_GetDrawableSize(window.window, &width, &height);
}

void swap_window(Window& window) {
    SDL_GL_SwapWindow(window.window);
}

void hide_window(SDL_Window* window) {
    if (window != nullptr) SDL_HideWindow(window);
}

void show_window(SDL_Window* window) {
    if (window == nullptr) return;
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

bool set_clipboard_text(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

void close_window(Window& window) {
    if (window.gl_context != nullptr) SDL_GL_DeleteContext(window.gl_context);
    if (window.window != nullptr) SDL_DestroyWindow(window.window);
    window = {};
    SDL_Quit();
}
