// The library's pure rules.
#include "launcher/ui/model/library_model.h"

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"

namespace {

TEST(FirstSelectedGame, PicksTheGameplayedLastAndTheEarlierOneOnTies) {
    struct Case {
        const char* name;
        std::vector<int64_t> last_played;
        int expected;
    };
    const Case kCases[] = {
        {"none played", {0, 0, 0}, 0},
        {"last one played", {0, 0, 5}, 2},
        {"largest wins", {7, 9, 3}, 1},
        {"tie: earlier wins", {4, 9, 9}, 1},
        {"negative times count as never", {-5, 0, -1}, 0},
        {"no games", {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<GameEntry> games(c.last_played.size());
        for (std::size_t i = 0; i < games.size(); ++i) games[i].last_played = c.last_played[i];
        EXPECT_EQ(first_selected_game(games), c.expected);
    }
}

TEST(NavAllowed, AnyBlockerStopsNavigation) {
    EXPECT_TRUE(nav_allowed(0, 0, false, false));
    EXPECT_FALSE(nav_allowed(1, 0, false, false));
    EXPECT_FALSE(nav_allowed(0, 1, false, false));
    EXPECT_FALSE(nav_allowed(0, 2, false, false));
    EXPECT_FALSE(nav_allowed(0, 0, true, false));
    EXPECT_FALSE(nav_allowed(0, 0, false, true));
}

}  // namespace
