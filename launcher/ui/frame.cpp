// The frame around the screens.
//   backdrop   cross-fading covers or palette gradients, darkening, scan lines
//   root       the full-viewport window, nav_allowed, the header, the screen dispatch
//   toast      the fading notice in the bottom-right corner
#include "launcher/ui/frame.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "launcher/ui/crash_screen.h"
#include "launcher/ui/game_page.h"
#include "launcher/ui/image.h"
#include "launcher/ui/install_view.h"
#include "launcher/ui/library.h"
#include "launcher/ui/model/library_model.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

// ---------------------------------------------------------------- backdrop

void draw_backdrop(UiState& ui, float dt) {
    // The background draw list is painted behind every window, which is why the root window is
    // given a fully transparent background in draw_frame.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 p0 = viewport->Pos;
    const ImVec2 p1(p0.x + viewport->Size.x, p0.y + viewport->Size.y);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(p0, p1, IM_COL32(6, 8, 8, 255));

    // The share of the remaining distance that each fade covers this frame: at dt = 1/60 it is
    // 0.1, so a new cover goes 0, 0.1, 0.19. The cap at 1 makes a long frame land on the target
    // instead of overshooting it.
    const float step = std::min(6 * dt, 1.0f);
    for (std::size_t i = 0; i < ui.backdrop_alpha.size(); ++i) {
        float& alpha = ui.backdrop_alpha[i];
        const float target = static_cast<int>(i) == ui.selected_game ? 1.0f : 0.0f;
        alpha += (target - alpha) * step;
        // The skip comes after the step, so an entry too faint to draw still keeps fading.
        if (alpha < 0.01f) continue;
        const auto a = static_cast<int>(alpha * 255);
        // covers may be shorter than backdrop_alpha; an index past its end gets an empty texture,
        // whose id 0 selects the palette gradient.
        const Texture cover = i < ui.covers.size() ? ui.covers[i] : Texture{};
        if (cover.id != 0) {
            draw_cover(dl, cover, p0, p1, IM_COL32(255, 255, 255, a));
        } else {
            const theme::Palette pal = theme::palette_for(static_cast<int>(i));
            const ImU32 top = theme::with_alpha(pal.top, a);
            const ImU32 bottom = theme::with_alpha(pal.bottom, a);
            dl->AddRectFilledMultiColor(p0, p1, top, top, bottom, bottom);
        }
    }

    // Painted after the covers to darken them: at the top about 22% of the backdrop shows through
    // on the library and 12% with a page open, at the bottom about 3%.
    const ImU32 top = IM_COL32(4, 6, 6, ui.page_open ? 225 : 200);
    const ImU32 bottom = IM_COL32(2, 3, 3, 248);
    dl->AddRectFilledMultiColor(p0, p1, top, top, bottom, bottom);

    // The gap is the loop's only advance, so g_ui() must be above zero.
    const float gap = 3 * g_ui();
    for (float y = p0.y; y < p1.y; y += gap)
        dl->AddLine(ImVec2(p0.x, y), ImVec2(p1.x, y), IM_COL32(0, 0, 0, 40));
}

// ---------------------------------------------------------------- toast

void draw_toast(const UiState& ui) {
    if (ui.toast.seconds <= 0 || ui.toast.text.empty()) return;
    const float ui_scale = g_ui();
    // Opaque until the last half second, then a linear fade: 0.25 s left gives 0.5.
    const float a = std::min(2 * ui.toast.seconds, 1.0f);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 size = ImGui::CalcTextSize(ui.toast.text.c_str());
    const ImVec2 b(viewport->Pos.x + viewport->Size.x - 40 * ui_scale,
                   viewport->Pos.y + viewport->Size.y - 34 * ui_scale);
    // The box grows up and left from its fixed bottom-right corner b. The 32 and 20 are twice the
    // text's 16 and 10 inset below, so a 100 x 17 text at scale 1 gets a 132 x 37 box.
    const ImVec2 tl(b.x - size.x - 32 * ui_scale, b.y - size.y - 20 * ui_scale);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(tl, b, IM_COL32(14, 30, 20, static_cast<int>(a * 235)), 6 * ui_scale);
    dl->AddRect(tl, b, IM_COL32(90, 220, 120, static_cast<int>(a * 0.6f * 255)), 6 * ui_scale, 0, 1.0f);
    dl->AddText(ImVec2(tl.x + 16 * ui_scale, tl.y + 10 * ui_scale),
                IM_COL32(220, 240, 225, static_cast<int>(a * 255)), ui.toast.text.c_str());
}

// ---------------------------------------------------------------- root window and screens

void draw_screen(UiState& ui, Frame& frame) {
    // The order is the priority: a failed load hides everything, a crash report covers an open
    // install view, and that covers an open page. The page's own state stays set underneath and
    // shows again afterwards.
    if (!ui.collection_loaded) {
        text_coloured(theme::kWarn, ui.load_error.c_str());
    } else if (ui.crash_index >= 0) {
        draw_crash_screen(ui, frame);
    } else if (ui.install_view_open) {
        draw_install_view(ui, frame);
    } else if (ui.page_open) {
        draw_game_page(ui, frame);
    } else {
        draw_library(ui, frame);
        return;
    }
    ui.library_left = true;  // the library's next frame brings the keyboard frame back to the selected card
}

}  // namespace

void draw_frame(UiState& ui, Frame& frame) {
    // Counted down before drawing and clamped at zero, so the toast's last frame also ends
    // animations_running's first test.
    if (ui.toast.seconds > 0) ui.toast.seconds = std::max(0.0f, ui.toast.seconds - frame.delta_seconds);
    draw_backdrop(ui, frame.delta_seconds);

    const float ui_scale = g_ui();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::SetNextWindowBgAlpha(0.0f);
    // Begin reads the padding, so it is popped right after; the child windows and popups inside
    // then keep the style's own padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28 * ui_scale, 22 * ui_scale));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##root", nullptr, flags);
    ImGui::PopStyleVar();

    // Decided once, before the header and the screen, so both obey the same answer; a popup opened
    // further down counts from the next frame.
    frame.nav_allowed = nav_allowed(ui.input_cooldown.frames, ui.capture.mode, ImGui::GetIO().WantTextInput,
                                    ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

    const ImVec2 origin = ImGui::GetCursorPos();
    draw_header(ui, frame);
    // Placed from the saved origin, so the screen starts 82 scaled units below it wherever the
    // header leaves the cursor.
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + 64 * ui_scale + 18 * ui_scale));
    draw_screen(ui, frame);

    draw_toast(ui);
    ImGui::End();
}

// Only reads the state that draw_frame steps. A selection changed after the last draw already
// counts as movement here, because the targets are worked out afresh.
bool animations_running(const UiState& ui) {
    if (ui.toast.seconds > 0) return true;
    for (std::size_t i = 0; i < ui.backdrop_alpha.size(); ++i) {
        // Must match draw_backdrop's target. Each step covers only part of the distance, so an
        // exact comparison could stay true long after the picture stops changing.
        const float target = static_cast<int>(i) == ui.selected_game ? 1.0f : 0.0f;
        // the fade is invisible once it is within half a colour step of its target
        if (std::fabs(ui.backdrop_alpha[i] - target) * 255 > 0.5f) return true;
    }
    return false;
}
