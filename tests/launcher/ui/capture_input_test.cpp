// The binding capture inside the event loop, driven by an in-process SDL virtual gamepad and pushed key
// events: what a capture takes, what still reaches the screens, and that the press which ends a
// capture does not also press the focused widget of the table (which would start the capture again).
// Also the input cooldown after a game, played through the launcher's own play with the fake game
// program: no key or pad button moves Dear ImGui's keyboard frame or presses the framed button while it
// runs, nor one held since then when it ends.
#include <functional>

#include <SDL2/SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/install/installer.h"
#include "launcher/settings/game_settings.h"
#include "launcher/ui/app.h"
#include "launcher/ui/controls_section.h"
#include "launcher/ui/input.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/model/page_model.h"
#include "launcher/ui/play.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/fake_game_helpers.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

constexpr int kGame = 1;             // the installed one
constexpr int kPadRow = 4;           // "cross"
constexpr float kPadColumnX = 1050;  // inside the table's last column at 1180 pixels

class CaptureInput : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        // the dummy window never has focus; without this SDL drops every gamepad event
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("capture", 0, 0, 1180, 700, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        ImGui_ImplSDL2_InitForOpenGL(window_, nullptr);
        backend_ = true;
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;

        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();

        add_installed_games(ui_, scratch_.path());
        ui_.selected_game = kGame;
        ui_.page_open = true;
        ui_.page_section = kControlsSection;
        ui_.page_settings = load_game_settings(ui_.collection.games[kGame]);  // the defaults
        step();
        step();
    }

    void TearDown() override {
        if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
        if (backend_) ImGui_ImplSDL2_Shutdown();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // One loop iteration: events, the capture's end, the cooldown counted as the loop counts it for a frame
    // drawn at the nominal rate, one frame of the section (mouse as last set by `mouse`).
    FrameInput step() {
        SDL_JoystickUpdate();
        const FrameInput input = poll_input(ui_, 0);
        if (input.captured) apply_captured(ui_, *input.captured);
        ui_.input_cooldown = tick_cooldown(ui_.input_cooldown, kNominalFrameSeconds);
        ImGui_ImplSDL2_NewFrame();
        ImGui::GetIO().MousePos = mouse_;
        ImGui::GetIO().MouseDown[0] = mouse_down_;
        gui_.draw_screen(ui_, draw_controls_section, input);
        return input;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }

    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis a, int value) {
        SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value));
    }
    void key(SDL_Scancode code, bool down, int repeat = 0) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = static_cast<Uint8>(repeat);
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&event);
    }
    void window_event(SDL_WindowEventID what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(what);
        event.window.windowID = SDL_GetWindowID(window_);
        SDL_PushEvent(&event);
    }
    // The page's game played through: the launcher waits for it and takes its input back.
    void game_ended() {
        Installer installer;
        App app{installer, window_};
        play_game(ui_, app, kGame);
        ASSERT_EQ(ui_.play_message, "Juego g2 se cerró.");
    }
    void tap(SDL_Scancode code) {
        key(code, true);
        step();
        key(code, false);
        step();
    }

    // Clicks the button of `row` in the column at x (found by moving the mouse down the table).
    void click_row(float x, int row) {
        bool found = false;
        for (float y = 0; y < 700 && !found; y += 4) {
            mouse_ = ImVec2(x, y);
            step();
            found = ui_.table_hover == row;
        }
        ASSERT_TRUE(found);
        mouse_down_ = true;
        step();
        mouse_down_ = false;
        step();
        mouse_ = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    test_support::ScratchDir scratch_;
    HeadlessGui gui_;
    UiState ui_;
    SDL_Window* window_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;
    bool backend_ = false;
    ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
    bool mouse_down_ = false;
};

TEST_F(CaptureInput, PadCaptureTakesButtonsAndSticksPastTheThresholdAndLeavesOtherInputAlone) {
    struct Case {
        const char* name;
        SDL_GameControllerButton button;  // or INVALID for an axis
        SDL_GameControllerAxis axis;
        int value;
        const char* stored;  // "" = the capture keeps waiting
    };
    const Case kCases[] = {
        {"face button", SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_AXIS_INVALID, 0, "y"},
        {"shoulder (not the section key)", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_AXIS_INVALID, 0,
         "leftshoulder"},
        {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_AXIS_INVALID, 0,
         "rightshoulder"},
        {"B (not back to the library)", SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_AXIS_INVALID, 0, "b"},
        {"stick fully left", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, -32768, "leftx-"},
        {"stick down", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_RIGHTY, 30000, "righty+"},
        {"trigger has no sign", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767,
         "lefttrigger"},
        {"small stick move", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, 20000, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ui_.page_settings.controls.pad[kPadRow] = "before";
        ui_.capture = {CaptureMode::kPad, kPadRow};
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) button(c.button, true);
        if (c.axis != SDL_CONTROLLER_AXIS_INVALID) axis(c.axis, c.value);
        const FrameInput input = step();
        EXPECT_FALSE(input.pad.any());  // the capture took it: no screen shortcut sees it
        EXPECT_EQ(input.captured.has_value(), c.stored[0] != '\0');
        if (c.stored[0] == '\0') {
            EXPECT_EQ(ui_.capture.mode, CaptureMode::kPad);
            EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow], "before");
        } else {
            EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
            EXPECT_EQ(ui_.input_cooldown.frames, 5);  // 6, less this frame's count
            EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow], c.stored);
        }
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) button(c.button, false);
        if (c.axis != SDL_CONTROLLER_AXIS_INVALID) axis(c.axis, 0);
        ui_.capture = {};
        steps(8);
    }

    // after the capture, with the button let go and the cooldown over, the shortcuts reach the screens
    button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_TRUE(step().pressed(GamepadButton::kLeftShoulder));
    button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    step();
}

TEST_F(CaptureInput, KeyDuringPadCaptureAndPadDuringKeyCaptureKeepItOpen) {
    ui_.capture = {CaptureMode::kPad, kPadRow};
    tap(SDL_SCANCODE_W);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kPad);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
    EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow], "a");
    steps(8);

    ui_.capture = {CaptureMode::kKeyboard, kPadRow};
    button(SDL_CONTROLLER_BUTTON_A, true);
    step();
    button(SDL_CONTROLLER_BUTTON_A, false);
    step();
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    key(SDL_SCANCODE_G, true, 1);  // a repeat is not a press
    step();
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    tap(SDL_SCANCODE_G);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
    EXPECT_EQ(ui_.page_settings.controls.keys[kPadRow], "G");
}

// Events queued behind the one that ends a capture, in the same poll, reach the screens; those before
// it stay with the capture.
TEST_F(CaptureInput, EventsAfterTheOneThatEndsACaptureReachTheScreensInTheSameFrame) {
    ui_.capture = {CaptureMode::kPad, kPadRow};
    key(SDL_SCANCODE_UP, true);  // a key during a pad capture: dropped
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_DOWN, true);
    const FrameInput input = step();
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
    EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow], "a");
    EXPECT_FALSE(input.pressed(NavKey::kUp));
    EXPECT_FALSE(input.pressed(NavKey::kEscape));
    EXPECT_TRUE(input.pressed(NavKey::kDown));
    for (SDL_Scancode code : {SDL_SCANCODE_UP, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN}) key(code, false);
    steps(8);
}

// The player moves onto a table button with the pad, presses A to start a pad capture, then presses A
// to bind it. That second A must not also press the still focused button.
TEST_F(CaptureInput, ThePadButtonThatEndsACaptureDoesNotStartItAgain) {
    click_row(kPadColumnX, kPadRow);  // focus the pad button of the row (and start a capture)
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kPad);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kNone);
    steps(8);

    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);  // to the next row, with the pad
    steps(2);
    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    steps(8);
    button(SDL_CONTROLLER_BUTTON_A, true);
    steps(2);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kPad);
    ASSERT_EQ(ui_.capture.row, kPadRow + 1);
    button(SDL_CONTROLLER_BUTTON_A, false);
    steps(2);

    button(SDL_CONTROLLER_BUTTON_X, true);  // held over several frames
    steps(4);
    EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow + 1], "x");
    button(SDL_CONTROLLER_BUTTON_X, false);
    steps(8);

    ui_.capture = {CaptureMode::kPad, kPadRow + 1};
    button(SDL_CONTROLLER_BUTTON_A, true);
    steps(4);
    EXPECT_EQ(ui_.page_settings.controls.pad[kPadRow + 1], "a");
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "the A that was bound pressed the focused button";
    button(SDL_CONTROLLER_BUTTON_A, false);
    steps(8);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
}

// The same with the keyboard: Space binds, and its held repeats must not press the focused button.
TEST_F(CaptureInput, AHeldKeyThatEndsACaptureDoesNotStartItAgain) {
    const float key_column_x = kPadColumnX - 200;
    click_row(key_column_x, kPadRow);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kNone);
    steps(8);

    tap(SDL_SCANCODE_DOWN);  // to the next row, with the keyboard
    steps(8);
    tap(SDL_SCANCODE_SPACE);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    ASSERT_EQ(ui_.capture.row, kPadRow + 1);

    key(SDL_SCANCODE_SPACE, true);
    step();
    EXPECT_EQ(ui_.page_settings.controls.keys[kPadRow + 1], "Space");
    for (int i = 0; i < 10; ++i) {
        key(SDL_SCANCODE_SPACE, true, 1);
        step();
    }
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "the held key pressed the focused button";
    key(SDL_SCANCODE_SPACE, false);
    steps(8);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone);
}

// A key pressed and let go within one frame (a quick tap while a frame is slow) still reaches Dear
// ImGui: the release waits for the next frame, so the move and the press both happen.
TEST_F(CaptureInput, AKeyTappedWithinOneFrameStillMovesAndPresses) {
    const float key_column_x = kPadColumnX - 200;
    click_row(key_column_x, kPadRow);  // focus the key button of the row (and start a capture)
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kNone);
    steps(8);

    for (SDL_Scancode code : {SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE}) {
        key(code, true);
        key(code, false);
        steps(2);
    }
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kKeyboard) << "the quick Space did not press the button";
    EXPECT_EQ(ui_.capture.row, kPadRow + 1) << "the quick Down did not move to the next row";
    tap(SDL_SCANCODE_ESCAPE);
    steps(8);
}

// A key's repeats reach the screens while the key is held since a press that reached them, and stay away
// once that press was forgotten: the window lost focus, or a game ran meanwhile.
TEST_F(CaptureInput, AKeyRepeatReachesTheScreensOnlyWhileItsPressIsHeldThere) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool repeat_reaches;
    };
    const Case kCases[] = {
        {"held", [] {}, true},
        {"focus lost", [this] { window_event(SDL_WINDOWEVENT_FOCUS_LOST); }, false},
        {"focus lost and back",
         [this] {
             window_event(SDL_WINDOWEVENT_FOCUS_LOST);
             step();
             window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
         },
         false},
        {"a game ran", [this] { game_ended(); }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        key(SDL_SCANCODE_BACKSPACE, true);
        ASSERT_TRUE(step().pressed(NavKey::kBackspace));
        c.meanwhile();
        steps(20);  // past any cooldown
        EXPECT_EQ(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Backspace)), c.repeat_reaches)
            << "whether Dear ImGui still holds the key";
        key(SDL_SCANCODE_BACKSPACE, true, 1);
        EXPECT_EQ(step().pressed(NavKey::kBackspace), c.repeat_reaches);
        key(SDL_SCANCODE_BACKSPACE, false);
        steps(2);
    }
}

// After a game the cooldown keeps keys and pad buttons from Dear ImGui's navigation: a tap moves or
// presses nothing, and neither does a key or button still held when it runs out. The framed button is a
// table cell, whose press would start a capture.
TEST_F(CaptureInput, DuringTheCooldownAfterAGameNoKeyOrButtonMovesOrPressesTheFramedButton) {
    const float key_column_x = kPadColumnX - 200;
    click_row(key_column_x, kPadRow + 1);  // focus the key cell below the row (and start a capture)
    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ui_.capture.mode, CaptureMode::kNone);
    steps(8);
    tap(SDL_SCANCODE_UP);  // shows the keyboard frame, on the row's key cell
    steps(8);

    game_ended();
    for (SDL_Scancode code : {SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE}) {
        const FrameInput down = (key(code, true), step());
        EXPECT_FALSE(down.keys.any()) << "a screen shortcut saw a key during the cooldown";
        key(code, false);
        step();
    }
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "Space during the cooldown pressed the framed cell";
    game_ended();
    button(SDL_CONTROLLER_BUTTON_A, true);
    steps(2);
    button(SDL_CONTROLLER_BUTTON_A, false);
    steps(2);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "pad A during the cooldown pressed the framed cell";

    // held from the game's end until after the cooldown: the key repeats, the button stays down
    game_ended();
    for (int i = 0; i < 25; ++i) {
        key(SDL_SCANCODE_SPACE, true, i == 0 ? 0 : 1);
        step();
    }
    EXPECT_EQ(ui_.input_cooldown.frames, 0);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "a Space held through the cooldown pressed the cell";
    key(SDL_SCANCODE_SPACE, false);
    steps(2);
    game_ended();
    button(SDL_CONTROLLER_BUTTON_A, true);
    steps(25);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kNone) << "an A held through the cooldown pressed the cell";
    button(SDL_CONTROLLER_BUTTON_A, false);
    steps(2);

    // afterwards the frame is where it was: Space on it starts the capture of the same row
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    EXPECT_EQ(ui_.capture.row, kPadRow) << "a key during the cooldown moved the keyboard frame";
    tap(SDL_SCANCODE_ESCAPE);
    steps(8);
    button(SDL_CONTROLLER_BUTTON_A, true);  // and the pad presses again once let go
    steps(2);
    EXPECT_EQ(ui_.capture.mode, CaptureMode::kKeyboard);
    button(SDL_CONTROLLER_BUTTON_A, false);
    tap(SDL_SCANCODE_ESCAPE);
    steps(8);
}

}  // namespace
