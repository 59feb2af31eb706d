// The install view's rules: the step-marker table, the caption, the heading counter, and the queue
// advance driven against a fake installer.
#include "launcher/ui/model/install_model.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"

namespace {

// Builds the state of a run, either going on or ended: running is the opposite of finished. Phases
// count from 0, in the order of the steps on the screen.
Installer::State state(bool finished, bool succeeded, int phase, int game = 0) {
    Installer::State st;
    st.running = !finished;
    st.finished = finished;
    st.succeeded = succeeded;
    st.phase = phase;
    st.game_index = game;
    return st;
}

// Steps before the phase are done and steps after it are pending; the phase's own step is current
// during the run and failed if the run ended badly. Success overrides the phase: with phase 0 and
// succeeded set, all three steps still read [OK].
TEST(StepMarker, FollowsTheRunAndItsPhase) {
    struct Case {
        const char* name;
        Installer::State st;
        const char* markers[3];
        MarkerTone tones[3];
    };
    using enum MarkerTone;
    const Case kCases[] = {
        {"running, generating", state(false, false, 1), {"[OK]", "[..]", "[  ]"}, {kOk, kCurrent, kPending}},
        {"running, first step",
         state(false, false, 0),
         {"[..]", "[  ]", "[  ]"},
         {kCurrent, kPending, kPending}},
        {"succeeded", state(true, true, 2), {"[OK]", "[OK]", "[OK]"}, {kOk, kOk, kOk}},
        {"succeeded, early phase", state(true, true, 0), {"[OK]", "[OK]", "[OK]"}, {kOk, kOk, kOk}},
        {"cancelled in the toolchain",
         state(true, false, 0),
         {"[x]", "[  ]", "[  ]"},
         {kFailed, kPending, kPending}},
        {"failed compiling", state(true, false, 2), {"[OK]", "[OK]", "[x]"}, {kOk, kOk, kFailed}},
        {"idle after a clear",
         state(false, false, 0),
         {"[..]", "[  ]", "[  ]"},
         {kCurrent, kPending, kPending}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) {
            const StepMarker m = step_marker(c.st, i);
            EXPECT_STREQ(m.text, c.markers[i]) << "step " << i;
            EXPECT_EQ(m.tone, c.tones[i]) << "step " << i;
        }
    }
}

// Truncating keeps 0.999 at 99 %, so 100 % does not show before the end. Values outside 0 to 1 are
// clamped. NaN fails every ordered comparison and has no integer value, so it needs its own way to
// 0.
TEST(ProgressCaption, TruncatesAndStaysInRange) {
    struct Case {
        float progress;
        const char* caption;
    };
    const Case kCases[] = {{0.0f, "0 %"},  {0.999f, "99 %"}, {0.5f, "50 %"},         {1.0f, "100 %"},
                           {-0.2f, "0 %"}, {7.0f, "100 %"},  {std::nanf(""), "0 %"}, {0.0099f, "0 %"}};
    for (const Case& c : kCases) EXPECT_EQ(progress_caption(c.progress), c.caption) << c.progress;
}

TEST(InstallHeading, ShowsTheCounterOnlyForABatch) {
    EXPECT_EQ(install_heading("Vexmoor", 1, 1), "Instalando Vexmoor");
    EXPECT_EQ(install_heading("Vexmoor", 1, 3), "Instalando Vexmoor  (1 de 3)");
    // The title is data: its percent signs must reach the heading unchanged.
    EXPECT_EQ(install_heading("100% %s", 2, 2), "Instalando 100% %s  (2 de 2)");
    set_lang(Lang::English);
    EXPECT_EQ(install_heading("Vexmoor", 2, 3), "Installing Vexmoor  (2 of 3)");
    set_lang(Lang::Spanish);
}

// An installer whose runs end as the test says: every started game finishes at once, failing when it
// is listed in `fails`.
class FakeInstaller : public InstallSteps {
public:
    // Game indices, read by start(), so they must be set before the run they are meant for.
    std::vector<int> fails;
    // The calls in the order they came, which is what the queue tests compare.
    std::vector<std::string> calls;
    Installer::State st;

    Installer::State snapshot() override { return st; }
    // The run is over before this returns, so the next snapshot() already shows its result: phase
    // 2 for a success, phase 1 for a failure.
    void start(int game) override {
        calls.push_back("start " + std::to_string(game));
        const bool fail = std::find(fails.begin(), fails.end(), game) != fails.end();
        st = state(true, !fail, fail ? 1 : 2, game);
    }
    // Forgets the result, so the same finished run cannot advance the queue twice.
    void clear() override {
        calls.push_back("clear");
        st = {};
    }
    void refresh(int game) override { calls.push_back("refresh " + std::to_string(game)); }
};

// A batch the library started: its first game taken off the queue and running.
struct Batch {
    // Games still waiting; the running one is not among them.
    std::vector<int> queue;
    int total;
    // Carried from one frame to the next, since after a failure it can no longer be worked out
    // from the queue.
    int number = 0;
    int selected;
    FakeInstaller installer;

    // The list must not be empty, because front() is used on it. The failures go in before the
    // first start, which reads them. That start belongs to the library and not to the queue, so
    // its entry is wiped and the log holds just what the view's frames cause.
    Batch(std::vector<int> games, std::vector<int> fails) : total(static_cast<int>(games.size())) {
        installer.fails = std::move(fails);
        selected = games.front();
        installer.start(games.front());
        installer.calls.clear();
        queue.assign(games.begin() + 1, games.end());
    }
    // One frame of the view: the heading's number is tracked, then the queue may advance.
    Installer::State frame() {
        const Installer::State st = installer.snapshot();
        // Comes before the advance, which changes the queue the number is derived from. With three
        // games and two waiting, it is 3 - 2 = 1. When the second game fails the queue is emptied
        // and the same sum would give 3, so the failure flag and the previous number go in to keep
        // it at 2.
        number = install_number(total, queue.size(), st.finished && !st.succeeded, number);
        return advance_install_queue(installer, {queue, total, number, selected});
    }
};

// A success with games waiting refreshes the finished game, clears the run and starts the next
// one, in that order. The last run is neither refreshed nor cleared here, so its result stays on
// the screen. A failure drops the games still waiting, and the queue ends empty in all five cases.
TEST(InstallQueue, RunsTheBatchInOrderAndKeepsTheNumberOfAFailedGame) {
    struct Case {
        const char* name;
        std::vector<int> games;
        std::vector<int> fails;
        std::vector<std::string> calls;
        int number;      // shown in the heading at the end
        int selected;    // at the end
        bool succeeded;  // of the last run
    };
    const Case kCases[] = {
        {"three, all succeed",
         {0, 1, 2},
         {},
         {"refresh 0", "clear", "start 1", "refresh 1", "clear", "start 2"},
         3,
         2,
         true},
        {"second of three fails: the third never starts, 2 de 3 stays",
         {0, 1, 2},
         {1},
         {"refresh 0", "clear", "start 1"},
         2,
         1,
         false},
        {"first of three fails", {0, 1, 2}, {0}, {}, 1, 0, false},
        {"last fails", {2, 0}, {0}, {"refresh 2", "clear", "start 0"}, 2, 0, false},
        {"one game", {1}, {}, {}, 1, 1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Batch batch(c.games, c.fails);
        Installer::State st;
        for (int i = 0; i < 5; ++i) st = batch.frame();  // later frames change nothing
        EXPECT_EQ(batch.installer.calls, c.calls);
        EXPECT_TRUE(batch.queue.empty());
        EXPECT_EQ(batch.number, c.number);
        EXPECT_EQ(batch.selected, c.selected);
        EXPECT_EQ(st.succeeded, c.succeeded);
        // The counter must appear for a batch and be absent for a single game, so the search
        // result is compared with total > 1 and not just with true.
        EXPECT_EQ(install_heading("G", batch.number, batch.total).find("(" + std::to_string(c.number)) !=
                      std::string::npos,
                  batch.total > 1);
    }
}

TEST(InstallQueue, NothingAdvancesWhileTheRunLasts) {
    Batch batch({0, 1}, {});
    // The fake's start() finishes at once, so a run in progress has to be put in by hand.
    batch.installer.st = state(false, false, 1, 0);
    for (int i = 0; i < 3; ++i) batch.frame();
    EXPECT_TRUE(batch.installer.calls.empty());
    EXPECT_EQ(batch.queue, std::vector<int>{1});
    EXPECT_EQ(batch.number, 1);
    EXPECT_FALSE(install_queue_due(batch.installer.st, batch.queue.size()));
}

// While there is a run, its game wins over the selection (2, not 0). A default state has no run,
// and the selected game is shown.
TEST(ShownInstallGame, IsTheRunsGameOrTheSelectedOne) {
    EXPECT_EQ(shown_install_game(state(false, false, 0, 2), 0), 2);
    EXPECT_EQ(shown_install_game(Installer::State{}, 1), 1);
}

}  // namespace
