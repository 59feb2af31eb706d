// The run settings a built game reads from its build folder, brought up to date before every launch.
#pragma once

struct GameEntry;

// Writes the game's saves folder, config.ini host keys, first video settings, disc path and memory
// cards (and, with several discs, the build folder's game.toml disc list). False when the game has no
// build folder or no disc, or when the disc, memory card or disc list write failed.
bool prepare_play(const GameEntry& game);
