// The controls section drawn headless: every state draws one balanced frame, and clicks on the
// picture, the table, the share toggle and the restore button do what the player expects; a capture
// writes the binding into every build folder of the open game and of the games that share it.
#include "launcher/ui/controls_section.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// An installed game whose project has both build folders marked.
GameEntry installed_game(const std::filesystem::path& root, const std::string& title) {
    GameEntry game;
    game.id = title;
    game.title = title;
    game.project = root / title;
    for (const char* dir : kBuildDirs) write_file(game.project / dir / std::string(kBuildMarker), "game\n");
    game.build_dir = game.project / kBuildDirs[0];
    game.exe = game.build_dir / "game";
    write_file(game.exe, "");
    return game;
}

// The controls section of the first game (of one, when ui has none yet), its settings read as the page
// reads them.
void open_controls(UiState& ui) {
    open_page(ui, 3, 0, 1);
    ui.page_settings = load_game_settings(ui.collection.games[0]);
}

TEST(ControlsSection, EveryStateDrawsOneBalancedFrameWithoutActing) {
    struct Case {
        const char* name;
        void (*change)(UiState&);
        float width;
        Lang lang;
    };
    const Case kCases[] = {
        {"defaults", [](UiState&) {}, 1180, Lang::Spanish},
        {"English", [](UiState&) {}, 1180, Lang::English},
        {"narrow: the mouse below the keyboard", [](UiState&) {}, 800, Lang::Spanish},
        {"keyboard capture",
         [](UiState& ui) {
             ui.capture = {CaptureMode::kKeyboard, 3};
         },
         1180, Lang::Spanish},
        {"pad capture",
         [](UiState& ui) {
             ui.capture = {CaptureMode::kPad, 15};
         },
         1180, Lang::English},
        {"a key on two rows, another unbound, a pad axis",
         [](UiState& ui) {
             ui.page_settings.controls.keys[10] = "w";
             ui.page_settings.controls.keys[0] = "W";
             ui.page_settings.controls.keys[4] = "None";
             ui.page_settings.controls.pad[4] = "leftx-";
             ui.page_settings.controls.pad[5] = "";
             ui.table_hover = 10;
         },
         1180, Lang::Spanish},
        {"a key without a cap", [](UiState& ui) { ui.page_settings.controls.keys[2] = "F7"; }, 1180,
         Lang::Spanish},
        {"no bindings read", [](UiState& ui) { ui.page_settings.controls = {}; }, 1180, Lang::Spanish},
        {"mouse buttons unset",
         [](UiState& ui) {
             ui.page_settings.mouse.buttons = {"none", "none", "none", "none", "none"};
         },
         1180, Lang::Spanish},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        set_lang(c.lang);
        HeadlessGui gui;
        ImGui::GetIO().DisplaySize = ImVec2(c.width, 700);
        UiState ui;
        open_controls(ui);
        c.change(ui);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(gui.draw_screen(ui, draw_controls_section).empty());
        gui.mouse(c.width / 3, 300, false);  // hovering draws tooltips and highlights
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(gui.draw_screen(ui, draw_controls_section).empty());
    }
    set_lang(Lang::Spanish);
}

// Moves the mouse down the column at x, clicking at each height, until `done`; false when never.
template <class Done>
bool click_down_column(HeadlessGui& gui, UiState& ui, float x, std::vector<Action>& actions, Done done,
                       float y0 = 0) {
    for (float y = y0; y < ImGui::GetIO().DisplaySize.y; y += 3) {
        gui.mouse(x, y, false);
        gui.draw_screen(ui, draw_controls_section);
        gui.mouse(x, y, true);
        actions = gui.draw_screen(ui, draw_controls_section);
        gui.mouse(x, y, false);
        const std::vector<Action> more = gui.draw_screen(ui, draw_controls_section);
        actions.insert(actions.end(), more.begin(), more.end());
        if (done()) return true;
        if (!actions.empty() || ui.capture.mode != CaptureMode::kNone)
            return false;  // something else was hit
    }
    return false;
}

TEST(ControlsSection, ClickingAKeyCapBoundTwiceCapturesItsFirstRow) {
    HeadlessGui gui;
    UiState ui;
    open_controls(ui);
    ui.page_settings.controls.keys[10] = "w";  // l2 also on W, in lower case
    const float pad = ImGui::GetStyle().WindowPadding.x;
    const float unit = std::min((1180 - 2 * pad - 330) / 17.7f, 48.0f);
    std::vector<Action> actions;
    // the W cap: Tab is 1.5 units wide, Q one
    ASSERT_TRUE(click_down_column(gui, ui, pad + 3 * unit, actions,
                                  [&] { return ui.capture.mode != CaptureMode::kNone; }));
    EXPECT_EQ(ui.capture.mode, CaptureMode::kKeyboard);
    EXPECT_EQ(ui.capture.row, 0);
    EXPECT_TRUE(actions.empty());
}

TEST(ControlsSection, TableButtonsStartOneCaptureAtATime) {
    HeadlessGui gui;
    UiState ui;
    open_controls(ui);
    std::vector<Action> actions;
    const float pad_column = 1180 - ImGui::GetStyle().WindowPadding.x - 100;
    ASSERT_TRUE(click_down_column(gui, ui, pad_column, actions,
                                  [&] { return ui.capture.mode != CaptureMode::kNone; }));
    EXPECT_EQ(ui.capture.mode, CaptureMode::kPad);
    EXPECT_EQ(ui.capture.row, 0);
    // other buttons clicked while it runs change nothing
    for (float y = 0; y < 700; y += 3) {
        gui.mouse(pad_column - 200, y, true);
        gui.draw_screen(ui, draw_controls_section);
        gui.mouse(pad_column - 200, y, false);
        gui.draw_screen(ui, draw_controls_section);
        ASSERT_EQ(ui.capture.mode, CaptureMode::kPad);
        ASSERT_EQ(ui.capture.row, 0);
    }
}

TEST(ControlsSection, RestoreAndShareRecordTheirWrites) {
    HeadlessGui gui;
    UiState ui;
    open_controls(ui);
    ui.page_settings.controls.keys[3] = "K";
    ui.page_settings.controls.pad[3] = "";
    ImGui::GetIO().DisplaySize = ImVec2(1180, 1400);  // the whole section in view
    std::vector<Action> actions;
    const float pad = ImGui::GetStyle().WindowPadding.x;
    // below the picture: only the table's texts and the button are in this column
    ASSERT_TRUE(click_down_column(
        gui, ui, pad + 20, actions, [&] { return !actions.empty(); }, 420));
    EXPECT_EQ(action_names(actions), std::vector<std::string>{"save_controls"});
    EXPECT_EQ(ui.page_settings.controls.keys[3], "Right");
    EXPECT_EQ(ui.page_settings.controls.pad[3], "dpright");
    EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);

    ASSERT_TRUE(click_down_column(gui, ui, pad + 275, actions, [&] { return !actions.empty(); }));
    // the flag starts on: the click turns it off and writes only the state file
    EXPECT_EQ(action_names(actions), std::vector<std::string>{"save_state"});
    EXPECT_FALSE(ui.collection.share[kShareControls]);
    ASSERT_TRUE(click_down_column(gui, ui, pad + 275, actions, [&] { return !actions.empty(); }));
    EXPECT_EQ(action_names(actions), (std::vector<std::string>{"save_state", "save_controls"}));
    EXPECT_TRUE(ui.collection.share[kShareControls]);
}

TEST(ControlsSection, ACaptureWritesEveryBuildFolderOfTheGamesThatShare) {
    ScratchDir scratch;
    UiState ui;
    ui.collection.games = {installed_game(scratch.path(), "Uno"), installed_game(scratch.path(), "Dos"),
                           GameEntry{}};
    ui.collection.games[2].title = "Tres";  // listed, never built: never written
    open_controls(ui);

    struct Case {
        const char* name;
        bool shared;
        Capture capture;
        CaptureEvent event;
        const char* keybinds;  // expected line in keybinds.ini of the open game ("" = no write)
        bool other_written;
    };
    using enum CaptureMode;
    using Kind = CaptureEvent::Kind;
    const Case kCases[] = {
        {"key, shared", true, {kKeyboard, 4}, {Kind::kKey, "G"}, "cross = G", true},
        {"Backspace unbinds", true, {kKeyboard, 4}, {Kind::kKey, "Backspace"}, "cross = None", true},
        {"not shared", false, {kKeyboard, 0}, {Kind::kKey, "Up"}, "up = Up", false},
        {"Escape writes nothing", true, {kKeyboard, 1}, {Kind::kKey, "Escape", true}, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const GameEntry& g : ui.collection.games)
            if (!g.project.empty())
                for (const char* dir : kBuildDirs) std::filesystem::remove(g.project / dir / "keybinds.ini");
        ui.collection.share[kShareControls] = c.shared;
        ui.capture = c.capture;
        ui.toast = {};
        apply_captured(ui, c.event);
        EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);
        EXPECT_EQ(ui.input_cooldown.frames, 6);
        EXPECT_EQ(tick_cooldown(ui.input_cooldown, 1.0).frames, 5)
            << "the capture's time counted down the pause";
        for (const char* dir : kBuildDirs) {
            const std::string open = read_file(ui.collection.games[0].project / dir / "keybinds.ini");
            const std::string other = read_file(ui.collection.games[1].project / dir / "keybinds.ini");
            if (c.keybinds[0] == '\0') {
                EXPECT_EQ(open, "");
                EXPECT_EQ(ui.toast.seconds, 0);
            } else {
                EXPECT_NE(open.find(c.keybinds), std::string::npos) << open;
                EXPECT_EQ(ui.toast.text, "Guardado · se aplica la próxima vez que abras el juego");
            }
            EXPECT_EQ(other.empty(), !c.other_written);
        }
    }
}

TEST(ControlsSection, AFailedWriteKeepsTheBindingAndShowsWhy) {
    UiState ui;
    open_controls(ui);  // the one game was never built
    ui.collection.games[0].title = "Uno";
    ui.capture = {CaptureMode::kPad, 4};
    apply_captured(ui, {CaptureEvent::Kind::kPadButton, "y"});
    EXPECT_EQ(ui.page_settings.controls.pad[4], "y");
    EXPECT_EQ(ui.toast.text, "Uno no está compilado todavía.");
    EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);
}

}  // namespace
