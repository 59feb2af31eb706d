// The launcher's look in one place: the interface scale, the named text colours, the surface colours,
// the four fonts and the Dear ImGui style.
#pragma once

#include <imgui.h>

#include "launcher/ui/model/palette.h"

// The interface scale: every design size in pixels is multiplied by it.
float g_ui();
// Sets the scale; a value of 0 or less becomes 1.
void set_g_ui(float scale);

namespace theme {

inline const ImVec4 kTextTitle{0.92f, 0.96f, 0.93f, 1.0f};
inline const ImVec4 kOk{0.45f, 0.90f, 0.50f, 1.0f};
inline const ImVec4 kWarn{0.95f, 0.55f, 0.35f, 1.0f};
inline const ImVec4 kBrand{0.45f, 0.90f, 0.55f, 1.0f};
inline const ImVec4 kTextMeta{0.75f, 0.80f, 0.78f, 1.0f};

// Surfaces: panels and cards, the game page's side panel, and the colour the frame is cleared to.
inline constexpr ImU32 kPanelBg = rgba(10, 13, 13, 236);
inline constexpr ImU32 kSidePanelBg = rgba(16, 20, 20, 245);
inline const ImVec4 kClearColor{0.04f, 0.05f, 0.05f, 1.0f};
// The thin neutral edge of cards and key caps, and the rule under a heading.
inline constexpr ImU32 kEdge = rgba(44, 50, 50, 255);

// The four fonts; each is the built-in font until start-up loads the real ones.
struct Fonts {
    ImFont* body = nullptr;    // ordinary text, the default font
    ImFont* title = nullptr;   // card titles and screen headings
    ImFont* header = nullptr;  // the series title in the header
    ImFont* panel = nullptr;   // the game page's side panel
};
const Fonts& fonts();
void set_fonts(const Fonts& fonts);

// Sets the launcher's sizes and colours over the dark style and scales the sizes by `scale`.
void apply_style(ImGuiStyle& style, float scale);

}  // namespace theme
