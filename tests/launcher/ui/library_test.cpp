// The library headless: navigation by keys, pad and mouse, what its controls record, and the discs
// folder hand-over with the repository's disc fixtures.
#include "launcher/ui/library.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/collection/i18n.h"

#include "launcher/collection/collection.h"
#include "launcher/collection/collection_file.h"
#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

TEST(Library, KeysAndPadMoveTheSelectionOnlyWhenNavigationIsAllowed) {
    struct Case {
        const char* name;
        int n, start;
        NavKey key;
        GamepadButton pad;
        bool use_pad, allowed;
        int expected;
    };
    const Case kCases[] = {
        {"right", 3, 0, NavKey::kRight, GamepadButton::kA, false, true, 1},
        {"left wraps", 3, 0, NavKey::kLeft, GamepadButton::kA, false, true, 2},
        {"pad right wraps", 3, 2, NavKey::kEnter, GamepadButton::kDpadRight, true, true, 0},
        {"pad left", 3, 2, NavKey::kEnter, GamepadButton::kDpadLeft, true, true, 1},
        {"one game stays", 1, 0, NavKey::kRight, GamepadButton::kA, false, true, 0},
        {"blocked", 3, 0, NavKey::kRight, GamepadButton::kA, false, false, 0},
        {"other keys do nothing", 3, 1, NavKey::kUp, GamepadButton::kB, true, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        add_games(ui, c.n);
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
    add_games(ui, 3);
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
        {"not installed", false, true, true, {"install"}},
        {"installed", true, true, true, {"play"}},
        {"discs not verified", false, false, true, none},
        {"navigation blocked", true, true, false, none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        add_games(ui, 3);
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

// Layout of a whole 1180 x 700 frame at scale 1 with the built-in font (13 px, frame height 29): the
// root window's content starts at (28, 22); the language combo's left edge is 1180 - 28 - 230 = 922;
// the bottom bar's buttons are centred at y = 622.
constexpr float kComboX = 922;
constexpr float kBarY = 622;

TEST(Header, UpdateBannerOpensTheReleasePageAndCloses) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 1);
    ui.has_update = true;
    ui.update = {"v2.0 %s", "https://example.invalid/releases/v2.0"};
    EXPECT_TRUE(gui.draw_frame(ui).empty());

    const float text_w = gui.text_width(std::string(T("Hay una versión nueva: ")) + ui.update.tag_name);
    const float banner_x = kComboX - 24 - 130 - 10 - text_w - 40;
    const float download_x = banner_x + text_w + 10 + 65;
    const std::vector<Action> actions = gui.click(ui, download_x, 22 + 6 + 14);
    ASSERT_EQ(action_names(actions), std::vector<std::string>{"shell_open"});
    EXPECT_EQ(actions[0].text, "https://example.invalid/releases/v2.0");

    EXPECT_TRUE(gui.click(ui, download_x + 65 + 10 + 7, 22 + 6 + 14).empty());
    EXPECT_FALSE(ui.has_update);
}

TEST(Header, ChoosingALanguageSwitchesAtOnceAndSaves) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 1);
    EXPECT_TRUE(gui.click(ui, kComboX + 50, 22 + 14).empty());  // opens the list
    EXPECT_TRUE(gui.draw_frame(ui).empty());                    // which finds its size
    const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Active);
    // the third item, "English": rows of 13 px text 10 px apart below the list's padding
    const float english_y = list->Pos.y + ImGui::GetStyle().WindowPadding.y + 2 * 23 + 6;
    const std::vector<Action> actions = gui.click(ui, kComboX + 50, english_y);
    EXPECT_EQ(action_names(actions), std::vector<std::string>{"save_state"});
    EXPECT_EQ(ui.collection.lang, "en");
    EXPECT_EQ(lang(), Lang::English);
    set_lang(Lang::Spanish);
}

TEST(BottomBar, DiscsFolderAndCloseOnPlay) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 2);
    EXPECT_EQ(action_names(gui.click(ui, 40, kBarY)), std::vector<std::string>{"pick_discs_folder"});

    const float checkbox_x = 28 + gui.text_width(T("Carpeta de mis discos...")) + 2 * 14 + 10 + 14;
    EXPECT_EQ(action_names(gui.click(ui, checkbox_x, kBarY)), std::vector<std::string>{"save_state"});
    EXPECT_TRUE(ui.collection.close_on_play);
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
    EXPECT_EQ(f.ui.install_queue, (std::vector<int>{1, 2}));
    EXPECT_EQ(f.ui.selected_game, 0);
    EXPECT_TRUE(f.ui.install_view_open);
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
