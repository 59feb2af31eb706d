// The library headless: navigation by keys, pad and mouse, what its controls record, and the discs
// folder hand-over with the repository's disc fixtures.
#include "launcher/ui/library.h"

#include <algorithm>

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

// The windows named like `name` that the stretches cross, each as one stretch, in order.
std::vector<HoverSpan> windows_along(const std::vector<HoverSpan>& spans, const char* name) {
    // A window appears as several stretches when the line crosses items inside it, so neighbours
    // with the same full window name are joined by moving the end of the last one. The item is set
    // to 0 because the result stands for a whole window.
    std::vector<HoverSpan> windows;
    for (const HoverSpan& span : spans) {
        // Skipped stretches don't end a window: if the same window follows one, it still extends
        // the last entry.
        if (!span.in_window(name)) continue;
        if (!windows.empty() && windows.back().window == span.window)
            windows.back().to = span.to;
        else
            windows.push_back({0, span.window, span.from, span.to});
    }
    return windows;
}

TEST(Library, KeysAndPadMoveTheSelectionOnlyWhenNavigationIsAllowed) {
    struct Case {
        const char* name;
        int n, start;
        // Each case fills both key and pad, but use_pad decides which one is pressed; the other
        // value has no effect.
        NavKey key;
        GamepadButton pad;
        bool use_pad, allowed;
        int expected;
    };
    // The selection moves by one and wraps at both ends: with 3 games, left from 0 gives 2 and
    // right from 2 gives 0. With a single game the neighbour is the game itself, so it stays at 0.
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
        // Moving the selection changes ui directly and leaves nothing for the caller to apply.
        EXPECT_TRUE(actions.empty());
    }
}

TEST(Library, AClickOnACardSelectsIt) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 3);
    // the cards as the mouse finds them on a line across the window's middle: three, left to right
    const std::vector<HoverSpan> cards = windows_along(
        gui.hover_line(ImVec2(0, 300), ImVec2(1180, 300), [&] { gui.draw_screen(ui, draw_library); }),
        "/card_");
    // The loop below indexes cards 0 to 2, so another count has to end the test here.
    ASSERT_EQ(cards.size(), 3u);
    // Out of order, so that each later click aims at a card other than the one just selected and
    // has to change the selection.
    for (const int k : {2, 0, 1}) {
        SCOPED_TRACE(k);
        const ImVec2 at = cards[static_cast<std::size_t>(k)].middle();
        // Hover, press and release take one frame each, so that Dear ImGui sees the button change
        // while the mouse is already over the card. HeadlessGui::click would draw the whole
        // launcher, where the positions found above need not hold.
        for (const bool down : {false, true, false}) {
            gui.mouse(at.x, at.y, down);
            EXPECT_TRUE(gui.draw_screen(ui, draw_library).empty());
        }
        EXPECT_EQ(ui.selected_game, k);
    }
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
        // A middle card, so an action for the first game would show up in the check of a.game.
        ui.selected_game = 1;
        GameEntry& game = ui.collection.games[1];
        if (c.installed) game.exe = "/g/vm2";
        // add_games gives each game one disc, so clearing this entry leaves the game without a
        // verified disc.
        if (!c.discs_ok) game.disc_status[0].ok = false;
        FrameInput input;
        input.press(NavKey::kEnter);
        const std::vector<Action> actions = gui.draw_screen(ui, draw_library, input, {}, c.allowed);
        EXPECT_EQ(action_names(actions), c.expected);
        // Runs zero times in the cases that expect no action; there the comparison of names is the
        // whole check.
        for (const Action& a : actions) EXPECT_EQ(a.game, 1);
    }
}

// The items under a line across a whole frame at height y, left to right.
std::vector<HoverSpan> items_along(HeadlessGui& gui, UiState& ui, float y) {
    // Draws the whole launcher at each mouse position. Stretches with item 0 are the gaps between
    // controls and are dropped, so an index in the result counts controls from the left.
    std::vector<HoverSpan> items;
    for (const HoverSpan& span : gui.hover_line(ImVec2(0, y), ImVec2(1180, y), [&] { gui.draw_frame(ui); }))
        if (span.item != 0) items.push_back(span);
    return items;
}

// A click on the middle of what the mouse found; the actions of its three frames.
std::vector<Action> click(HeadlessGui& gui, UiState& ui, const HoverSpan& span) {
    return gui.click(ui, span.middle().x, span.middle().y);
}

// A line through the header's top row (the root window's content starts 22 below the top; a frame
// is 29 high) and the language combo on it.
constexpr float kHeaderY = 42;

TEST(Header, UpdateBannerOpensTheReleasePageAndCloses) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 1);
    ui.has_update = true;
    ui.update = {"v2.0 %s", "https://example.invalid/releases/v2.0"};
    // Showing the banner must record nothing by itself; the page opens on a click.
    EXPECT_TRUE(gui.draw_frame(ui).empty());

    // "Descargar", the close button, then the language combo
    const std::vector<HoverSpan> items = items_along(gui, ui, kHeaderY);
    ASSERT_EQ(items.size(), 3u);
    const std::vector<Action> actions = click(gui, ui, items[0]);
    ASSERT_EQ(action_names(actions), std::vector<std::string>{"shell_open"});
    EXPECT_EQ(actions[0].text, "https://example.invalid/releases/v2.0");

    // The positions found earlier still hold, because the recorded shell_open was not applied and
    // the banner is still there. Closing it clears has_update directly and records no action.
    EXPECT_TRUE(click(gui, ui, items[1]).empty());
    EXPECT_FALSE(ui.has_update);
    EXPECT_EQ(items_along(gui, ui, kHeaderY).size(), 1u);  // the combo alone
}

TEST(Header, ChoosingALanguageSwitchesAtOnceAndSaves) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 1);
    const std::vector<HoverSpan> header = items_along(gui, ui, kHeaderY);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_TRUE(click(gui, ui, header[0]).empty());  // opens the list
    EXPECT_TRUE(gui.draw_frame(ui).empty());         // which finds its size
    // Dear ImGui names a combo's popup by its nesting depth, 00 for the outermost. The lookup
    // comes from imgui_internal.h and gives the position and size needed to sweep the rows.
    const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    // Dear ImGui keeps a window's data after it stops being drawn, so finding it doesn't prove
    // that the list is open.
    ASSERT_TRUE(list->Active);
    // the list's rows, found down its middle; the third is "English"
    const float x = list->Pos.x + list->Size.x / 2;
    std::vector<HoverSpan> rows;
    for (const HoverSpan& span : gui.hover_line(ImVec2(x, list->Pos.y), ImVec2(x, list->Pos.y + list->Size.y),
                                                [&] { gui.draw_frame(ui); }))
        if (span.item != 0 && span.in_window("##Combo_00")) rows.push_back(span);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<Action> actions = click(gui, ui, rows[2]);
    EXPECT_EQ(action_names(actions), std::vector<std::string>{"save_state"});
    EXPECT_EQ(ui.collection.lang, "en");
    EXPECT_EQ(lang(), Lang::English);
    // The language is shared by the whole test program, and other tests compare Spanish texts.
    set_lang(Lang::Spanish);
}

TEST(BottomBar, DiscsFolderAndCloseOnPlay) {
    HeadlessGui gui;
    UiState ui;
    add_games(ui, 2);
    // the bar is the lowest row of the window: found from the bottom up at its left edge
    const std::vector<HoverSpan> up =
        gui.hover_line(ImVec2(40, 700), ImVec2(40, 0), [&] { gui.draw_frame(ui); });
    const auto lowest = std::find_if(up.begin(), up.end(), [](const HoverSpan& s) { return s.item != 0; });
    // Has to come before lowest is dereferenced, which is invalid for end().
    ASSERT_NE(lowest, up.end());
    // the discs folder button, then the close-on-play checkbox
    const std::vector<HoverSpan> bar = items_along(gui, ui, lowest->middle().y);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(action_names(click(gui, ui, bar[0])), std::vector<std::string>{"pick_discs_folder"});
    EXPECT_EQ(action_names(click(gui, ui, bar[1])), std::vector<std::string>{"save_state"});
    EXPECT_TRUE(ui.collection.close_on_play);
}

// ---------------------------------------------------------------- discs folder hand-over

struct PickFixture {
    // Members are built in this order and destroyed in reverse: installer has to exist before app
    // takes it, and the scratch folder goes last, after everything that uses its path.
    ScratchDir dir;
    UiState ui;
    Installer installer{ToolchainPin{}};  // no pinned toolchain: an install that starts fails at once
    App app{installer};

    PickFixture() {
        fs::copy_file(fs::path(QUILLFER_SOURCE_DIR) / "collection.toml", dir / "collection.toml");
        ui.collection_loaded = load_collection(dir.path(), ui.collection, ui.load_error);
        // Lies in the fresh scratch folder, so the file exists only once a test has caused a save.
        ui.state_path = dir / "collection_state.ini";
    }
};

TEST(DiscsFolderPick, AssignsTheFixtureDiscsSavesAndQueuesTheInstallableGames) {
    PickFixture f;
    ASSERT_TRUE(f.ui.collection_loaded) << f.ui.load_error;
    // The pick travels in two steps: on_folder_picked leaves the folder in ui, and
    // take_folder_pick acts on it and empties folder_pick.
    on_folder_picked(f.ui, std::string(QUILLFER_FIXTURES) + "/disc");
    take_folder_pick(f.ui, f.app);

    EXPECT_EQ(f.ui.toast.text, "Encontré 4 disco(s) de la colección");
    EXPECT_FLOAT_EQ(f.ui.toast.seconds, kToastSeconds);
    for (const GameEntry& game : f.ui.collection.games) EXPECT_TRUE(game.discs_ok()) << game.id;
    EXPECT_NE(test_support::read_file(f.ui.state_path).find("launcher.discs_dir"), std::string::npos);
    // The total counts the game started at once, index 0, plus the two waiting in the queue. No
    // view is drawn here, so no advance is recorded and the queue stays as it was filled.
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
    // A folder without discs still gets saved and reported in a toast, while a dropped pick leaves
    // neither toast nor state file. The bytes FF and FE can't occur in UTF-8 text.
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
        // Overrides the result of the fixture's real load, so the unloaded case still has a filled
        // collection that must not be touched.
        f.ui.collection_loaded = c.loaded;
        f.ui.install_view_open = c.view_open;
        on_folder_picked(f.ui, c.folder);
        take_folder_pick(f.ui, f.app);
        EXPECT_EQ(f.ui.toast.text, c.toast);
        EXPECT_TRUE(f.ui.install_queue.empty());
        EXPECT_EQ(f.ui.install_total, 0);
        EXPECT_EQ(fs::exists(f.ui.state_path), c.state_written);
        // A dropped pick is consumed too, so a later call can't act on it again.
        EXPECT_TRUE(f.ui.folder_pick.empty());
    }
}

}  // namespace
