// Pure rules of the saves section: which saves of an import source belong to the open game, the texts of
// cards, saves and quick-save slots, the quick-save grid and its two-step delete, and the import
// chooser's request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "launcher/platform/file_dialog.h"

struct CardSave;
struct MemoryCard;
struct SaveState;

// A save belongs to a game when its serial equals one of the game's disc serials (an empty serial only
// when the game lists an empty one); a game without serials owns nothing.
bool save_belongs_to_game(const std::string& serial, std::span<const std::string> discs);

// One mark per save: set for the saves that belong to the game.
std::vector<bool> import_marks_for(std::span<const CardSave> saves, std::span<const std::string> discs);

// The warning beside a save of another game: "de otro juego", or "de otro juego?" when it carries no
// serial; null when the save belongs to the game.
const char* other_game_tag(const CardSave& save, std::span<const std::string> discs);

// The marked saves, in list order.
std::vector<const CardSave*> marked_saves(std::span<const CardSave> saves, const std::vector<bool>& marks);
bool any_marked(const std::vector<bool>& marks);

// "" for one block, "s" for any other count.
const char* blocks_plural(int32_t blocks);
// "(2 bloques)" beside a save on the game's card.
std::string save_blocks_text(int32_t blocks);
// "(1 bloque · BESLUS-01234ALPHA)" beside a save of the import list.
std::string import_save_text(int32_t blocks, const std::string& name);

// "Las memory cards de este juego. Se guardan en <folder>".
std::string saves_folder_text(const std::filesystem::path& saves_dir);
// "12 de 15 bloques libres · modificada 05-03-2026 21:40" (local time) for an existing card.
std::string card_status_text(const MemoryCard& card);
// A card's or a quick save's time (seconds since 1970) as local "05-03-2026 21:40".
std::string saves_date_text(int64_t time);
// "Ranura 3", and " · disco 2" when the state names a disc.
std::string slot_text(const SaveState& state);

// The quick-save grid: a cell (as wide as its thumbnail) and the gap after it, in design pixels.
inline constexpr float kQuickCellWidth = 160.0f;
inline constexpr float kQuickCellGap = 10.0f;

// Grid columns for the available width: cells of kQuickCellWidth plus kQuickCellGap (both times ui),
// at least one.
int grid_columns(float available_width, float ui);

// The two-step delete: the first click on a cell asks for confirmation there (moving any pending one),
// a click on the cell that asks confirms it.
struct DeleteClick {
    int confirm_del = -1;  // the cell asking for confirmation afterwards
    int marked = -1;       // the cell to delete now, -1 none
};
DeleteClick click_delete(int confirm_del, int cell);

// The file chooser for an import: card images and save files (the extensions in both cases, since file
// names match case-sensitively here), and every file.
platform::DialogRequest import_dialog_request();
