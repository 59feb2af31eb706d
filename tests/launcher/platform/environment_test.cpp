// The environment overlay and the per-user folders with their fallbacks.
#include "launcher/platform/environment.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Covers three states of a variable: never set, set twice and set to empty. The same values are
// then looked for in the list handed to child processes.
TEST(Environment, OverlayComesFirstAndReachesChildren) {
    EXPECT_EQ(platform::get_env("QUILLFER_SURELY_UNSET"), std::nullopt);
    platform::set_env("QUILLFER_ENV_A", "one");
    platform::set_env("QUILLFER_ENV_A", "two");
    platform::set_env("QUILLFER_ENV_EMPTY", "");
    EXPECT_EQ(platform::get_env("QUILLFER_ENV_A"), "two");
    // Set to empty is not the same as unset: this gives an empty string, while the unset name
    // above gives nullopt.
    EXPECT_EQ(platform::get_env("QUILLFER_ENV_EMPTY"), "");
    const std::vector<std::string> env = platform::child_environment();
    // Two counts are needed: this one finds the newest value, the next counts by prefix, so a
    // leftover QUILLFER_ENV_A=one beside it would give 2.
    EXPECT_EQ(std::count(env.begin(), env.end(), "QUILLFER_ENV_A=two"), 1);
    EXPECT_EQ(std::count_if(env.begin(), env.end(),
                            [](const std::string& e) { return e.starts_with("QUILLFER_ENV_A="); }),
              1);
    EXPECT_EQ(std::count(env.begin(), env.end(), "QUILLFER_ENV_EMPTY="), 1);
    // a variable the launcher did not touch passes as the process has it
    EXPECT_EQ(std::count(env.begin(), env.end(), "HOME=" + platform::get_env("HOME").value_or("")), 1);
}

TEST(Environment, UserFoldersFallBack) {
    // Read before the overrides below, because the test later empties HOME and has to put this
    // value back.
    const std::string home = platform::get_env("HOME").value_or("");
    struct Case {
        const char* name;
        const char* local_app_data;
        const char* xdg_data_home;
        const char* user_profile;
        std::string expected_local;
        std::string expected_profile;
    };
    const Case kCases[] = {
        {"the Windows names win", "/la", "/xdg", "/up", "/la", "/up"},
        {"XDG data folder", "", "/xdg", "", "/xdg", home},
        {"home's share folder", "", "", "", home + "/.local/share", home},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // All three are set in each row because the overlay keeps its values between rows:
        // otherwise /la from the first row would still win in the second.
        platform::set_env("LOCALAPPDATA", c.local_app_data);
        platform::set_env("XDG_DATA_HOME", c.xdg_data_home);
        platform::set_env("USERPROFILE", c.user_profile);
        EXPECT_EQ(platform::local_app_data(), c.expected_local);
        EXPECT_EQ(platform::user_profile(), c.expected_profile);
    }
    // The last row left the other three variables empty, so HOME was the only source; without it
    // the data folder is an empty string, not /.local/share.
    platform::set_env("HOME", "");
    EXPECT_EQ(platform::local_app_data(), "");
    EXPECT_EQ(platform::user_profile(), "");
    platform::set_env("HOME", home);
}

}  // namespace
