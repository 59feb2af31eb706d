// One settings write across the games that share the section.
#include "launcher/ui/model/save_shared.h"

#include "launcher/collection/collection.h"

SaveOutcome save_to_games(const Collection& collection, int open_game, bool shared, const GameWriter& writer,
                          const GameFilter& also) {
    SaveOutcome out;
    if (open_game < 0 || open_game >= static_cast<int>(collection.games.size())) {
        return {false, {}};
    }
    out.ok = writer(collection.games[open_game], out.error);
    if (!out.ok || !shared) return out;
    for (int i = 0; i < static_cast<int>(collection.games.size()); ++i) {
        const GameEntry& other = collection.games[i];
        if (i == open_game || other.exe.empty()) continue;
        if (also && !also(other)) continue;
        std::string error;
        if (!writer(other, error)) {
            // later games keep their old settings: the repetition stops here
            return {false, other.title + ": " + error};
        }
    }
    return out;
}
