// Start-up and shutdown of the launcher's data: the collection, the state file, play sessions, the
// release check and the crash scan; the emblem and the covers.
#pragma once

#include <filesystem>

struct UiState;
struct Window;

// Loads the collection found from `launcher_dir`, writing a line on standard error for each game left
// out because an earlier game has its id; only when it loaded: reads the state file, sets the
// language, starts the release check, refreshes the games, settles play sessions, opens the first
// unseen crash report and writes the state file.
void load_launcher_data(UiState& ui, const std::filesystem::path& launcher_dir);

// Uploads the emblem (also the window's icon) and one cover per game, and selects the game played last.
void load_pictures(UiState& ui, Window& window);

// Writes the state file when the collection loaded.
void save_launcher_data(const UiState& ui);
