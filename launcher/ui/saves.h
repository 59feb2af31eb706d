// The saves section of the game page: memory cards, save import and quick saves.
#pragma once

struct UiState;
struct Frame;

// Whether the section is built; until it is, the game page does not offer it.
inline constexpr bool kSavesSectionBuilt = false;

// The section body.
void draw_saves_section(UiState& ui, Frame& frame);

// Takes the import dialog's pick (under ui.import_mutex) and reads the chosen file into the import list.
void take_import_pick(UiState& ui);
