// The crash screen headless: every report shape draws a balanced frame, the buttons record their
// actions, Escape and pad B close it only when navigation is allowed, and the copy leaves the toast.
#include "launcher/ui/crash_screen.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/ui/headless_gui_helpers.h"
#include "tests/launcher/ui/screen_test_helpers.h"

namespace {

void crashed_game(UiState& ui, CrashInfo info) {
    ui.collection_loaded = true;
    for (int i = 0; i < 2; ++i) {
        GameEntry game;
        game.title = "Juego %s " + std::to_string(i);
        ui.collection.games.push_back(game);
    }
    ui.crash_index = 1;
    ui.crash_info = std::move(info);
    ui.play_message = "Juego 1 terminó con código 3.";
}

CrashInfo full_report() {
    CrashInfo info;
    info.crashed = true;
    info.exit_code = -1073741819;
    info.reason = "%s%s%n";
    info.exit_origin = "runtime";
    info.frame = "1234";
    info.last_func_addr = "0x80012345";
    info.build = "release";
    info.crash_text = std::string(16384, 'x') + "\n%s%n";
    info.folder = "/games/vm2/build-release";
    return info;
}

TEST(CrashScreen, EveryReportDrawsABalancedFrameAndDoesNothingWithoutInput) {
    CrashInfo code_only;
    code_only.exit_code = 3;
    const CrashInfo kReports[] = {full_report(), code_only, CrashInfo{}};
    for (const CrashInfo& report : kReports) {
        HeadlessGui gui;
        // the crash text holds up to 16 KiB of glyphs; the launcher's OpenGL 3 renderer takes draw lists
        // beyond 64 Ki vertices, as this flag tells Dear ImGui
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        UiState ui;
        crashed_game(ui, report);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(gui.draw_frame(ui).empty());
        EXPECT_EQ(ui.crash_index, 1);
    }
    HeadlessGui gui;
    UiState ui;
    crashed_game(ui, full_report());
    ui.crash_index = 7;  // a game the collection does not have
    EXPECT_TRUE(gui.draw_frame(ui).empty());
    EXPECT_EQ(ui.crash_index, -1);
}

TEST(CrashScreen, EscapeAndPadBCloseOnlyWhenNavigationIsAllowed) {
    struct Case {
        const char* name;
        bool pad;
        bool allowed;
        bool closes;
    };
    const Case kCases[] = {
        {"Escape", false, true, true},
        {"pad B", true, true, true},
        {"Escape during the cooldown", false, false, false},
        {"pad B during the cooldown", true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessGui gui;
        UiState ui;
        crashed_game(ui, full_report());
        FrameInput in;
        if (c.pad)
            in.press(GamepadButton::kB);
        else
            in.press(NavKey::kEscape);
        gui.draw_screen(ui, draw_crash_screen, in, {}, c.allowed);
        EXPECT_EQ(ui.crash_index, c.closes ? -1 : 1);
        EXPECT_EQ(ui.play_message.empty(), c.closes);
    }
}

TEST(CrashScreen, ButtonsCopyOpenTheFolderAndGoBack) {
    HeadlessGui gui;
    UiState ui;
    crashed_game(ui, full_report());
    const float y = button_row_y();
    std::vector<Action> actions = click(gui, ui, draw_crash_screen, {}, button_x(0, {220, 200, 260}), y);
    ASSERT_EQ(action_names(actions), std::vector<std::string>{"copy_crash_report"});
    Installer installer;
    App app{installer};
    apply_actions(ui, app, actions);  // without a display the clipboard refuses; the notice shows anyway
    EXPECT_EQ(ui.toast.text, "Reporte copiado: pégalo donde pidas ayuda");
    EXPECT_FLOAT_EQ(ui.toast.seconds, kToastSeconds);

    actions = click(gui, ui, draw_crash_screen, {}, button_x(1, {220, 200, 260}), y);
    ASSERT_EQ(action_names(actions), std::vector<std::string>{"shell_open"});
    EXPECT_EQ(actions[0].text, "/games/vm2/build-release");

    EXPECT_TRUE(click(gui, ui, draw_crash_screen, {}, button_x(2, {220, 200, 260}), y).empty());
    EXPECT_EQ(ui.crash_index, -1);
    EXPECT_TRUE(ui.play_message.empty());
}

}  // namespace
