// The crash screen headless: every report shape draws a balanced frame, the buttons record their
// actions, Escape and pad B close it only when navigation is allowed, the copy leaves the toast, and
// damaged runtime files still copy the whole report.
#include "launcher/ui/crash_screen.h"

#include <ctime>

#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/install/installer.h"
#include "launcher/settings/crash_report.h"
#include "launcher/ui/app.h"
#include "launcher/ui/model/crash_model.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"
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
    EXPECT_EQ(actions[0].text, ui.crash_info.summary());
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

// A crash file and a report holding NUL bytes and bytes that are no UTF-8: the copied report is the whole
// summary, with the same '?' as the screen's rows and crash text, and Python's strict decoder takes it.
TEST(CrashScreen, CopiesTheWholeReportOfDamagedFiles) {
    test_support::ScratchDir dir;
    GameEntry game;
    game.build_dir = dir / "build-release";
    test_support::write_file(game.build_dir / "psx_crash.txt",
                             std::string("GURU\0MEDITATION \xC0\x80 at \xFF\n", 24));
    test_support::write_file(game.build_dir / "psx_last_run_report.json",
                             std::string("{\"reason\": \"bad\0op\xE2\x82\"}", 22));
    HeadlessGui gui;
    UiState ui;
    crashed_game(ui, read_crash(game, static_cast<int64_t>(std::time(nullptr)) - 60, 3));
    const std::vector<Action> actions =
        click(gui, ui, draw_crash_screen, {}, button_x(0, {220, 200, 260}), button_row_y());
    ASSERT_EQ(action_names(actions), std::vector<std::string>{"copy_crash_report"});
    const std::string& copied = actions[0].text;
    EXPECT_EQ(copied,
              "Vexmoor Ashcrown - reporte de error\n"
              "Código de salida: 0x00000003\n"
              "Motivo: bad?op?\n"
              "\npsx_crash.txt:\nGURU?MEDITATION ?? at ?\n"
              "\nCarpeta: " +
                  game.build_dir.string() + "\n");

    const std::vector<CrashRow> rows = crash_rows(ui.crash_info);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].value, "bad?op?");
    EXPECT_EQ(ui.crash_info.crash_text, "GURU?MEDITATION ?? at ?");

    test_support::write_file(dir / "copied.txt", copied);
    EXPECT_EQ(test_support::python_output("import sys\n"
                                          "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                                          "print(len(text.splitlines()), '\\0' in text)\n",
                                          {(dir / "copied.txt").string()}),
              "8 False\n");
}

}  // namespace
