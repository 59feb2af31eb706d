// The game page's frame.
//   section table  the seven sections' screens
//   keyboard frame the page's own steps and the rows they lead back to
//   side panel     cover, title, section rows, hint, play button
//   content pane   the heading and the current section
//   open / leave   reading the game's files on opening, ending a capture on leaving
//   the page       section keys, the way back, the header's back button
#include "launcher/ui/game_page.h"

#include <array>
#include <string>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/ui/controls_section.h"
#include "launcher/ui/image.h"
#include "launcher/ui/keyboard_frame.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/model/text_fit.h"
#include "launcher/ui/page_sections.h"
#include "launcher/ui/play.h"
#include "launcher/ui/saves.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

// ---------------------------------------------------------------- section table

constexpr std::array<ScreenFn, kSectionNames.size()> kSections = {{
    draw_graphics_section,
    draw_screen_section,
    draw_audio_section,
    draw_controls_section,
    draw_mouse_section,
    draw_comfort_section,
    draw_saves_section,
}};

bool valid_game(const UiState& ui) {
    return ui.selected_game >= 0 && ui.selected_game < static_cast<int>(ui.collection.games.size());
}

// ---------------------------------------------------------------- keyboard frame

// The page's keys this frame, and the items they lead to.
struct PageKeys {
    PageArrows press;
    std::array<FrameSpot, kSectionCount> rows;  // the section rows, as this frame drew them
    bool pane_takes_frame = false;              // Right on a row: the pane's first control takes it
};

PageKeys page_keys(const Frame& frame) {
    PageKeys keys;
    if (!frame.nav_allowed) return keys;
    const ArrowKeys arrows = frame.input.arrows();
    keys.press = {arrows.left, arrows.right, arrows.up, frame.input.pressed(NavKey::kEnter)};
    return keys;
}

// The keys on a section row: Right leads into the pane, Enter chooses the row, Up stays on the first
// row.
void row_keys(UiState& ui, PageKeys& keys) {
    if (!keyboard_frame_shown()) return;
    const ImGuiID focus = keyboard_frame_item();
    for (int i = 0; i < kSectionCount; ++i) {
        if (keys.rows[static_cast<std::size_t>(i)].id != focus) continue;
        const PageSpot at = i == 0 ? PageSpot::kFirstSectionRow : PageSpot::kSectionRow;
        const PageStep step = page_frame_step(at, keys.press, false);
        if (step == PageStep::kChooseRow) {
            ui.page_section = i;
            ui.capture = {};
        }
        if (step == PageStep::kToPane || step == PageStep::kStay) cancel_keyboard_step();
        if (step == PageStep::kToPane) keys.pane_takes_frame = true;
    }
}

// Left from a pane control with nothing left of it in the pane goes back to the current section's row;
// Dear ImGui's step would land on whatever of the side panel is level with it.
void pane_keys(const UiState& ui, const PageKeys& keys) {
    if (!keyboard_frame_shown() || !keyboard_frame_in_current_window()) return;
    const bool item_to_left = keyboard_step_found_item();
    if (page_frame_step(PageSpot::kPane, keys.press, item_to_left) == PageStep::kToSectionRow)
        put_keyboard_frame(keys.rows[static_cast<std::size_t>(ui.page_section)]);
}

// ---------------------------------------------------------------- side panel

void draw_side_cover(const UiState& ui, float width) {
    const float height = width * 9.0f / 16.0f;
    const Texture cover = static_cast<std::size_t>(ui.selected_game) < ui.covers.size()
                              ? ui.covers[static_cast<std::size_t>(ui.selected_game)]
                              : Texture{};
    if (cover.id == 0) return;
    const ImVec2 p0 = ImGui::GetWindowPos();
    const ImVec2 p1(p0.x + width, p0.y + height);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // the panel's own clip rectangle stops short of its edges by half the padding; the cover fills them
    dl->PushClipRect(p0, p1, false);
    draw_cover(dl, cover, p0, p1, IM_COL32(255, 255, 255, 255));
    dl->PopClipRect();
    const ImU32 clear = theme::with_alpha(theme::kSidePanelBg, 0);
    const ImU32 solid = theme::with_alpha(theme::kSidePanelBg, 255);
    dl->AddRectFilledMultiColor(ImVec2(p0.x, p0.y + height * 0.3f), p1, clear, clear, solid, solid);
}

void draw_section_rows(UiState& ui, const theme::Palette& pal, float row_height, PageKeys& keys) {
    const float s = g_ui();
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    for (int i = 0; i < kSectionCount; ++i) {
        const bool current = ui.page_section == i;
        const std::string text = std::string("     ") + T(kSectionNames[static_cast<std::size_t>(i)]);
        ImGui::PushID(i);
        if (current) ImGui::PushStyleColor(ImGuiCol_Text, pal.accent);
        if (ImGui::Selectable(text.c_str(), current, 0, ImVec2(0, row_height))) {
            ui.page_section = i;
            ui.capture = {};
        }
        keys.rows[static_cast<std::size_t>(i)] = last_item_spot();
        // a page just opened starts the keys at its section's row, not where the library left them
        if (current && ui.content_section == -1) take_keyboard_frame();
        if (current) {
            ImGui::PopStyleColor();
            const ImVec2 r0 = ImGui::GetItemRectMin();
            const ImVec2 r1 = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r0.x, r0.y + 8 * s),
                                                      ImVec2(r0.x + 4 * s, r1.y - 8 * s), pal.accent);
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
}

void draw_side_panel(UiState& ui, Frame& frame, const theme::Palette& pal, PageKeys& keys) {
    const float s = g_ui();
    const GameEntry& game = ui.collection.games[static_cast<std::size_t>(ui.selected_game)];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::kSidePanelBg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18 * s, 18 * s));
    // the side panel and the content pane share the page's keyboard steps: the arrow keys cross between
    // them both ways
    const bool open =
        begin_flattened_child("side", ImVec2(230 * s, 0),
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                  ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (open) {
        const float width = ImGui::GetWindowWidth();
        const float cover_height = width * 9.0f / 16.0f;
        draw_side_cover(ui, width);

        ImGui::SetCursorPosY(cover_height - 44 * s);
        ImGui::PushFont(theme::fonts().panel);
        text_coloured(ImGui::ColorConvertU32ToFloat4(pal.accent),
                      fit_width(game.title, ImGui::GetContentRegionAvail().x).c_str());
        ImGui::PopFont();
        ImGui::TextDisabled("%d · %s", game.year, game.region.c_str());
        ImGui::Dummy(ImVec2(0, 6 * s));

        const SidePanelLayout layout = side_panel_layout(ImGui::GetWindowHeight(), ImGui::GetCursorPosY(),
                                                         kSectionCount, ImGui::GetStyle().ItemSpacing.y, s);
        ImGui::PushFont(theme::fonts().panel);
        draw_section_rows(ui, pal, layout.row_height, keys);
        ImGui::PopFont();

        if (ImGui::GetCursorPosY() <= layout.bottom_line) {
            ImGui::SetCursorPosY(layout.bottom_line);
            ImGui::TextDisabled("%s", T("LB / RB: cambiar sección"));
        }
        const bool playable = !game.exe.empty() && game.discs_ok();
        ImGui::BeginDisabled(!playable);
        ImGui::PushStyleColor(ImGuiCol_Button, pal.top);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::with_alpha(pal.accent, 140));
        if (ImGui::Button(T("JUGAR"), ImVec2(ImGui::GetContentRegionAvail().x, 44 * s)))
            frame.actions.emplace_back(kPlayAction, ui.selected_game);
        ImGui::PopStyleColor(2);
        ImGui::EndDisabled();
    }
    ImGui::EndChild();
}

// ---------------------------------------------------------------- content pane

void draw_content(UiState& ui, Frame& frame, const theme::Palette& pal, const PageKeys& keys) {
    const float s = g_ui();
    // another section, or the page opened again, starts at the top
    if (ui.content_section != ui.page_section) scroll_next_window_to_top();
    ui.content_section = ui.page_section;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::kPanelBg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(26 * s, 22 * s));
    const bool open = begin_flattened_child("content", ImVec2(0, 0), ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (open) {
        const auto section = static_cast<std::size_t>(ui.page_section);
        if (keys.pane_takes_frame) begin_first_item_scan();
        ImGui::PushID(ui.page_section);
        section_heading(theme::fonts().title, T(kSectionNames[section]), pal.accent);
        kSections[section](ui, frame);
        ImGui::PopID();
        // a pane with no control keeps the frame on its row; the first control is at the top
        if (keys.pane_takes_frame && take_first_item()) ImGui::SetScrollY(0.0f);
        pane_keys(ui, keys);
    }
    ImGui::EndChild();
}

}  // namespace

// ---------------------------------------------------------------- open / leave

void open_game_page(UiState& ui, int game, int section) {
    if (game < 0 || game >= static_cast<int>(ui.collection.games.size())) return;
    const GameEntry& entry = ui.collection.games[static_cast<std::size_t>(game)];
    ui.selected_game = game;
    ui.page_settings = load_game_settings(entry);
    ui.page_cards = read_memory_cards(entry);
    reload_quick_saves(ui, entry);
    ui.page_section = opening_section(section);
    ui.content_section = -1;
    ui.capture = {};
    ui.page_open = true;
}

void leave_game_page(UiState& ui) {
    ui.capture = {};
    ui.page_open = false;
    if (valid_game(ui))
        refresh_game(ui.collection, ui.collection.games[static_cast<std::size_t>(ui.selected_game)]);
}

const ActionKind kOpenGamePageAction = {"open_game_page", [](UiState& ui, App&, const Action& action) {
                                            open_game_page(ui, action.game, action.value);
                                        }};

const ActionKind kLeaveGamePageAction = {"leave_game_page",
                                         [](UiState& ui, App&, const Action&) { leave_game_page(ui); }};

// ---------------------------------------------------------------- the page

void draw_game_page(UiState& ui, Frame& frame) {
    if (!valid_game(ui)) return;
    if (ui.page_section < 0 || ui.page_section >= kSectionCount) ui.page_section = 0;
    if (frame.nav_allowed) {
        ui.page_section = step_section(ui.page_section, frame.input.pressed(GamepadButton::kLeftShoulder),
                                       frame.input.pressed(GamepadButton::kRightShoulder));
        if (frame.input.pressed(NavKey::kEscape) || frame.input.pressed(GamepadButton::kB))
            frame.actions.emplace_back(kLeaveGamePageAction, ui.selected_game);
    }
    const theme::Palette pal = theme::palette_for(ui.selected_game);
    PageKeys keys = page_keys(frame);
    draw_side_panel(ui, frame, pal, keys);
    row_keys(ui, keys);
    ImGui::SameLine(0, 18 * g_ui());
    draw_content(ui, frame, pal, keys);
}

void draw_page_back_button(UiState& ui, Frame& frame, float header_top_y) {
    const float s = g_ui();
    const float x = ImGui::GetWindowContentRegionMax().x - 200 * s;
    // vertically centred on the 64·ui header
    ImGui::SetCursorPos(ImVec2(x, header_top_y + (64 * s - 44 * s) / 2));
    if (ImGui::Button(T("<  Biblioteca"), ImVec2(200 * s, 44 * s)))
        frame.actions.emplace_back(kLeaveGamePageAction, ui.selected_game);
}
