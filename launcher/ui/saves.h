// The saves section of the game page: memory cards, save import and quick saves.
#pragma once

#include <string>

#include "launcher/ui/action.h"

struct GameEntry;
struct UiState;
struct Frame;

// The section body (the page draws the heading above it).
void draw_saves_section(UiState& ui, Frame& frame);

// The import chooser's callback, on the chooser's thread: keeps a non-empty pick for the loop.
void on_import_picked(UiState& ui, const std::string& path);

// Takes the import dialog's pick (under ui.import_mutex) and reads the chosen file into the import list.
void take_import_pick(UiState& ui);

// Reads the game's quick saves and their thumbnails again; the old thumbnails go to ui.retired_textures,
// since the frame being drawn may still show them.
void reload_quick_saves(UiState& ui, const GameEntry& game);

// What the section's buttons record; each takes the game from action.game.
extern const ActionKind kOpenSavesFolderAction;  // creates the saves folder, then opens it in the shell
extern const ActionKind kRefreshCardsAction;     // reads the two cards and the quick saves again
extern const ActionKind kPickImportFileAction;   // shows the import chooser
extern const ActionKind kImportSavesAction;      // imports the marked saves into the target card
extern const ActionKind kDeleteQuickSaveAction;  // deletes quick save action.value, then reloads the list
