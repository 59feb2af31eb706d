// How a settings change reaches the games: the open game first, then, when the section's settings are
// shared, every other installed game in collection order, stopping at the first failure.
#pragma once

#include <functional>
#include <string>

struct Collection;
struct GameEntry;

// Writes one settings part to one game; fills error on failure.
using GameWriter = std::function<bool(const GameEntry& game, std::string& error)>;
// Whether a shared save also writes this other game (the mouse section asks for the mouse camera too).
using GameFilter = std::function<bool(const GameEntry& game)>;

struct SaveOutcome {
    bool ok = true;
    std::string error;  // the open game's error, or "<title>: <error>" of the other game that failed
};

// Writes the open game; when that worked and `shared` is on, every other installed game that `also`
// accepts (all when empty). Uninstalled games are never written.
SaveOutcome save_to_games(const Collection& collection, int open_game, bool shared, const GameWriter& writer,
                          const GameFilter& also = {});
