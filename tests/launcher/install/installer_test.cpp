// The install job's record: the progress rule, the log and its on-screen tail, clear and cancel.
#include "launcher/install/installer.h"

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "launcher/collection/i18n.h"

namespace {

TEST(Installer, ProgressOnlyMovesForward) {
    struct Step {
        int phase;
        float fraction;
        const char* text;
        float progress;
        const char* message;
    };
    // one run's calls in order; each row's progress and message follow the rows before it
    const Step kSteps[] = {
        {0, 2.0f, "tools", 0.1f, "tools"},  // a fraction above 1 counts as 1
        {1, -3.0f, "", 0.1f, "tools"},      // below 0 counts as 0; empty text keeps the last
        {1, 0.5f, "half", 0.3f, "half"},
        {1, 0.1f, "smaller", 0.3f, "smaller"},  // never back, but the text still shows
        {0, 1.0f, "earlier phase", 0.3f, "earlier phase"},
        {2, std::numeric_limits<float>::quiet_NaN(), "", 0.5f, "earlier phase"},
        {2, 0.5f, "build", 0.75f, "build"},
    };
    Installer installer;
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.text);
        installer.set_phase(s.phase, s.fraction, s.text);
        const Installer::State state = installer.snapshot();
        EXPECT_EQ(state.phase, s.phase);
        EXPECT_FLOAT_EQ(state.progress, s.progress);
        EXPECT_EQ(state.message, s.message);
    }
}

TEST(Installer, LogTailKeepsTenShortLines) {
    Installer installer;
    const std::string exact(160, 'a');
    const std::string longer = std::string(157, 'b') + "cdef";
    installer.log(exact);
    installer.log(longer);
    installer.log("");  // no log file and not shown: lost entirely
    Installer::State state = installer.snapshot();
    ASSERT_EQ(state.log_tail.size(), 2u);
    EXPECT_EQ(state.log_tail[0], exact);
    EXPECT_EQ(state.log_tail[1], std::string(157, 'b') + "...");
    for (int i = 0; i < 11; ++i) installer.log("line " + std::to_string(i));
    state = installer.snapshot();
    ASSERT_EQ(state.log_tail.size(), 10u);
    EXPECT_EQ(state.log_tail.front(), "line 1");
    EXPECT_EQ(state.log_tail.back(), "line 10");
}

TEST(Installer, ClearAndCancelWithoutARun) {
    Installer installer;
    installer.set_phase(2, 0.5f, "x");
    installer.log("y");
    installer.cancel();  // sets only the flag; nothing runs
    installer.clear();
    const Installer::State state = installer.snapshot();
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(state.finished);
    EXPECT_FALSE(state.succeeded);
    EXPECT_EQ(state.game_index, -1);
    EXPECT_EQ(state.phase, 0);
    EXPECT_EQ(state.progress, 0.0f);
    EXPECT_TRUE(state.message.empty());
    EXPECT_TRUE(state.error.empty());
    EXPECT_TRUE(state.log_tail.empty());
    EXPECT_TRUE(state.log_path.empty());
}

}  // namespace
