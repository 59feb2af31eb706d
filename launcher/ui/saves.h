// The saves section of the game page: memory cards, save import and quick saves.
#pragma once

struct UiState;

// Takes the import dialog's pick (under ui.import_mutex) and reads the chosen file into the import list.
void take_import_pick(UiState& ui);
