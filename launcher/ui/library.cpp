// The header and the library.
//   header        emblem, title and tagline; language combo, update checkbox, update banner
//   cards         navigation, one card per game: backdrop of the card, cover, texts, buttons
//   bottom bar    discs folder, close-on-play, hint or result line
//   hand-over     the discs folder chooser and what its pick leads to
//   actions       install, choose the discs folder
#include "launcher/ui/library.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/disc_folder_scan.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/collection/launcher_state.h"
#include "launcher/install/installer.h"
#include "launcher/install/update_check.h"
#include "launcher/platform/file_dialog.h"
#include "launcher/ui/app.h"
#include "launcher/ui/game_page.h"
#include "launcher/ui/image.h"
#include "launcher/ui/keyboard_frame.h"
#include "launcher/ui/model/library_model.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/play.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

// "[OK]" or "[!]", a blank, then the label and the text, cut to max_width.
void status_line(const StatusLine& line, float max_width) {
    const char* marker = line.ok ? "[OK]" : "[!]";
    text_coloured(line.ok ? theme::kOk : theme::kWarn, marker);
    ImGui::SameLine(0, 0);
    ImGui::TextUnformatted(fit_width(" " + line.label + line.text, max_width - text_width(marker)).c_str());
}

// A card's status lines and its play-time line, whole and in parts, for texts `width` wide.
struct CardTexts {
    std::vector<StatusLine> lines;
    PlayTimeParts parts;
    std::string whole;
    bool too_wide = false;  // the whole play-time line is wider than `width`
};

CardTexts card_texts(const GameEntry& game, float width) {
    CardTexts texts;
    texts.lines = {install_status(game)};
    const int m = static_cast<int>(game.disc_status.size());
    for (int k = 1; k <= m; ++k)
        texts.lines.push_back(disc_line(game.disc_status[static_cast<std::size_t>(k - 1)], k, m));
    texts.parts = play_time_parts(game.last_played, game.play_seconds);
    texts.whole = play_time_text(game.last_played, game.play_seconds);
    texts.too_wide = !texts.parts.played.empty() && text_width(texts.whole) > width;
    return texts;
}

// The status lines and the play-time line from `top` down to `bottom` (the buttons' top less a gap),
// each cut to `width`: the play-time line takes two lines when it is too wide and there is room, the
// spacing shrinks, and lines that would reach the buttons are left out.
void draw_card_status(const GameEntry& game, float x, float top, float width, float bottom) {
    const CardTexts texts = card_texts(game, width);
    const std::vector<StatusLine>& lines = texts.lines;
    const ImGuiStyle& style = ImGui::GetStyle();
    const CardTextFit fit =
        fit_card_text(static_cast<int>(lines.size()), texts.too_wide, bottom - top,
                      ImGui::GetTextLineHeight(), style.ItemSpacing.y, kCardMinSpacing * g_ui());
    std::vector<std::string> play_lines = {texts.whole};
    if (fit.split_play_time) play_lines = {texts.parts.last, texts.parts.played};

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, fit.spacing));
    ImGui::SetCursorPos(ImVec2(x, top));
    int drawn = 0;
    for (const StatusLine& line : lines) {
        if (drawn++ == fit.lines) break;
        ImGui::SetCursorPosX(x);
        status_line(line, width);
    }
    for (const std::string& text : play_lines) {
        if (drawn++ >= fit.lines) break;
        ImGui::SetCursorPosX(x);
        ImGui::TextDisabled("%s", fit_width(text, width).c_str());
    }
    ImGui::PopStyleVar();
}

void starts_install(UiState& ui, App& app, int game) {
    ui.selected_game = game;
    app.installer.start(ui.collection, game);
    leave_game_page(ui);  // a pick may arrive while the page is open: no capture may outlive it
    ui.install_view_open = true;
}

// ---------------------------------------------------------------- header

void draw_header_controls(UiState& ui, Frame& frame, ImVec2 origin) {
    const float s = g_ui();

    const float combo_x = ImGui::GetWindowWidth() - 28 * s - 230 * s;
    ImGui::SetCursorPos(ImVec2(combo_x, origin.y));
    ImGui::SetNextItemWidth(230 * s);
    const char* items[] = {T("Automático (Windows)"), "Español", "English"};
    const int shown = lang_item(ui.collection.lang);
    if (ImGui::BeginCombo("##lang", items[shown])) {
        for (int item = 0; item < 3; ++item) {
            if (ImGui::Selectable(items[item], item == shown)) {
                ui.collection.lang = lang_setting(item);
                set_lang(lang_from_setting(ui.collection.lang));
                frame.actions.emplace_back(kSaveStateAction);
            }
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Idioma"));

    ImGui::SetCursorPos(ImVec2(combo_x, origin.y + 44 * s * 0.9f + 4 * s));
    if (ImGui::Checkbox(T("Avisar de versiones nuevas"), &ui.collection.check_updates))
        frame.actions.emplace_back(kSaveStateAction);

    if (ui.has_update && ui.collection.check_updates) {
        const std::string text = std::string(T("Hay una versión nueva: ")) + ui.update.tag_name;
        const float text_w = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPos(ImVec2(combo_x - 24 * s - 130 * s - 10 * s - text_w - 40 * s, origin.y + 6 * s));
        ImGui::AlignTextToFramePadding();
        text_coloured(theme::kBrand, text.c_str());
        ImGui::SameLine();
        if (ImGui::Button(T("Descargar"), ImVec2(130 * s, 0)))
            frame.actions.emplace_back(kShellOpenAction, -1, 0, ui.update.html_url);
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) ui.has_update = false;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Cerrar"));
    }
}

// ---------------------------------------------------------------- cards

// The selected card's glow around its edge, on the background list so the card's own clip leaves it.
void draw_card_glow(ImVec2 p0, ImVec2 p1, ImU32 accent) {
    const float s = g_ui();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    for (int k = 1; k <= 4; ++k) {
        const float grow = 3 * static_cast<float>(k) * s;
        bg->AddRect(ImVec2(p0.x - grow, p0.y - grow), ImVec2(p1.x + grow, p1.y + grow),
                    theme::with_alpha(accent, 60 / k), 8 * s + grow, 0, 3 * s);
    }
}

// The card's panel, its cover (or the palette's gradient) darkening towards the texts, and its edge.
void draw_card_surface(const UiState& ui, int i, const CardGeometry& geo, const theme::Palette& pal,
                       bool selected, bool hovered) {
    const float s = g_ui();
    const ImVec2 p0 = ImGui::GetWindowPos();
    const ImVec2 p1(p0.x + geo.width, p0.y + geo.height);
    const float c = geo.cover_height;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    if (selected) draw_card_glow(p0, p1, pal.accent);
    dl->AddRectFilled(p0, p1, theme::kPanelBg, 8 * s);

    const ImVec2 cover_max(p1.x, p0.y + c);
    const Texture cover =
        static_cast<std::size_t>(i) < ui.covers.size() ? ui.covers[static_cast<std::size_t>(i)] : Texture{};
    if (cover.id != 0) {
        const int grey = cover_grey(selected, hovered);
        dl->PushClipRect(p0, cover_max, true);
        draw_cover(dl, cover, p0, cover_max, IM_COL32(grey, grey, grey, 255));
        dl->PopClipRect();
    } else {
        dl->AddRectFilledMultiColor(p0, cover_max, pal.top, pal.top, pal.bottom, pal.bottom);
    }
    // the cover fades into the card's panel colour
    const ImU32 clear = theme::with_alpha(theme::kPanelBg, 0);
    const ImU32 dark = theme::with_alpha(theme::kPanelBg, 245);
    dl->AddRectFilledMultiColor(ImVec2(p0.x, p0.y + c * 0.45f), cover_max, clear, clear, dark, dark);
    dl->AddLine(ImVec2(p0.x, p0.y + c), cover_max, theme::with_alpha(pal.accent, 142), 2 * s);

    if (selected)
        dl->AddRect(p0, p1, pal.accent, 8 * s, 0, 2.5f * s);
    else
        dl->AddRect(p0, p1, hovered ? IM_COL32(90, 100, 100, 255) : theme::kEdge, 8 * s, 0, 1.0f);
}

// Title and meta line over the cover's foot, then the status lines down to the buttons;
// every line cut to `width`.
void draw_card_texts(const GameEntry& game, ImU32 accent, const CardGeometry& geo, float width) {
    const float s = g_ui();
    ImGui::SetCursorPos(ImVec2(18 * s, geo.cover_height - 62 * s));
    ImGui::PushFont(theme::fonts().title);
    text_coloured(ImGui::ColorConvertU32ToFloat4(accent), fit_width(game.title, width).c_str());
    ImGui::PopFont();
    ImGui::SetCursorPosX(18 * s);
    text_coloured(theme::kTextMeta, fit_width(meta_line(game), width).c_str());
    draw_card_status(game, 18 * s, card_text_top(geo, s), width, card_text_bottom(geo, s));
}

// What the keyboard frame does on a card this frame: the item it takes (0 the main button, 1 Configurar,
// 2 Partidas, -1 none), whether it is shown there, and where the card's item ids are recorded.
struct CardFrame {
    int take = -1;
    bool show = false;
    std::array<unsigned, 3>* ids = nullptr;
};

// Records the id of the item just drawn as the card's item k and takes the frame there when asked.
void card_item(const CardFrame& nav, int k) {
    (*nav.ids)[static_cast<std::size_t>(k)] = last_item_id();
    if (nav.take == k) take_keyboard_frame(nav.show);
}

// Play (or install), then Configurar and Partidas; Enter or A and Y act on the card `selected` at the
// frame's start.
void draw_card_buttons(Frame& frame, int i, const GameEntry& game, const theme::Palette& pal, bool selected,
                       float width, float buttons_y, const CardFrame& nav) {
    const float s = g_ui();
    const bool installed = !game.exe.empty();
    const bool discs_ok = game.discs_ok();
    ImGui::SetCursorPos(ImVec2(18 * s, buttons_y));
    ImGui::BeginDisabled(!discs_ok);
    ImGui::PushStyleColor(ImGuiCol_Button, pal.top);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::with_alpha(pal.accent, 140));
    const bool clicked = ImGui::Button(installed ? T("JUGAR") : T("INSTALAR"), ImVec2(width, 44 * s));
    card_item(nav, 0);
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();
    const bool key = frame.nav_allowed && selected && discs_ok &&
                     (frame.input.pressed(NavKey::kEnter) || frame.input.pressed(GamepadButton::kA));
    if (clicked || key) frame.actions.emplace_back(installed ? kPlayAction : kInstallAction, i);
    const float half = (width - 10 * s) / 2;
    ImGui::SetCursorPosX(18 * s);
    ImGui::BeginDisabled(!installed);
    if (ImGui::Button(T("Configurar"), ImVec2(half, 44 * s)))
        frame.actions.emplace_back(kOpenGamePageAction, i, kGraphicsSection);
    card_item(nav, 1);
    ImGui::SameLine(0, 10 * s);
    if (ImGui::Button(T("Partidas"), ImVec2(half, 44 * s)))
        frame.actions.emplace_back(kOpenGamePageAction, i, kSavesSection);
    card_item(nav, 2);
    ImGui::EndDisabled();
    if (frame.nav_allowed && selected && installed && frame.input.pressed(GamepadButton::kY))
        frame.actions.emplace_back(kOpenGamePageAction, i, kGraphicsSection);
}

void draw_card(UiState& ui, Frame& frame, int i, const CardGeometry& geo, const CardFrame& nav) {
    const float s = g_ui();
    const GameEntry& game = ui.collection.games[static_cast<std::size_t>(i)];
    const theme::Palette pal = theme::palette_for(i);
    const bool selected = ui.selected_game == i;

    // flattened: the keyboard frame moves between the cards' buttons and the bottom bar
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
    if (begin_flattened_child("card", ImVec2(geo.width, geo.height), flags)) {
        const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
        draw_card_surface(ui, i, geo, pal, selected, hovered);
        if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ui.selected_game = i;

        const float width = geo.width - 2 * 18 * s;
        draw_card_texts(game, pal.accent, geo, width);
        draw_card_buttons(frame, i, game, pal, selected, width, geo.buttons_y, nav);
    }
    ImGui::EndChild();
}

// The cards' geometry, the cover shortened where the tallest text block needs it to be read whole.
CardGeometry card_geometry_with_text_room(const std::vector<GameEntry>& games, ImVec2 avail) {
    const float s = g_ui();
    const CardGeometry geo = card_geometry(avail.x, avail.y, static_cast<int>(games.size()), s);
    float need = 0;
    for (const GameEntry& game : games) {
        const CardTexts texts = card_texts(game, geo.width - 2 * 18 * s);
        need = std::max(need, card_text_need(static_cast<int>(texts.lines.size()), texts.too_wide,
                                             ImGui::GetTextLineHeight(), s));
    }
    return make_text_room(geo, need, s);
}

// For each card drawn, whether its Configurar/Partidas row can be used; empty when no card is drawn.
CardRows card_rows(const UiState& ui, const CardGeometry& geo) {
    CardRows rows;
    if (geo.width <= 0 || geo.height <= 0) return rows;
    for (const GameEntry& game : ui.collection.games) rows.push_back(!game.exe.empty());
    return rows;
}

// Where the keyboard frame goes this frame, and the selection after Left/Right: `to` kElsewhere leaves
// the frame to Dear ImGui's own step, which is cancelled otherwise; `show` shows the frame there, else it
// stays shown or hidden as it was.
struct LibraryKeyStep {
    LibraryMove move;
    bool show = false;
};

// The arrow keys' step; with no key, a library that comes back from another screen or a game run puts
// the frame on the selected card's main button.
LibraryKeyStep library_key_step(UiState& ui, const Frame& frame, const CardRows& rows) {
    LibraryKeyStep step{{ui.selected_game, {}}, false};
    if (frame.nav_allowed) {
        const ArrowKeys keys = frame.input.arrows();
        const bool shown = keyboard_frame_shown();
        const LibrarySpot at = library_spot(ui.library_items, keyboard_frame_item());
        step.move = library_side_step(at, shown, ui.selected_game, keys.left, keys.right, rows);
        if (step.move.to.kind == LibrarySpot::Kind::kElsewhere) {
            step.move.to = library_frame_step(at, shown, ui.selected_game, keys.up, keys.down, rows);
            step.show = true;
        }
    }
    if (step.move.to.kind != LibrarySpot::Kind::kElsewhere)
        cancel_keyboard_step();
    else if (ui.library_left && !rows.empty())
        step.move.to = {LibrarySpot::Kind::kCardMain, ui.selected_game};
    ui.library_left = false;
    return step;
}

// ---------------------------------------------------------------- bottom bar

void draw_bottom_bar(UiState& ui, Frame& frame, bool take_frame) {
    const float s = g_ui();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4 * s);
    const bool needs = needs_discs(ui.collection.games);
    if (needs) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.35f, 0.22f, 0.10f, 1.0f));
    if (ImGui::Button(T("Carpeta de mis discos..."))) frame.actions.emplace_back(kPickDiscsFolderAction);
    ui.library_items.bottom_bar[0] = last_item_id();
    if (take_frame) take_keyboard_frame(true);
    if (needs) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          T("Elige la carpeta donde tienes tus .cue/.bin: el launcher reconoce cada disco "
                            "por su serial."));
    ImGui::SameLine();
    if (ImGui::Checkbox(T("Cerrar el launcher al abrir un juego"), &ui.collection.close_on_play))
        frame.actions.emplace_back(kSaveStateAction);
    ui.library_items.bottom_bar[1] = last_item_id();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const float room = ImGui::GetContentRegionAvail().x;
    if (!ui.play_message.empty())
        text_coloured(theme::kTextMeta, fit_width(ui.play_message, room).c_str());
    else if (needs)
        text_coloured(theme::kWarn,
                      fit_width(T("Elige la carpeta donde tienes tus discos para empezar."), room).c_str());
    else
        ImGui::TextDisabled(
            "%s", fit_width(T("Flechas o clic: elegir · Enter / A: jugar · Y: configurar"), room).c_str());
}

}  // namespace

void draw_header(UiState& ui, Frame& frame) {
    const float s = g_ui();
    const ImVec2 origin = ImGui::GetCursorPos();
    float title_x = origin.x;
    if (ui.emblem_texture.id != 0) {
        ImGui::Image(texture_id(ui.emblem_texture), ImVec2(64 * s, 64 * s));
        title_x += 64 * s + 16 * s;
    }
    ImGui::SetCursorPos(ImVec2(title_x, origin.y - 2 * s));
    ImGui::PushFont(theme::fonts().header);
    text_coloured(theme::kTextTitle, "VEXMOOR");
    ImGui::PopFont();
    ImGui::SetCursorPosX(title_x);
    text_coloured(theme::kBrand, T("A S H C R O W N     ·     VM1 · VM2 · VM3 nativos para PC · mouse 1:1"));

    // the open game page puts its back button at the header's right end instead
    if (!ui.page_open && ui.collection_loaded) draw_header_controls(ui, frame, origin);
    if (ui.page_open && ui.collection_loaded) draw_page_back_button(ui, frame, origin.y);
}

bool take_release_check(UiState& ui) {
    if (ui.has_update || ui.page_open || !ui.collection_loaded || !poll_update(ui.update)) return false;
    ui.has_update = true;
    return true;
}

void draw_library(UiState& ui, Frame& frame) {
    const int n = static_cast<int>(ui.collection.games.size());
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const CardGeometry geo = card_geometry_with_text_room(ui.collection.games, avail);
    const CardRows rows = card_rows(ui, geo);
    // a mouse click moves Dear ImGui's focus too, but hides the frame: only a shown frame selects
    const bool frame_moved = keyboard_frame_shown() && keyboard_frame_item() != ui.library_frame_item;
    const LibraryKeyStep step = library_key_step(ui, frame, rows);
    const LibrarySpot& to = step.move.to;
    const bool placed = to.kind != LibrarySpot::Kind::kElsewhere;
    ui.selected_game = step.move.selected;
    int framed_card = -1;
    ui.library_items.cards.resize(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (i > 0) ImGui::SameLine(0, 18 * g_ui());
        CardFrame nav{-1, step.show, &ui.library_items.cards[static_cast<std::size_t>(i)]};
        if (to.card == i) nav.take = to.kind == LibrarySpot::Kind::kCardMain ? 0 : 1 + to.column;
        ImGui::PushID(i);
        draw_card(ui, frame, i, geo, nav);
        if (keyboard_frame_in_last_child()) framed_card = i;
        ImGui::PopID();
    }
    ui.selected_game = follow_keyboard_frame(ui.selected_game, placed, frame_moved, framed_card);
    ui.library_frame_item = keyboard_frame_item();
    draw_bottom_bar(ui, frame, to.kind == LibrarySpot::Kind::kBottomBar);
}

// ---------------------------------------------------------------- hand-over

void on_folder_picked(UiState& ui, const std::string& folder) {
    if (folder.empty()) return;
    std::lock_guard lock(ui.folder_mutex);
    ui.folder_pick = folder;
}

void take_folder_pick(UiState& ui, App& app) {
    std::string folder;
    {
        std::lock_guard lock(ui.folder_mutex);
        folder.swap(ui.folder_pick);
    }
    if (folder.empty() || !ui.collection_loaded) return;
    // the chooser hands over bytes from outside; a name that is not UTF-8 cannot be a folder of ours
    const std::optional<std::filesystem::path> path = try_utf8_to_path(folder);
    if (!path) return;
    const int n = assign_discs_from_folder(ui.collection, *path);
    save_state(ui.state_path, ui.collection);
    ui.toast = {discs_toast(n), kToastSeconds};
    if (ui.install_view_open) return;
    for (GameEntry& game : ui.collection.games) refresh_game(ui.collection, game);
    ui.install_queue = install_queue_for(ui.collection.games);
    ui.install_total = static_cast<int>(ui.install_queue.size());
    if (!ui.install_queue.empty()) {
        const int first = ui.install_queue.front();
        ui.install_queue.erase(ui.install_queue.begin());
        starts_install(ui, app, first);
    }
}

// ---------------------------------------------------------------- actions

const ActionKind kInstallAction = {"install", [](UiState& ui, App& app, const Action& action) {
                                       ui.install_total = 1;
                                       ui.install_queue.clear();
                                       starts_install(ui, app, action.game);
                                   }};

const ActionKind kPickDiscsFolderAction = {
    "pick_discs_folder", [](UiState& ui, App& app, const Action&) {
        if (app.dialog == nullptr) return;
        platform::DialogRequest request;
        request.folder = true;
        request.start_dir = ui.collection.discs_dir;
        app.dialog->show(request, [&ui](const std::string& folder) { on_folder_picked(ui, folder); });
    }};
