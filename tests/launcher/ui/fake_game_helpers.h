// A scratch collection with a game built from the fake game program, for tests that play it.
#pragma once

#include <filesystem>

struct UiState;

// Fills ui with a loaded collection of two games in dir, its state file there too; the second ("g2",
// titled "Juego g2") is built with the fake game program (tests/fixtures/play/fake_game.sh), with 100
// seconds played and a crash report seen at 7.
void add_installed_games(UiState& ui, const std::filesystem::path& dir);
