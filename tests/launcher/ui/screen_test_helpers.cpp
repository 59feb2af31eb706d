// Where the bottom button row of a screen panel lies, and a click on it.
#include "tests/launcher/ui/screen_test_helpers.h"

#include <imgui.h>

#include "tests/launcher/ui/headless_gui_helpers.h"

// Needs a current ImGui context; display height 720, padding 8 and spacing 4 give 686, then 648.
float button_row_y() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float panel_bottom = ImGui::GetIO().DisplaySize.y - style.WindowPadding.y - 26;
    return panel_bottom - (44 + 20) + style.ItemSpacing.y + 22;
}

// With padding and spacing 8, button 1 of {100, 80} starts at 38 + 108 = 146; its middle is 186.
float button_x(int k, std::initializer_list<float> widths) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float x = style.WindowPadding.x + 30;
    int i = 0;
    for (float w : widths) {
        if (i++ == k) return x + w / 2;
        x += w + style.ItemSpacing.x;
    }
    // A k past the last width gives a left edge, not a middle.
    return x;
}

std::vector<Action> click(HeadlessGui& gui, UiState& ui, void (*screen)(UiState&, Frame&),
                          const Installer::State& install, float x, float y) {
    // ImGui buttons fire on release by default, so hover, press and release each get a frame;
    // actions from the first two are dropped.
    gui.mouse(x, y, false);
    gui.draw_screen(ui, screen, {}, install);
    gui.mouse(x, y, true);
    gui.draw_screen(ui, screen, {}, install);
    gui.mouse(x, y, false);
    return gui.draw_screen(ui, screen, {}, install);
}
