// Dear ImGui 1.86 set-up. Its asserts are compiled in, so a font file is checked before the atlas opens
// it: a missing file would end the program instead of falling back.
#include "launcher/ui/gui_setup.h"

#include <fstream>

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "launcher/ui/image.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/window.h"

namespace {

// A font file the atlas can open: a regular file that can be read.
bool font_readable(const std::filesystem::path& path) {
    // The error_code overload reports a failed lookup as false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    char byte = 0;
    // Reading one byte tests more than opening does: an empty file is refused too.
    return static_cast<bool>(in.read(&byte, 1));
}

ImFont* add_font(const std::filesystem::path& path, float size) {
    if (!font_readable(path)) return nullptr;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size);
}

}  // namespace

// Needs a current context, and must run before the first begin_gui_frame, where the OpenGL back
// end uploads the atlas.
void load_fonts(const std::filesystem::path& font_dir, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    theme::Fonts fonts;
    const std::filesystem::path regular = font_dir / "LatoLatin-Regular.ttf";
    const std::filesystem::path bold = font_dir / "LatoLatin-Bold.ttf";
    if (font_readable(regular)) {
        fonts.body = add_font(regular, 17 * scale);
        // The body font has to be settled before the three checks below, since they fall back to
        // it. The built-in font comes at its own fixed size, not at 17 * scale.
        if (fonts.body == nullptr) fonts.body = io.Fonts->AddFontDefault();
        fonts.title = add_font(bold, 26 * scale);
        fonts.header = add_font(bold, 38 * scale);
        fonts.panel = add_font(bold, 19 * scale);
        if (fonts.title == nullptr) fonts.title = fonts.body;
        if (fonts.header == nullptr) fonts.header = fonts.body;
        if (fonts.panel == nullptr) fonts.panel = fonts.body;
    } else {
        fonts.body = io.Fonts->AddFontDefault();
        fonts.title = fonts.header = fonts.panel = fonts.body;
    }
    // Text drawn without a PushFont uses the body font; screens push the others through
    // theme::fonts().
    io.FontDefault = fonts.body;
    theme::set_fonts(fonts);
}

// The context comes first because the IO, the style and the atlas belong to it. The window's GL
// context must already exist, and "#version 330" needs it to be OpenGL 3.3 or later.
void init_gui(Window& window, const std::filesystem::path& font_dir, float scale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    theme::apply_style(ImGui::GetStyle(), scale);
    load_fonts(font_dir, scale);
    ImGui_ImplSDL2_InitForOpenGL(window.window, window.gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
}

// The back ends go first: SDL2's fills in the display size, the elapsed time and the mouse state
// that ImGui::NewFrame then reads.
void begin_gui_frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void end_gui_frame(Window& window) {
    ImGui::Render();
    int width = 0;
    int height = 0;
    // Asked for in pixels, which on a high-density display can exceed the window's size. The clear
    // must precede the draw data, or it would wipe the interface.
    window_pixel_size(window, width, height);
    clear_frame(width, height, theme::kClearColor);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    swap_window(window);
}

// The back ends keep their data in the context, so it is destroyed last; the GL context must still
// be alive for the first call.
void shutdown_gui() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}
