// SDL2 events -> FrameInput. Screens never see SDL types; this file is the only one that reads events.
#include "launcher/ui/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "launcher/ui/keyboard_frame.h"
#include "launcher/ui/model/capture_filter.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/ui_state.h"

namespace {

struct KeyRow {
    SDL_Keycode key;
    NavKey nav;
};
constexpr std::array<KeyRow, 10> kKeys = {{
    {SDLK_LEFT, NavKey::kLeft},
    {SDLK_RIGHT, NavKey::kRight},
    {SDLK_UP, NavKey::kUp},
    {SDLK_DOWN, NavKey::kDown},
    {SDLK_RETURN, NavKey::kEnter},
    {SDLK_KP_ENTER, NavKey::kEnter},
    {SDLK_ESCAPE, NavKey::kEscape},
    {SDLK_BACKSPACE, NavKey::kBackspace},
    {SDLK_DELETE, NavKey::kDelete},
    {SDLK_TAB, NavKey::kTab},
}};

static_assert(static_cast<int>(GamepadButton::kDpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
              "GamepadButton follows SDL's button numbering");

// The event as the running capture takes it, or nothing when it goes on to the interface.
bool as_capture_event(const SDL_Event& event, CaptureMode mode, CaptureEvent& out) {
    const bool key_down = event.type == SDL_KEYDOWN;
    if (mode == CaptureMode::kKeyboard) {
        if (!key_down || event.key.repeat != 0) return false;
        out.kind = CaptureEvent::Kind::kKey;
        out.name = SDL_GetKeyName(event.key.keysym.sym);
        out.escape = event.key.keysym.sym == SDLK_ESCAPE;
        return true;
    }
    if (mode == CaptureMode::kPad) {
        if (key_down && event.key.keysym.sym == SDLK_ESCAPE) {
            out.kind = CaptureEvent::Kind::kKey;
            out.name = SDL_GetKeyName(SDLK_ESCAPE);
            out.escape = true;
            return true;
        }
        if (event.type == SDL_CONTROLLERAXISMOTION) {
            const auto axis = static_cast<SDL_GameControllerAxis>(event.caxis.axis);
            const char* name = SDL_GameControllerGetStringForAxis(axis);
            out.kind = CaptureEvent::Kind::kPadAxis;
            out.name = name != nullptr ? name : "";
            out.axis = event.caxis.axis;
            out.value = event.caxis.value;
            return true;
        }
        if (event.type == SDL_CONTROLLERBUTTONDOWN) {
            const auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
            const char* name = SDL_GameControllerGetStringForButton(button);
            out.kind = CaptureEvent::Kind::kPadButton;
            out.name = name != nullptr ? name : "";
            return true;
        }
    }
    return false;
}

// The key or pad input a capture just took, to be kept from Dear ImGui until it is let go.
CaptureHold held_after_capture(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            return {CaptureHold::Kind::kKey, -1, event.key.keysym.scancode};
        case SDL_CONTROLLERBUTTONDOWN:
            return {CaptureHold::Kind::kPadButton, event.cbutton.which, event.cbutton.button};
        case SDL_CONTROLLERAXISMOTION:
            if (std::abs(event.caxis.value) >= kAxisCaptureThreshold)
                return {CaptureHold::Kind::kPadAxis, event.caxis.which, event.caxis.axis};
            return {};
        default:
            return {};
    }
}

// The held input was let go (or its gamepad went away).
bool lets_go(const SDL_Event& event, const CaptureHold& hold) {
    switch (hold.kind) {
        case CaptureHold::Kind::kNone:
            return false;
        case CaptureHold::Kind::kKey:
            return event.type == SDL_KEYUP && event.key.keysym.scancode == hold.code;
        case CaptureHold::Kind::kPadButton:
        case CaptureHold::Kind::kPadAxis:
            break;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) return event.cdevice.which == hold.device;
    if (hold.kind == CaptureHold::Kind::kPadButton)
        return event.type == SDL_CONTROLLERBUTTONUP && event.cbutton.which == hold.device &&
               event.cbutton.button == hold.code;
    return event.type == SDL_CONTROLLERAXISMOTION && event.caxis.which == hold.device &&
           event.caxis.axis == hold.code && std::abs(event.caxis.value) < kAxisRestZone;
}

// Key input Dear ImGui must not see: any key press or typed text while a capture runs (a held key's
// repeats would press the focused widget), and the repeats and text of the key that ended one.
bool kept_from_gui(const SDL_Event& event, CaptureMode capturing, const CaptureHold& hold) {
    const bool key_hold = hold.kind == CaptureHold::Kind::kKey;
    if (event.type == SDL_TEXTINPUT) return capturing != CaptureMode::kNone || key_hold;
    if (event.type != SDL_KEYDOWN) return false;
    return capturing != CaptureMode::kNone || (key_hold && event.key.keysym.scancode == hold.code);
}

bool holds(const std::vector<int>& keys, int code) {
    return std::find(keys.begin(), keys.end(), code) != keys.end();
}

// Key and pad input the input cooldown keeps from the interface: presses during it, the repeats of a
// key whose press Dear ImGui never saw (held since the cooldown or since a game ended), and the text
// that comes with a key kept away. `key_kept`: whether the last key-down of this poll was kept.
bool kept_by_cooldown(const SDL_Event& event, const UiState& ui, bool& key_kept) {
    const int cooldown = ui.input_cooldown.frames;
    switch (event.type) {
        case SDL_KEYDOWN: {
            const bool seen = holds(ui.gui_held_keys, event.key.keysym.scancode);
            key_kept = !key_reaches_interface(cooldown, true, event.key.repeat != 0, seen);
            return key_kept;
        }
        case SDL_TEXTINPUT:
            return cooldown > 0 || key_kept;
        case SDL_CONTROLLERBUTTONDOWN:
            return cooldown > 0;
        default:
            return false;
    }
}

// Notes the keys whose press Dear ImGui saw and has not seen let go of, as it holds them itself: a key
// repeat reaches it only while its key is held there. Dear ImGui lets go of every key when the window
// loses focus.
void note_gui_key(std::vector<int>& held, const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN && !holds(held, event.key.keysym.scancode))
        held.push_back(event.key.keysym.scancode);
    if (event.type == SDL_KEYUP) std::erase(held, static_cast<int>(event.key.keysym.scancode));
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) held.clear();
}

// No button of any open gamepad is down and no stick or trigger is out of its rest zone.
bool pads_at_rest() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (pad == nullptr) continue;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0) return false;
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            if (std::abs(SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a))) >=
                kAxisRestZone)
                return false;
    }
    return true;
}

}  // namespace

FrameInput poll_input(UiState& ui, uint32_t window_id) {
    FrameInput input;
    // The capture counts as over from the event that ends it: the events after it in this poll go to
    // the interface, while the loop applies the ending event once polling is done.
    CaptureMode capturing = ui.capture.mode;
    // Dear ImGui 1.86 reads each key once a frame, as held or not, so a key pressed and let go within
    // one poll (a quick tap during a slow frame) would never reach it: the release, and every event
    // behind it, waits in SDL's queue for the next frame.
    std::vector<SDL_Scancode> pressed_in_poll;
    bool key_kept = false;
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == SDL_KEYUP && std::find(pressed_in_poll.begin(), pressed_in_poll.end(),
                                                 event.key.keysym.scancode) != pressed_in_poll.end())
            break;
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
        input.any = true;
        if (event.type == SDL_CONTROLLERDEVICEADDED) SDL_GameControllerOpen(event.cdevice.which);

        CaptureEvent capture;
        if (capturing != CaptureMode::kNone && as_capture_event(event, capturing, capture)) {
            if (filter_capture(capturing, capture).kind != CaptureOutcome::Kind::kWait) {
                input.captured = std::move(capture);
                capturing = CaptureMode::kNone;
            }
            ui.capture_hold = held_after_capture(event);
        } else if (kept_from_gui(event, capturing, ui.capture_hold) ||
                   kept_by_cooldown(event, ui, key_kept)) {
            // dropped: neither Dear ImGui nor the screens' shortcuts see it
        } else {
            if (lets_go(event, ui.capture_hold)) ui.capture_hold = {};
            ImGui_ImplSDL2_ProcessEvent(&event);
            note_gui_key(ui.gui_held_keys, event);
            if (event.type == SDL_KEYDOWN) {
                pressed_in_poll.push_back(event.key.keysym.scancode);
                for (const KeyRow& row : kKeys)
                    if (row.key == event.key.keysym.sym) input.press(row.nav);
            } else if (event.type == SDL_CONTROLLERBUTTONDOWN &&
                       event.cbutton.button < static_cast<uint8_t>(GamepadButton::kCount)) {
                input.press(static_cast<GamepadButton>(event.cbutton.button));
            }
        }

        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
             event.window.windowID == window_id))
            input.quit = true;
    }
    // Dear ImGui's backend reads the gamepad's state every frame rather than its events, so during a
    // capture, until the input that ended it is let go, and during the cooldown, its gamepad navigation
    // is switched off.
    ImGuiIO& io = ImGui::GetIO();
    const bool was_on = (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0;
    const bool capture_holds_pad = capturing != CaptureMode::kNone || ui.capture_hold.pad();
    if (pad_nav_on(was_on, ui.input_cooldown.frames, capture_holds_pad, pads_at_rest()))
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    return input;
}

void forget_held_keys(UiState& ui) {
    release_gui_keys();
    ui.gui_held_keys.clear();
}

void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_CONTROLLERDEVICEADDED) SDL_GameControllerOpen(event.cdevice.which);
    }
}

bool wait_for_input(int timeout_ms) {
    return SDL_WaitEventTimeout(nullptr, timeout_ms) != 0;
}
