// The saves section: the game's two memory cards, the import of saves from another card or save file,
// and the quick-save grid with its two-step delete.
//
// Sections: actions · import hand-over · quick-save reload · drawing (cards, buttons, import panel,
// quick-save grid).
#include "launcher/ui/saves.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/platform/file_dialog.h"
#include "launcher/platform/shell_open.h"
#include "launcher/ui/app.h"
#include "launcher/ui/image.h"
#include "launcher/ui/model/saves_model.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

namespace fs = std::filesystem;

// Design pixels, multiplied by g_ui() when a cell is drawn: at scale 1.5 a thumbnail is 180 high.
constexpr float kThumbHeight = 120.0f;
// Used only for the number in the intro text; the grid draws as many cells as list_save_states
// returned.
constexpr int kQuickSlots = 12;
constexpr float kTooltipWidth = 560.0f;

// There is no queue: a new toast replaces the one on screen and restarts its time.
void show_toast(UiState& ui, std::string text) {
    ui.toast.text = std::move(text);
    ui.toast.seconds = kToastSeconds;
}

// The game an action names, or null when the index is out of range.
GameEntry* game_of(UiState& ui, int index) {
    // With no games even index 0 gives null, so callers must test the result. The pointer leads
    // into the games vector and holds only until that vector changes size.
    if (index < 0 || static_cast<std::size_t>(index) >= ui.collection.games.size()) return nullptr;
    return &ui.collection.games[static_cast<std::size_t>(index)];
}

}  // namespace

// ---------------------------------------------------------------- actions

const ActionKind kOpenSavesFolderAction = {
    "open_saves_folder", [](UiState& ui, App&, const Action& action) {
        const GameEntry* game = game_of(ui, action.game);
        if (game == nullptr || game->saves_dir.empty()) return;
        // The error_code overloads report a failure here instead of throwing out of the action.
        std::error_code ec;
        fs::create_directories(game->saves_dir, ec);  // when it fails the shell opens whatever exists
        // A full path does not depend on the working folder. The call resets ec, so an earlier
        // create failure does not count below; if this call fails, the stored path is used as it
        // is.
        const fs::path folder = fs::absolute(game->saves_dir, ec);
        if (const std::optional<std::string> text = try_path_to_utf8(ec ? game->saves_dir : folder))
            platform::open_in_shell(*text);
    }};

// "Actualizar": everything the section lists from the saves folder, the quick saves too
const ActionKind kRefreshCardsAction = {"refresh_cards", [](UiState& ui, App&, const Action& action) {
                                            const GameEntry* game = game_of(ui, action.game);
                                            if (game == nullptr) return;
                                            ui.page_cards = read_memory_cards(*game);
                                            // This also drops a pending delete confirmation, since
                                            // the cells may now stand for other saves.
                                            reload_quick_saves(ui, *game);
                                        }};

const ActionKind kPickImportFileAction = {
    "pick_import_file", [](UiState& ui, App& app, const Action&) {
        if (app.dialog == nullptr) return;
        // The callback runs on the chooser's thread, so it only stores the path and
        // take_import_pick does the reading later. It holds ui by reference, so ui must outlive
        // the dialog.
        app.dialog->show(import_dialog_request(),
                         [&ui](const std::string& path) { on_import_picked(ui, path); });
    }};

const ActionKind kImportSavesAction = {
    "import_saves", [](UiState& ui, App&, const Action& action) {
        const GameEntry* game = game_of(ui, action.game);
        // without a saves folder the card's path would fall in the launcher's working folder
        if (game == nullptr || game->saves_dir.empty()) return;
        // These pointers lead into ui.import_list, so the list must stay untouched until
        // import_saves has returned.
        const std::vector<const CardSave*> chosen = marked_saves(ui.import_list, ui.import_marks);
        if (chosen.empty()) return;
        // The radio buttons set the target to 0 or 1; any value other than 0 means the second
        // card.
        const fs::path card = game->saves_dir / (ui.import_target == 0 ? "card1.mcd" : "card2.mcd");
        std::string report;
        std::string error;
        if (import_saves(card, chosen, ui.import_replace, report, error)) {
            ui.import_report = report;
            show_toast(ui, T("Partidas importadas"));
            // Emptying the list closes the import panel, while the report stays because the
            // section draws it separately. On failure the list and marks are kept, so the user can
            // try again or pick the other card.
            ui.import_list.clear();
            ui.import_marks.clear();
        } else {
            ui.import_report = error;
            show_toast(ui, T("No se importó ninguna partida"));
        }
        // Read again after a failure too, so the page shows what is on disk now.
        ui.page_cards = read_memory_cards(*game);
    }};

const ActionKind kDeleteQuickSaveAction = {
    "delete_quick_save", [](UiState& ui, App&, const Action& action) {
        const GameEntry* game = game_of(ui, action.game);
        if (game == nullptr) return;
        // Cleared before the range check, so an index that no longer fits does not leave a cell
        // asking for confirmation.
        ui.confirm_del = -1;
        if (action.value < 0 || static_cast<std::size_t>(action.value) >= ui.quick_saves.size()) return;
        const bool ok = delete_save_state(ui.quick_saves[static_cast<std::size_t>(action.value)]);
        show_toast(ui, ok ? T("Guardado rápido borrado") : T("No se pudo borrar"));
        // Runs whether or not the delete worked. Cell numbers shift with the list: after deleting
        // 1 of 0, 1, 2, the old cell 2 is normally cell 1.
        reload_quick_saves(ui, *game);
    }};

// ---------------------------------------------------------------- import hand-over

void on_import_picked(UiState& ui, const std::string& path) {
    // An empty path leaves an earlier pick that is still waiting in place.
    if (path.empty()) return;
    std::lock_guard lock(ui.import_mutex);
    // One slot, not a queue: a second pick made before the loop takes the first replaces it.
    ui.import_pick = path;
}

// The loop's half of the hand-over from on_import_picked. It takes the stored path, reads that
// file into ui.import_list and sets the starting marks; a list that is not empty is what makes
// draw_saves_section show the import panel.
void take_import_pick(UiState& ui) {
    std::string pick;
    {
        std::lock_guard lock(ui.import_mutex);
        // The swap empties the slot, so each pick is handled once. The lock ends with this block,
        // so the chooser's thread does not wait while the file is read.
        pick.swap(ui.import_pick);
    }
    // The pick has already left the slot, so one that arrives with the game page closed is dropped
    // and does not come up later.
    if (pick.empty() || !ui.collection_loaded || !ui.page_open) return;
    const GameEntry* game = game_of(ui, ui.selected_game);
    if (game == nullptr) return;
    ui.import_report.clear();
    std::string error;
    const std::optional<fs::path> path = try_utf8_to_path(pick);
    if (!path) error = T("No se pudo abrir el archivo.");
    // The file is read only when the path converted. Either failure clears list and marks
    // together, which also closes a panel left from an earlier pick.
    if (!path || !read_save_source(*path, ui.import_list, error)) {
        ui.import_list.clear();
        ui.import_marks.clear();
        show_toast(ui, error);
        return;
    }
    // Only the panel heading uses this, so a name that cannot be turned into UTF-8 becomes empty
    // text and the import goes on.
    ui.import_source = try_path_to_utf8(path->filename()).value_or(std::string());
    // Marks match the list by index: import_marks[i] belongs to import_list[i].
    ui.import_marks = import_marks_for(ui.import_list, game->discs);
}

// ---------------------------------------------------------------- quick-save reload

void reload_quick_saves(UiState& ui, const GameEntry& game) {
    // Id 0 stands for a cell without a picture, which has no texture to retire.
    for (const Texture& texture : ui.quick_thumbs)
        if (texture.id != 0) ui.retired_textures.push_back(texture);
    ui.quick_thumbs.clear();
    // a pending confirmation names a cell of the old list
    ui.confirm_del = -1;
    ui.quick_saves = list_save_states(game.saves_dir);
    // Each state adds exactly one entry, an empty one when its picture does not load, so
    // quick_thumbs[i] belongs to quick_saves[i]. Three states with an unreadable second picture
    // give texture, empty, texture.
    for (const SaveState& state : ui.quick_saves) {
        Image image;
        if (load_state_thumb(state.thumb, image.pixels, image.width, image.height))
            ui.quick_thumbs.push_back(make_texture(image));
        else
            ui.quick_thumbs.push_back({});
    }
}

// ---------------------------------------------------------------- drawing

namespace {

// A tooltip that wraps, so a long line stays inside the window.
void wrapped_tooltip(const char* text) {
    ImGui::BeginTooltip();
    // The wrap position counts from the tooltip's left edge: 560 at scale 1.5 wraps at 840 pixels.
    // It must be set before the text is drawn.
    ImGui::PushTextWrapPos(kTooltipWidth * g_ui());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void draw_cards(const UiState& ui) {
    for (std::size_t k = 0; k < ui.page_cards.size(); ++k) {
        const MemoryCard& card = ui.page_cards[k];
        // Cards count from 0 in the list and from 1 on screen.
        group_heading(("Memory card " + std::to_string(k + 1)).c_str());
        // A card file that does not exist yet is a normal state, so it gets a plain note and no
        // status line.
        if (!card.exists) {
            disabled_text(T("Vacía (se crea al guardar por primera vez)."));
            continue;
        }
        disabled_text(card_status_text(card).c_str());
        if (card.saves.empty()) {
            disabled_text(T("Sin partidas guardadas."));
            continue;
        }
        for (const SaveEntry& save : card.saves) {
            ImGui::Bullet();
            ImGui::TextUnformatted(save.title.c_str());
            ImGui::SameLine();
            disabled_text(save_blocks_text(save.blocks).c_str());
        }
    }
}

// The buttons only record actions for the selected game; the work is done in the action handlers
// above, so ui can be const here.
void draw_buttons(const UiState& ui, Frame& frame) {
    ImGui::Dummy(ImVec2(0, 8.0f * g_ui()));
    if (ImGui::Button(T("Abrir carpeta de partidas")))
        frame.actions.emplace_back(kOpenSavesFolderAction, ui.selected_game);
    ImGui::SameLine();
    if (ImGui::Button(T("Actualizar"))) frame.actions.emplace_back(kRefreshCardsAction, ui.selected_game);
    ImGui::SameLine();
    if (ImGui::Button(T("Importar partidas...")))
        frame.actions.emplace_back(kPickImportFileAction, ui.selected_game);
    // IsItemHovered asks about the item drawn last, so this must directly follow the import
    // button.
    if (ImGui::IsItemHovered())
        wrapped_tooltip(
            T("Trae partidas de una memory card de otro emulador (DuckStation, ePSXe, RetroArch...) "
              "o de una consola: .mcd, .mcr, .gme, .mcs, .psv...\nLos save states de emuladores no "
              "sirven: solo partidas de memory card."));
}

void draw_import_panel(UiState& ui, Frame& frame, const GameEntry& game) {
    ImGui::Dummy(ImVec2(0, 8.0f * g_ui()));
    group_heading((T("Importar desde ") + ui.import_source).c_str());
    // Keeps the marks already set and adds unmarked ones if the list is longer, so the index below
    // stays in range.
    ui.import_marks.resize(ui.import_list.size(), false);
    for (std::size_t i = 0; i < ui.import_list.size(); ++i) {
        const CardSave& save = ui.import_list[i];
        // Every row's checkbox has the same "##sel" label; the row number keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        // Checkbox needs the address of a bool, so the mark goes through a local copy and is
        // written back only on a click.
        bool mark = ui.import_marks[i];
        if (ImGui::Checkbox("##sel", &mark)) ui.import_marks[i] = mark;
        ImGui::SameLine();
        ImGui::TextUnformatted(save.title.c_str());
        ImGui::SameLine();
        disabled_text(import_save_text(save.blocks, save.name).c_str());
        // A null tag means there is nothing to warn about. The tag is only a notice: the row can
        // still be marked.
        if (const char* tag = other_game_tag(save, game.discs)) {
            ImGui::SameLine();
            text_coloured(theme::kWarn, tag);
        }
        ImGui::PopID();
    }
    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(T("Copiar a:"));
    ImGui::SameLine();
    // The buttons write 0 or 1 straight into ui.import_target, from which kImportSavesAction picks
    // card1.mcd or card2.mcd.
    ImGui::RadioButton("Memory card 1", &ui.import_target, 0);
    ImGui::SameLine();
    ImGui::RadioButton("Memory card 2", &ui.import_target, 1);
    ImGui::Checkbox(T("Reemplazar partidas con el mismo nombre"), &ui.import_replace);
    if (ImGui::IsItemHovered())
        wrapped_tooltip(T("Si no, las que ya están en tu memory card se dejan como están."));
    // Matches the action's own rule, which does nothing when no save is marked.
    ImGui::BeginDisabled(!any_marked(ui.import_marks));
    if (ImGui::Button(T("Importar marcadas")))
        frame.actions.emplace_back(kImportSavesAction, ui.selected_game);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(T("Cancelar"))) {
        // Cancel takes effect at once, without an action. The rows are already drawn by now, and
        // the empty list keeps the panel away from the next frame on.
        ui.import_list.clear();
        ui.import_marks.clear();
        ui.import_report.clear();
    }
    disabled_text(T("Antes de cambiar tu memory card se guarda una copia en saves\\respaldos."));
}

// Draws one cell and sets `marked` only when its delete is confirmed. The list itself is left
// alone, because the caller is still looping over it.
void draw_quick_cell(UiState& ui, std::size_t i, int& marked) {
    const float ui_scale = g_ui();
    const SaveState& state = ui.quick_saves[i];
    const Texture thumb = i < ui.quick_thumbs.size() ? ui.quick_thumbs[i] : Texture{};
    const ImVec2 size(kQuickCellWidth * ui_scale, kThumbHeight * ui_scale);
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    // Wrapping at the cell's own width keeps a long slot or date text out of the next column.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
    // The empty space has the picture's size, so the texts and buttons of a row stay level.
    if (thumb.id != 0)
        ImGui::Image(texture_id(thumb), size);
    else
        ImGui::Dummy(size);
    ImGui::TextUnformatted(slot_text(state).c_str());
    disabled_text(saves_date_text(state.mtime).c_str());
    const int cell = static_cast<int>(i);
    // Read once and kept: a press changes ui.confirm_del before the colour is popped, and the pop
    // must match the push made above.
    const bool asking = ui.confirm_del == cell;
    if (asking) ImGui::PushStyleColor(ImGuiCol_Text, theme::kWarn);
    // "###del" keeps the id while the text asks, so the keyboard frame stays for the second press
    if (ImGui::SmallButton((std::string(asking ? T("¿Seguro? Borrar") : T("Borrar")) + "###del").c_str())) {
        // The first press makes this cell the one that asks and the second confirms. A negative
        // click.marked means nothing was confirmed, and the caller's value stays.
        const DeleteClick click = click_delete(ui.confirm_del, cell);
        ui.confirm_del = click.confirm_del;
        if (click.marked >= 0) marked = click.marked;
    }
    if (asking) ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopID();
}

void draw_quick_saves(UiState& ui, Frame& frame) {
    ImGui::Spacing();
    group_heading(T("Guardados rápidos (F7)"));
    char intro[1024];
    // The translated text is itself the format, so every translation must keep exactly one %d.
    // Text beyond the buffer is cut off but still terminated.
    std::snprintf(intro, sizeof intro,
                  T("Dentro del juego, F7 abre el menú de guardado rápido: %d ranuras con miniatura para "
                    "guardar y cargar en cualquier momento. Aquí puedes verlas y borrar las que no uses. Son "
                    "de esta versión del juego: no sirven en emuladores."),
                  kQuickSlots);
    disabled_text_wrapped(intro);
    if (ui.quick_saves.empty()) {
        disabled_text(T("No hay guardados rápidos todavía."));
        return;
    }
    // Must be at least 1, since the loop below takes the remainder by it.
    const int columns = grid_columns(ImGui::GetContentRegionAvail().x, g_ui());
    const float grid_x = ImGui::GetCursorPosX();
    const float pitch = (kQuickCellWidth + kQuickCellGap) * g_ui();
    int marked = -1;
    for (std::size_t i = 0; i < ui.quick_saves.size(); ++i) {
        // With 3 columns, cell 4 falls in column 1 of the second row and starts at grid_x + pitch.
        // Column 0 skips SameLine and so begins a new row.
        const int column = static_cast<int>(i % static_cast<std::size_t>(columns));
        if (column > 0) ImGui::SameLine(grid_x + static_cast<float>(column) * pitch);
        draw_quick_cell(ui, i, marked);
    }
    // Recorded after the loop, so at most one delete is asked for per frame, and the question is
    // withdrawn at the same time.
    if (marked >= 0) {
        ui.confirm_del = -1;
        frame.actions.emplace_back(kDeleteQuickSaveAction, ui.selected_game, marked);
    }
}

}  // namespace

void draw_saves_section(UiState& ui, Frame& frame) {
    const GameEntry* game = game_of(ui, ui.selected_game);
    if (game == nullptr) return;
    disabled_text_wrapped(saves_folder_text(game->saves_dir));
    ImGui::Spacing();
    draw_cards(ui);
    draw_buttons(ui, frame);
    // The report is tested separately because a successful import empties the list but leaves its
    // report to be read.
    if (!ui.import_list.empty()) draw_import_panel(ui, frame, *game);
    if (!ui.import_report.empty()) {
        ImGui::Spacing();
        // A wrap position of 0 wraps at the right edge of the window.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(ui.import_report.c_str());
        ImGui::PopTextWrapPos();
    }
    draw_quick_saves(ui, frame);
}
