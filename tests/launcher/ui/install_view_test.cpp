// The install view headless: every run state draws a balanced frame, each state offers its buttons
// and records their actions, a finished run with games queued advances instead of offering buttons,
// and the advance and the buttons act on a real installer and the interface's collection.
#include "launcher/ui/install_view.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"
#include "tests/launcher/ui/screen_test_helpers.h"

namespace {

using Names = std::vector<std::string>;
using test_support::ScratchDir;

// Feeds hand-made or real installer snapshots to the install view and compares the recorded
// actions with the expected ones. The first two tests pair an interface prepared by batch with a
// snapshot from run, so no installation takes place. The last two obtain an ended run from
// failed_run, draw it, and pass the recorded action through apply_actions to see its effect on the
// interface and the installer. batch has to come before failed_run, which indexes the games that
// batch adds.
void batch(UiState& ui, int total, std::vector<int> queue) {
    ui.collection_loaded = true;
    for (int i = 0; i < 3; ++i) {
        GameEntry game;
        game.title = "Juego %s " + std::to_string(i);
        ui.collection.games.push_back(game);
    }
    ui.install_view_open = true;
    ui.install_total = total;
    ui.install_queue = std::move(queue);
}

// Builds a snapshot without an installer. running is the reverse of finished, and the message,
// error and log are filled whatever the outcome. Their %s and %n would act as conversions if a
// text reached a printf-style call as its format.
Installer::State run(bool finished, bool succeeded, int game = 0) {
    Installer::State st;
    st.running = !finished;
    st.finished = finished;
    st.succeeded = succeeded;
    st.game_index = game;
    st.phase = 1;
    st.progress = 0.999f;
    st.message = "Generando %s";
    st.error = "Falló %n";
    st.log_tail = {"línea %s", std::string(5000, 'y')};
    st.log_path = "/tmp/x/install.log";
    return st;
}

TEST(InstallView, EveryStateDrawsABalancedFrame) {
    struct Case {
        const char* name;
        Installer::State st;
        std::vector<int> queue;
        Names actions;  // recorded without any input
    };
    // With games queued, a finished run records advance_install_queue just by being drawn, whether
    // it succeeded or failed; with an empty queue it records nothing until a click. Game 9 lies
    // outside batch's three games, whose indices are 0 to 2.
    const Case kCases[] = {
        {"idle, nothing reported yet", Installer::State{}, {}, {}},
        {"running", run(false, false), {1, 2}, {}},
        {"succeeded", run(true, true), {}, {}},
        {"failed", run(true, false), {}, {}},
        {"succeeded with games queued", run(true, true), {2}, {"advance_install_queue"}},
        {"failed with games queued", run(true, false), {2}, {"advance_install_queue"}},
        {"a game the collection lacks", run(false, false, 9), {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        batch(ui, 3, c.queue);
        EXPECT_EQ(action_names(gui.draw_frame(ui, {}, c.st)), c.actions);
        // The first draw's action was not applied, so the queue is unchanged and this draw must
        // record the same.
        EXPECT_EQ(action_names(gui.draw_screen(ui, draw_install_view, {}, c.st)), c.actions);
    }
}

TEST(InstallView, ButtonsOfEachState) {
    struct Case {
        const char* name;
        Installer::State st;
        // Button widths from left to right. button_x works out the click position from them, so
        // they have to match what the view draws.
        std::vector<float> widths;
        Names clicks;  // what a click on each button records
    };
    const Case kCases[] = {
        {"running", run(false, false), {200}, {"cancel_install"}},
        {"succeeded", run(true, true), {240, 260}, {"play_installed", "close_install_view"}},
        {"failed", run(true, false), {160, 260}, {"shell_open", "close_install_view"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        batch(ui, 1, {});
        for (std::size_t k = 0; k < c.widths.size(); ++k) {
            const float x = k == 0 ? button_x(0, {c.widths[0]}) : button_x(1, {c.widths[0], c.widths[1]});
            const std::vector<Action> a = click(gui, ui, draw_install_view, c.st, x, button_row_y());
            // Ends the test unless exactly the expected action was recorded, because a[0] is read
            // next.
            ASSERT_EQ(action_names(a), Names{c.clicks[k]});
            EXPECT_EQ(a[0].game, 0);
            if (c.clicks[k] == "shell_open") {
                EXPECT_EQ(a[0].text, "/tmp/x/install.log");
            }
        }
    }
}

// A real run of `game` that has ended: the batch's games have no discs, so it fails at once.
Installer::State failed_run(Installer& installer, UiState& ui, const ScratchDir& project, int game) {
    ui.collection.games[static_cast<std::size_t>(game)].project = project.path();  // its install.log
    installer.start(ui.collection, game);
    // Polls up to 1000 times at 10 ms, about 10 seconds. A run still going after that is returned
    // as it is, so callers check the snapshot.
    for (int i = 0; i < 1000 && installer.snapshot().running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return installer.snapshot();
}

// The heading keeps the number of the game that failed once the advance dropped the queue.
TEST(InstallView, AFailureKeepsTheGamesNumberInTheHeading) {
    HeadlessGui gui;
    UiState ui;
    // Three games in total with one still queued make the current one number 2 (3 - 1).
    batch(ui, 3, {2});
    gui.draw_screen(ui, draw_install_view, {}, run(false, false, 1));
    EXPECT_EQ(ui.install_number, 2);
    ScratchDir project;
    Installer installer;
    App app{installer};
    const Installer::State failed = failed_run(installer, ui, project, 1);
    ASSERT_TRUE(failed.finished);
    ASSERT_FALSE(failed.succeeded);
    std::vector<Action> a = gui.draw_screen(ui, draw_install_view, {}, failed);
    ASSERT_EQ(action_names(a), Names{"advance_install_queue"});
    EXPECT_EQ(ui.install_number, 2);
    apply_actions(ui, app, a);
    EXPECT_TRUE(ui.install_queue.empty());
    // The queue is empty by now, so working the number out again would give 3 (3 - 0); it has to
    // stay 2.
    a = gui.draw_screen(ui, draw_install_view, {}, installer.snapshot());
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(ui.install_number, 2);
}

TEST(InstallView, BackClosesTheViewAndClearsTheInstaller) {
    HeadlessGui gui;
    UiState ui;
    batch(ui, 1, {});
    ScratchDir project;
    Installer installer;
    App app{installer};
    const Installer::State failed = failed_run(installer, ui, project, 0);
    ASSERT_EQ(failed.game_index, 0);
    // Index 1 is the second button of the failed state, the one that closes the view. The action
    // is rebuilt from the recorded kind with game 0; at(0) throws if the click recorded nothing.
    std::vector<Action> a = {Action(
        *click(gui, ui, draw_install_view, failed, button_x(1, {160, 260}), button_row_y()).at(0).kind, 0)};
    apply_actions(ui, app, a);
    EXPECT_FALSE(ui.install_view_open);
    EXPECT_EQ(installer.snapshot().game_index, -1);
}

}  // namespace
