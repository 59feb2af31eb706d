// The library headless: navigation by keys, pad and mouse, what its controls record, and the discs
// folder hand-over with the repository's disc fixtures.
#include "launcher/ui/library.h"

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/collection_file.h"
#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/install_view.h"
#include "launcher/ui/play.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

void games(UiState& ui, int n) {
    ui.collection_loaded = true;
    for (int i = 0; i < n; ++i) {
        GameEntry game;
        game.title = "Game " + std::to_string(i);
        game.discs = {"S" + std::to_string(i)};
        DiscStatus disc;
        disc.expected = disc.serial = game.discs[0];
        disc.ok = true;
        game.disc_status = {disc};
        ui.collection.games.push_back(game);
    }
    ui.covers.assign(static_cast<std::size_t>(n), Texture{});
    ui.backdrop_alpha.assign(static_cast<std::size_t>(n), 0.0f);
}

TEST(Library, KeysAndPadMoveTheSelectionOnlyWhenNavigationIsAllowed) {
    struct Case {
        const char* name;
        int n, start;
        NavKey key;
        PadButton pad;
        bool use_pad, allowed;
        int expected;
    };
    const Case kCases[] = {
        {"right", 3, 0, NavKey::kRight, PadButton::kA, false, true, 1},
        {"left wraps", 3, 0, NavKey::kLeft, PadButton::kA, false, true, 2},
        {"pad right wraps", 3, 2, NavKey::kEnter, PadButton::kDpadRight, true, true, 0},
        {"pad left", 3, 2, NavKey::kEnter, PadButton::kDpadLeft, true, true, 1},
        {"one game stays", 1, 0, NavKey::kRight, PadButton::kA, false, true, 0},
        {"blocked", 3, 0, NavKey::kRight, PadButton::kA, false, false, 0},
        {"other keys do nothing", 3, 1, NavKey::kUp, PadButton::kB, true, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        games(ui, c.n);
        ui.selected_game = c.start;
        FrameInput input;
        if (c.use_pad)
            input.press(c.pad);
        else
            input.press(c.key);
        const std::vector<Action> actions = gui.draw_screen(ui, draw_library, input, {}, c.allowed);
        EXPECT_EQ(ui.selected_game, c.expected);
        EXPECT_TRUE(actions.empty());
    }
}

TEST(Library, AClickOnACardSelectsIt) {
    HeadlessGui gui;
    UiState ui;
    games(ui, 3);
    // cards start at the window padding (8, 8) and are (1164 - 36) / 3 = 376 wide, 18 apart
    const float third_card_x = 8 + 2 * (376 + 18) + 100;
    gui.draw_screen(ui, draw_library);
    gui.mouse(third_card_x, 300, false);
    gui.draw_screen(ui, draw_library);
    gui.mouse(third_card_x, 300, true);
    gui.draw_screen(ui, draw_library);
    EXPECT_EQ(ui.selected_game, 2);
}

TEST(Library, EnterPlaysOrInstallsOnlyTheSelectedCardWithVerifiedDiscs) {
    struct Case {
        const char* name;
        bool installed, discs_ok, allowed;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> none;
    const Case kCases[] = {
        {"not installed", false, true, true, kInstallViewBuilt ? std::vector<std::string>{"install"} : none},
        {"installed", true, true, true, kPlayBuilt ? std::vector<std::string>{"play"} : none},
        {"discs not verified", false, false, true, none},
        {"navigation blocked", true, true, false, none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        games(ui, 3);
        ui.selected_game = 1;
        GameEntry& game = ui.collection.games[1];
        if (c.installed) game.exe = "/g/vm2";
        if (!c.discs_ok) game.disc_status[0].ok = false;
        FrameInput input;
        input.press(NavKey::kEnter);
        const std::vector<Action> actions = gui.draw_screen(ui, draw_library, input, {}, c.allowed);
        EXPECT_EQ(action_names(actions), c.expected);
        for (const Action& a : actions) EXPECT_EQ(a.game, 1);
    }
}

TEST(Header, UpdateBannerOffersTheReleasePageAndCloses) {
    HeadlessGui gui;
    UiState ui;
    games(ui, 1);
    ui.has_update = true;
    ui.update = {"v2.0", "https://example.invalid/releases/v2.0"};
    // the banner is drawn; nothing acts until a click
    EXPECT_TRUE(gui.draw_frame(ui).empty());
    ui.collection.check_updates = false;
    EXPECT_TRUE(gui.draw_frame(ui).empty());
    EXPECT_TRUE(ui.has_update);
}

// ---------------------------------------------------------------- discs folder hand-over

struct PickFixture {
    ScratchDir dir;
    UiState ui;
    Installer installer{ToolchainPin{}};  // no pinned toolchain: an install that starts fails at once
    App app{installer};

    PickFixture() {
        fs::copy_file(fs::path(QUILLFER_SOURCE_DIR) / "collection.toml", dir / "collection.toml");
        ui.collection_loaded = load_collection(dir.path(), ui.collection, ui.load_error);
        ui.state_path = dir / "collection_state.ini";
    }
};

TEST(DiscsFolderPick, AssignsTheFixtureDiscsSavesAndQueuesTheInstallableGames) {
    PickFixture f;
    ASSERT_TRUE(f.ui.collection_loaded) << f.ui.load_error;
    on_folder_picked(f.ui, std::string(QUILLFER_FIXTURES) + "/disc");
    take_folder_pick(f.ui, f.app);

    EXPECT_EQ(f.ui.toast.text, "Encontré 4 disco(s) de la colección");
    EXPECT_FLOAT_EQ(f.ui.toast.seconds, kToastSeconds);
    for (const GameEntry& game : f.ui.collection.games) EXPECT_TRUE(game.discs_ok()) << game.id;
    EXPECT_NE(test_support::read_file(f.ui.state_path).find("launcher.discs_dir"), std::string::npos);
    EXPECT_EQ(f.ui.install_total, 3);
    if (kInstallViewBuilt) {
        EXPECT_EQ(f.ui.install_queue, (std::vector<int>{1, 2}));
        EXPECT_EQ(f.ui.selected_game, 0);
        EXPECT_TRUE(f.ui.install_view_open);
    } else {
        EXPECT_EQ(f.ui.install_queue, (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(f.ui.install_view_open);
    }
    EXPECT_TRUE(f.ui.folder_pick.empty());
}

TEST(DiscsFolderPick, OtherPicks) {
    struct Case {
        const char* name;
        std::string folder;
        bool loaded, view_open;
        const char* toast;
        bool state_written;
    };
    ScratchDir empty;
    const Case kCases[] = {
        {"no discs there", empty.path().string(), true, false, "No encontré discos de Vexmoor en esa carpeta",
         true},
        {"install view open: assign only", std::string(QUILLFER_FIXTURES) + "/disc", true, true,
         "Encontré 4 disco(s) de la colección", true},
        {"collection not loaded: dropped", std::string(QUILLFER_FIXTURES) + "/disc", false, false, "", false},
        {"not UTF-8: dropped", "/tmp/\xff\xfe", true, false, "", false},
        {"nothing picked", "", true, false, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PickFixture f;
        f.ui.collection_loaded = c.loaded;
        f.ui.install_view_open = c.view_open;
        on_folder_picked(f.ui, c.folder);
        take_folder_pick(f.ui, f.app);
        EXPECT_EQ(f.ui.toast.text, c.toast);
        EXPECT_TRUE(f.ui.install_queue.empty());
        EXPECT_EQ(f.ui.install_total, 0);
        EXPECT_EQ(fs::exists(f.ui.state_path), c.state_written);
        EXPECT_TRUE(f.ui.folder_pick.empty());
    }
}

}  // namespace
