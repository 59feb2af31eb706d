// The game page headless: every section in every state draws a balanced frame and acts on nothing by
// itself, the section keys and the way back, opening and leaving, the share toggle and the row widgets.
#include "launcher/ui/game_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/frame.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/page_sections.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::write_file;

// Drives the game page through headless frames and applied actions, then checks the UiState, the
// recorded actions and the files left behind. Most tests open the page on made-up games with
// open_page and draw either the whole launcher or the page alone, where they choose whether
// navigation is allowed. Drawing only records actions; a test that needs their effect hands them
// to apply_actions. The saving tests work on real files in a scratch folder, and the widget tests
// draw single rows at known coordinates. A language set with set_lang outlives its test, so
// LangScope puts Spanish back for the tests that compare Spanish toasts.
struct LangScope {
    explicit LangScope(Lang lang) { set_lang(lang); }
    ~LangScope() { set_lang(Lang::Spanish); }
};

// setup is a plain function pointer, so the lambdas in the table cannot capture. It runs after
// open_page and before the first frame.
struct PageState {
    const char* name;
    void (*setup)(GameSettings& s);
};

const PageState kPageStates[] = {
    {"defaults", [](GameSettings&) {}},
    {"mouse camera and widescreen package",
     [](GameSettings& s) {
         s.mouse.enabled = true;
         s.widescreen.available = true;
     }},
    {"widescreen on, lines off, fast loading on",
     [](GameSettings& s) {
         s.widescreen = {true, true, true};
         s.video.scanlines = false;
         s.comfort.fast_loading = true;
     }},
    {"hand-edited values out of every range",
     [](GameSettings& s) {
         s.mouse.enabled = true;
         s.video.supersampling = 8;
         // The one value below zero; the numbers around it try the upper end.
         s.video.renderer = -1;
         s.video.fmv_filter = 9;
         s.video.crt_filter = 7;
         s.video.fullscreen = 5;
         s.mouse.buttons = {"bogus", "", "L1", "none", "mouse4"};  // no button holds l1: the warning
     }},
};

// Two languages, four states and seven sections give 56 combinations, each with its own context
// and UiState so that no scroll position or edit carries over. Dear ImGui itself asserts at the
// end of a frame when a Begin has no matching End.
TEST(GamePage, EverySectionInEveryStateDrawsABalancedFrameAndWritesNothingByItself) {
    for (Lang lang : {Lang::Spanish, Lang::English}) {
        LangScope scope(lang);
        for (const PageState& state : kPageStates) {
            for (int section = 0; section < kSectionCount; ++section) {
                SCOPED_TRACE(std::string(state.name) + ", section " + std::to_string(section));
                HeadlessGui gui;
                UiState ui;
                open_page(ui, section);
                state.setup(ui.page_settings);
                // A full copy taken after setup, because the rows edit page_settings in place
                // while they are drawn.
                const GameSettings before = ui.page_settings;
                for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(gui.draw_frame(ui).empty());
                // values a combo cannot show stay as they were read
                EXPECT_EQ(ui.page_settings.video.supersampling, before.video.supersampling);
                EXPECT_EQ(ui.page_settings.video.renderer, before.video.renderer);
                EXPECT_EQ(ui.page_settings.video.fmv_filter, before.video.fmv_filter);
                EXPECT_EQ(ui.page_settings.video.crt_filter, before.video.crt_filter);
                EXPECT_EQ(ui.page_settings.video.fullscreen, before.video.fullscreen);
                EXPECT_EQ(ui.page_settings.mouse.buttons, before.mouse.buttons);
                EXPECT_EQ(ui.page_section, section);
                EXPECT_TRUE(ui.page_open);
            }
        }
    }
}

// One frame per case is enough, as the page handles its keys in the frame that gets them. There
// are seven sections, so LB on 0 wraps to 6. LB and RB in the same frame cancel out, so 2 stays 2.
TEST(GamePage, ShouldersStepTheSectionAndEscapeOrBLeaveOnlyWhenNavigationIsAllowed) {
    struct Case {
        const char* name;
        int section;
        std::vector<GamepadButton> pad;
        std::vector<NavKey> keys;
        bool allowed;
        int expected;
        std::vector<std::string> actions;
    };
    const Case kCases[] = {
        {"LB on the first gives the last", 0, {GamepadButton::kLeftShoulder}, {}, true, 6, {}},
        {"RB on Comodidad", 5, {GamepadButton::kRightShoulder}, {}, true, 6, {}},
        {"LB from Mouse", 4, {GamepadButton::kLeftShoulder}, {}, true, 3, {}},
        {"LB and RB together",
         2,
         {GamepadButton::kLeftShoulder, GamepadButton::kRightShoulder},
         {},
         true,
         2,
         {}},
        {"LB blocked", 2, {GamepadButton::kLeftShoulder}, {}, false, 2, {}},
        {"RB blocked", 2, {GamepadButton::kRightShoulder}, {}, false, 2, {}},
        {"Escape", 1, {}, {NavKey::kEscape}, true, 1, {"leave_game_page"}},
        {"pad B", 1, {GamepadButton::kB}, {}, true, 1, {"leave_game_page"}},
        {"Escape blocked", 1, {}, {NavKey::kEscape}, false, 1, {}},
        {"pad B blocked", 1, {GamepadButton::kB}, {}, false, 1, {}},
        {"arrows are not section keys", 1, {}, {NavKey::kLeft, NavKey::kRight, NavKey::kTab}, true, 1, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        open_page(ui, c.section);
        FrameInput input;
        for (GamepadButton b : c.pad) input.press(b);
        for (NavKey k : c.keys) input.press(k);
        // draw_screen hands c.allowed to the page as it is, while the fixture's draw_frame starts
        // every frame with navigation off.
        const std::vector<Action> actions = gui.draw_screen(ui, draw_game_page, input, {}, c.allowed);
        EXPECT_EQ(ui.page_section, c.expected);
        EXPECT_EQ(action_names(actions), c.actions);
        // Leaving is only recorded here, never applied, and the action must carry the index of the
        // open game. A case without actions skips this loop.
        for (const Action& a : actions) EXPECT_EQ(a.game, 1);
    }
}

TEST(GamePage, TheHeaderOffersTheWayBackOnlyWhileThePageIsOpen) {
    HeadlessGui gui;
    UiState ui;
    open_page(ui);
    EXPECT_TRUE(gui.draw_frame(ui).empty());
    // on a line through the header's top row (the root window's content starts 22 below the top), the
    // way back is the one item
    std::vector<HoverSpan> items;
    // The sweep draws one frame per mouse position; spans with item 0 are places where the mouse
    // is over a window but over no item.
    for (const HoverSpan& span : gui.hover_line(ImVec2(0, 42), ImVec2(1180, 42), [&] { gui.draw_frame(ui); }))
        if (span.item != 0) items.push_back(span);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_GT(items[0].from.x, 1180 / 2);  // at the header's right end
    const ImVec2 at = items[0].middle();
    // Press and release take a frame each, and the action is expected in the release frame, so the
    // press frame's list is dropped.
    gui.mouse(at.x, at.y, true);
    gui.draw_frame(ui);
    gui.mouse(at.x, at.y, false);
    EXPECT_EQ(action_names(gui.draw_frame(ui)), std::vector<std::string>{"leave_game_page"});
}

TEST(GamePage, LeavingEndsTheCaptureAndRefreshesTheCard) {
    Installer installer{ToolchainPin{}};
    App app{installer};
    UiState ui;
    open_page(ui);
    // A capture in progress, so that kNone and -1 below can only come from leaving.
    ui.capture = {CaptureMode::kKeyboard, 4};
    // open_page gave this game a program path, so an empty exe afterwards proves that the refresh
    // ran.
    GameEntry& game = ui.collection.games[1];
    game.project_dir = "no/such/project";  // the refresh finds no program there
    const Action leave(kLeaveGamePageAction, 1);
    std::vector<Action> actions{leave};
    apply_actions(ui, app, actions);
    EXPECT_FALSE(ui.page_open);
    EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);
    EXPECT_EQ(ui.capture.row, -1);
    EXPECT_TRUE(game.exe.empty());
    EXPECT_EQ(ui.selected_game, 1);
}

TEST(GamePage, OpeningRereadsTheGamesFilesAndCancelsACapture) {
    ScratchDir dir;
    UiState ui;
    // The 2 is the section, not the game: open_game_page below has to select game 2 by itself.
    open_page(ui, 2);
    ui.collection.root = dir.path();
    GameEntry& game = ui.collection.games[2];
    game.project_dir = "vm3";  // leaving refreshes the game from here
    game.project = dir / "vm3";
    game.build_dir = game.project / "build-release";
    game.exe = game.build_dir / "vexmoor";
    game.saves_dir = game.project / "saves";
    // The marker holds the program's file name, vexmoor, matching the file written next. Leaving
    // refreshes the game from this folder, so both must exist for the second round to open a built
    // game again.
    write_file(game.build_dir / "quillfer_exe_name-psx-runtime.txt", "vexmoor\n");
    write_file(game.exe, "");
    // Both values are checked after opening: "vulkan" reads back as renderer index 2, and the
    // volume as 35.
    write_file(game.build_dir / "settings.toml", "[video]\nrenderer = \"vulkan\"\n\n[audio]\nvolume = 35\n");
    ui.capture = {CaptureMode::kPad, 7};

    // The second round begins with the volume of 90 left by the first, so its 35 must come from
    // the file again. The capture is pending in the first round only.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open_game_page(ui, 2, kSavesSection);
        EXPECT_TRUE(ui.page_open);
        EXPECT_EQ(ui.selected_game, 2);
        EXPECT_EQ(ui.page_section, kSavesSection);
        EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);
        EXPECT_EQ(ui.capture.row, -1);
        EXPECT_EQ(ui.page_settings.video.renderer, 2);
        EXPECT_EQ(ui.page_settings.audio.volume, 35);
        // The test never creates the saves folder; two cards are listed all the same.
        EXPECT_EQ(ui.page_cards.size(), 2u);
        // an edit that was never written is gone when the page opens again
        ui.page_settings.audio.volume = 90;
        leave_game_page(ui);
    }
    // The last round left the page closed, so false below shows that an index without a game does
    // not open it.
    open_game_page(ui, 7, 0);  // no such game: nothing changes
    EXPECT_FALSE(ui.page_open);
}

// Navigation is refused in every frame of this test, so the click has to work without it. The rows
// are found by sweeping the mouse rather than by fixed heights, which keeps the test independent
// of the row spacing.
TEST(GamePage, ClickingASectionRowEndsACaptureWithoutAChange) {
    HeadlessGui gui;
    UiState ui;
    open_page(ui, 0);
    // the side panel's items from the top down a line through its left part: the section rows first
    std::vector<HoverSpan> items;
    for (const HoverSpan& span : gui.hover_line(ImVec2(60, 0), ImVec2(60, 700), [&] {
             EXPECT_TRUE(gui.draw_screen(ui, draw_game_page, {}, {}, false).empty());
         }))
        if (span.item != 0 && span.in_window("/side_")) items.push_back(span);
    ASSERT_GE(items.size(), static_cast<std::size_t>(kSectionCount));
    // Set after the sweep, so that only the click can end it.
    ui.capture = {CaptureMode::kKeyboard, 4};
    // Hover, press, release. The second item from the top is section 1, while the page was opened
    // at section 0.
    for (bool down : {false, true, false}) {
        gui.mouse(items[1].middle().x, items[1].middle().y, down);
        EXPECT_TRUE(gui.draw_screen(ui, draw_game_page, {}, {}, false).empty());
    }
    EXPECT_EQ(ui.page_section, 1);
    EXPECT_EQ(ui.capture.mode, CaptureMode::kNone);
    EXPECT_EQ(ui.capture.row, -1);
    EXPECT_TRUE(ui.page_open);
}

// The child window of the last frame whose name ends in "/<id>_<hash>".
ImGuiWindow* child_window(const char* id) {
    // Dear ImGui names a child window after its parent, a slash, its own id, an underscore and a
    // hash. Matching the slash and the underscore too keeps "side" from finding an id that merely
    // contains it.
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find(part) != std::string::npos) return window;
    // Callers assert on null before they read the window. A pointer that was found stays good
    // across frames, as long as the context lives.
    return nullptr;
}

TEST(GamePage, ThePlayButtonEndsInsideTheSidePanelAtTheSmallestWindow) {
    // The second size is the fixture's own default. Together the two checks below hold the
    // button's bottom within the last 30 pixels of the visible panel, at both sizes.
    for (const ImVec2 size : {ImVec2(960, 600), ImVec2(1180, 700)}) {
        SCOPED_TRACE(size.y);
        HeadlessGui gui;
        gui.display(size.x, size.y);
        UiState ui;
        open_page(ui, 0);
        gui.draw_frame(ui);
        const ImGuiWindow* side = child_window("side");
        ASSERT_NE(side, nullptr);
        // the play button is the panel's last item: its bottom is the furthest any item reached
        EXPECT_LE(side->DC.CursorMaxPos.y, side->InnerClipRect.Max.y);
        EXPECT_GT(side->DC.CursorMaxPos.y, side->InnerClipRect.Max.y - 30);  // at the bottom, not higher
    }
}

TEST(GamePage, TheContentPaneStartsAtItsTopAfterASectionChangeAndOnOpening) {
    struct Case {
        const char* name;
        // Runs once before the frame under test and may alter the state, the input of that frame,
        // or both.
        void (*change)(UiState& ui, FrameInput& input);
        int section;
    };
    // The last case keeps section 0, so a reset that only watched for a changed section number
    // would miss it.
    const Case kCases[] = {
        {"a section row chosen", [](UiState& ui, FrameInput&) { ui.page_section = 5; }, 5},
        {"pad RB", [](UiState&, FrameInput& input) { input.press(GamepadButton::kRightShoulder); }, 1},
        {"the page opened again at the same section",
         [](UiState& ui, FrameInput&) { open_game_page(ui, ui.selected_game, 0); }, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        gui.display(960, 600);
        UiState ui;
        open_page(ui, 0);
        gui.mouse(700, 400, false);  // over the content pane
        // Dear ImGui clears the wheel at the end of each frame, so it is set anew every time; a
        // negative value scrolls down. The first frame cannot scroll, because the wheel is handled
        // before the pane exists.
        for (int frame = 0; frame < 4; ++frame) {
            ImGui::GetIO().MouseWheel = -20;
            gui.draw_frame(ui);
        }
        const ImGuiWindow* content = child_window("content");
        ASSERT_NE(content, nullptr);
        ASSERT_GT(content->Scroll.y, 100);
        gui.draw_frame(ui);
        EXPECT_GT(content->Scroll.y, 100);  // the section kept, the scroll kept

        FrameInput input;
        c.change(ui, input);
        gui.draw_frame(ui, input);
        EXPECT_EQ(ui.page_section, c.section);
        // All sections share one child window, which is why the pointer taken earlier still serves
        // and why the old scroll would carry over without a reset.
        EXPECT_EQ(content->Scroll.y, 0);  // already in the frame that shows the section
    }
}

// Three built games under a scratch folder; the open one is the first.
struct BuiltGames {
    // Declared before ui, so the folder is removed after ui is gone.
    ScratchDir dir;
    UiState ui;
    BuiltGames() {
        open_page(ui);
        ui.selected_game = 0;
        const char* titles[] = {"Vexmoor", "Vexmoor II", "Vexmoor III"};
        for (std::size_t i = 0; i < 3; ++i) {
            GameEntry& game = ui.collection.games[i];
            // The titles replace the ones from open_page because a failed write names its game in
            // the toast, as in "Vexmoor II: ...".
            game.title = titles[i];
            game.project = dir / game.id;
            game.build_dir = game.project / "build-release";
            game.exe = game.build_dir / "vexmoor";
            write_file(game.build_dir / "quillfer_exe_name-psx-runtime.txt", "vexmoor\n");
            write_file(game.exe, "");
        }
    }
    fs::path settings(std::size_t game) const {
        return ui.collection.games[game].build_dir / "settings.toml";
    }
};

// Games are written in order, starting with the open one. When game 1 fails, game 0 already has
// its file and game 2 is never tried, hence {true, false, false}, the same files as when the
// section is not shared.
TEST(SavedSettings, ReachTheOtherGamesWhenSharedAndStopAtTheFirstFailure) {
    Installer installer{ToolchainPin{}};
    App app{installer};
    struct Case {
        const char* name;
        bool shared;
        bool second_broken;  // its settings.toml is a folder: the write fails
        std::vector<bool> written;
        const char* toast;
    };
    const Case kCases[] = {
        {"shared", true, false, {true, true, true}, "Guardado · se aplica la próxima vez que abras el juego"},
        {"not shared",
         false,
         false,
         {true, false, false},
         "Guardado · se aplica la próxima vez que abras el juego"},
        {"the second game fails", true, true, {true, false, false}, "Vexmoor II: No se pudo escribir "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BuiltGames g;
        g.ui.collection.share[kShareAudio] = c.shared;
        // A folder under the file's own name makes the write fail without touching permissions.
        if (c.second_broken) fs::create_directories(g.settings(1));
        g.ui.page_settings.audio.volume = 42;
        std::vector<Action> actions{Action(kSaveAudioAction, 0)};
        apply_actions(g.ui, app, actions);
        for (std::size_t i = 0; i < 3; ++i) {
            // The broken case has a folder here and an unshared game has nothing, so the file type
            // is checked before reading.
            const bool has = fs::is_regular_file(g.settings(i)) &&
                             test_support::read_file(g.settings(i)).find("volume = 42") != std::string::npos;
            EXPECT_EQ(has, c.written[i]) << "game " << i;
        }
        // rfind from position 0 tests for a prefix: the failure text ends with something that
        // varies by run, so only its start is compared.
        EXPECT_EQ(g.ui.toast.text.rfind(c.toast, 0), 0u) << g.ui.toast.text;
        EXPECT_GT(g.ui.toast.seconds, 0);
    }
}

TEST(SavedSettings, TheWidescreenRowsWriteTheOpenGameOnlyWhateverTheShareFlag) {
    Installer installer{ToolchainPin{}};
    App app{installer};
    BuiltGames g;
    g.ui.page_settings.widescreen = {true, true, true};
    std::vector<Action> actions{Action(kSaveWidescreenAction, 0)};
    apply_actions(g.ui, app, actions);
    const fs::path state = fs::path("mods") / "state.toml";
    // Widescreen goes to mods/state.toml, not settings.toml. The other two games must not even get
    // the file.
    EXPECT_NE(test_support::read_file(g.ui.collection.games[0].build_dir / state).find("21:9"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(g.ui.collection.games[1].build_dir / state));
    EXPECT_FALSE(fs::exists(g.ui.collection.games[2].build_dir / state));
}

// ---------------------------------------------------------------- widgets, in a bare window at (0, 0)

// One frame of `draw` inside a window without padding at the display's corner: a row's control starts
// at x = kControlColumn and the first row's control is at y 0..19.
template <class Draw>
void bare_frame(HeadlessGui& gui, Draw&& draw) {
    gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 600));
        // Begin reads the padding, so it is popped right after and the rows are drawn with the
        // normal style.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar();
        draw();
        ImGui::End();
    });
}

TEST(ShareToggle, OnWritesTheStateFileThenTheSectionAndOffTheStateFileOnly) {
    HeadlessGui gui;
    UiState ui;
    open_page(ui);
    ui.collection.share[kShareAudio] = false;
    // Does nothing when applied; the test only looks for its name among the recorded actions.
    const ActionKind save = {"save_audio_test", [](UiState&, App&, const Action&) {}};
    std::vector<Action> actions;
    const FrameInput input;
    const Installer::State install;
    // The mouse is 10 pixels into the control and, at y 8, inside its height of 0 to 19. The three
    // frames of a click add to the same list.
    auto frame = [&](float y, bool down) {
        gui.mouse(kControlColumn + 10, y, down);
        bare_frame(gui, [&] {
            Frame f{input, install, 0.0f, true, actions};
            draw_share_toggle(ui, f, kShareAudio, save);
        });
    };
    // The flag starts false, so the first click turns it on and the second turns it off.
    for (bool expected : {true, false}) {
        SCOPED_TRACE(expected);
        actions.clear();
        frame(8, false);
        frame(8, true);
        frame(8, false);
        EXPECT_EQ(ui.collection.share[kShareAudio], expected);
        const std::vector<std::string> names = expected
                                                   ? std::vector<std::string>{"save_state", "save_audio_test"}
                                                   : std::vector<std::string>{"save_state"};
        EXPECT_EQ(action_names(actions), names);
        // Starts at 1 to skip save_state; when turned off there is no second action and nothing is
        // checked.
        for (std::size_t i = 1; i < actions.size(); ++i) EXPECT_EQ(actions[i].game, 1);
    }
    EXPECT_TRUE(ui.collection.share[kShareVideo]);  // the other flags stay
}

TEST(RowWidgets, SlidersReportOnceWhenReleasedAfterAChange) {
    HeadlessGui gui;
    int value = 640;
    std::vector<bool> reports;
    auto frame = [&](float x, bool down) {
        gui.mouse(x, 8, down);
        bare_frame(gui,
                   [&] { reports.push_back(set_slider_int("Ancho", nullptr, &value, 640, 3840, "%d px")); });
    };
    // Far enough from the left end that the click lifts the value off its minimum of 640.
    const float x = kControlColumn + 40;
    frame(x, false);
    frame(x, true);  // the click moves the value already
    frame(x + 100, true);
    frame(x + 200, true);
    EXPECT_EQ(reports, (std::vector<bool>{false, false, false, false}));
    frame(x + 200, false);
    EXPECT_TRUE(reports.back());
    EXPECT_GT(value, 640);
    EXPECT_LE(value, 3840);
    // a second click that lands on the same value changes nothing and reports nothing
    const int kept = value;
    // Only the three frames of the second click are judged; the mouse has not moved since the
    // release, so the slider lands on the same value.
    reports.clear();
    frame(x + 200, true);
    frame(x + 200, false);
    frame(x + 200, false);
    EXPECT_EQ(value, kept);
    EXPECT_EQ(reports, (std::vector<bool>{false, false, false}));
}

TEST(RowWidgets, ACheckReportsTheFrameOfTheClickAndAComboKeepsAValueItCannotShow) {
    HeadlessGui gui;
    bool on = false;
    int index = 9;
    const char* items[] = {"a", "b"};
    std::vector<bool> checks;
    std::vector<bool> combos;
    auto frame = [&](bool down) {
        // The mouse stays on the check's row, so the combo below is drawn but never clicked. Its
        // index 9 lies past its two items and must survive that.
        gui.mouse(kControlColumn + 10, 8, down);
        bare_frame(gui, [&] {
            checks.push_back(set_check("Check", "", &on));
            combos.push_back(set_combo("Combo", nullptr, &index, items, 2));
        });
    };
    frame(false);
    frame(true);
    frame(false);
    EXPECT_TRUE(on);
    // The check reports in the third frame, the one of the release, not in the frame of the press.
    EXPECT_EQ(checks, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(combos, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(index, 9);
}

TEST(SaveResult, TheToastSaysSavedOrTheError) {
    UiState ui;
    // The error text is passed on success too, to show that it does not reach the toast.
    show_save_result(ui, true, "ignored");
    EXPECT_EQ(ui.toast.text, "Guardado · se aplica la próxima vez que abras el juego");
    EXPECT_FLOAT_EQ(ui.toast.seconds, kToastSeconds);
    show_save_result(ui, false, "Vexmoor II: No se pudo escribir /x/settings.toml");
    EXPECT_EQ(ui.toast.text, "Vexmoor II: No se pudo escribir /x/settings.toml");
}

}  // namespace
