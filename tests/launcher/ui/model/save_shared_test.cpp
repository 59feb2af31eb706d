// A settings write across the games with a fake writer: which games are written, in which order, and
// the error a failure leaves.
#include "launcher/ui/model/save_shared.h"

#include <gtest/gtest.h>

#include <set>

#include "launcher/collection/collection.h"

namespace {

// Four games; vm3 is listed but not built.
Collection four_games() {
    Collection c;
    for (const char* id : {"vm1", "vm2", "vm3", "vm4"}) {
        GameEntry game;
        game.id = id;
        game.title = std::string("Title ") + id;
        // vm3 keeps an empty exe, and that alone marks it as not installed for the cases below.
        // The other paths need not exist on disk, because the writer is a fake.
        if (game.id != "vm3") game.exe = "/games/" + game.id + "/build-release/vexmoor";
        c.games.push_back(game);
    }
    return c;
}

TEST(SaveToGames, WritesTheOpenGameThenTheOtherInstalledOnesAndStopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        int open;
        bool shared;
        std::set<std::string> failing;
        std::set<std::string> rejected;  // the filter's no (the mouse section: no mouse camera)
        std::vector<std::string> written;
        bool ok;
        std::string error;
    };
    // Order traced for open = 3 with sharing on and vm1 failing: vm4, the open game, goes first,
    // then the collection is walked from its start, where vm1 fails, so vm2 is never tried. An
    // error from the open game stands bare, "vm1 failed", while one from another game gets its
    // title in front, "Title vm1: vm1 failed".
    const Case kCases[] = {
        {"share off: only the open game", 1, false, {}, {}, {"vm2"}, true, ""},
        {"share on: the others in collection order, the uninstalled one skipped",
         1,
         true,
         {},
         {},
         {"vm2", "vm1", "vm4"},
         true,
         ""},
        {"the open game fails: nobody else is written", 0, true, {"vm1"}, {}, {"vm1"}, false, "vm1 failed"},
        {"the second game fails: the third keeps its settings",
         3,
         true,
         {"vm1"},
         {},
         {"vm4", "vm1"},
         false,
         "Title vm1: vm1 failed"},
        {"a failing game after the open one",
         0,
         true,
         {"vm2"},
         {},
         {"vm1", "vm2"},
         false,
         "Title vm2: vm2 failed"},
        {"the filter skips a game", 0, true, {}, {"vm2"}, {"vm1", "vm4"}, true, ""},
        {"the filter never skips the open game", 1, true, {}, {"vm2"}, {"vm2", "vm1", "vm4"}, true, ""},
        {"share off ignores the others' failures", 0, false, {"vm2"}, {}, {"vm1"}, true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Collection collection = four_games();
        std::vector<std::string> written;
        const GameWriter writer = [&](const GameEntry& game, std::string& error) {
            // The id is recorded before the failure is decided, so the list holds attempts: a
            // failing game is its last entry.
            written.push_back(game.id);
            if (!c.failing.count(game.id)) return true;
            error = game.id + " failed";
            return false;
        };
        // Passed for every case. With nothing rejected it accepts each game, so those rows behave
        // as if unfiltered.
        const GameFilter filter = [&](const GameEntry& game) { return !c.rejected.count(game.id); };
        const SaveOutcome out = save_to_games(collection, c.open, c.shared, writer, filter);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.error, c.error);
    }
}

TEST(SaveToGames, AnOpenGameOutsideTheCollectionWritesNothing) {
    const Collection collection = four_games();
    int calls = 0;
    // The writer succeeds whenever it is called, so a false result can come only from the check of
    // the open index.
    const GameWriter writer = [&](const GameEntry&, std::string&) { return ++calls > 0; };
    // -1 lies below the range and 4 is one past vm4 at index 3. Sharing is on, so the installed
    // games must not be written either when the open one is invalid.
    for (int open : {-1, 4}) EXPECT_FALSE(save_to_games(collection, open, true, writer).ok);
    EXPECT_EQ(calls, 0);
}

}  // namespace
