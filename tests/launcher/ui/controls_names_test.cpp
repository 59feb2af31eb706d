// The names the controls section stores and compares are SDL's own: every key cap of the picture and
// every default key round-trips through SDL's key name table, every pad name through its gamepad
// tables, and every gamepad button name SDL gives gets a label of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "launcher/settings/key_maps.h"
#include "launcher/ui/model/bindings.h"
#include "launcher/ui/model/controls_layout.h"

namespace {

void expect_key_round_trip(const char* name) {
    SCOPED_TRACE(name);
    const SDL_Keycode code = SDL_GetKeyFromName(name);
    ASSERT_NE(code, SDLK_UNKNOWN);
    EXPECT_STREQ(SDL_GetKeyName(code), name);
}

TEST(ControlsNames, KeyCapsAndDefaultKeysAreSdlKeyNames) {
    for (const auto& row : kRows)
        for (const KeyCap& key : row) expect_key_round_trip(key.key_name);
    for (const KeyCap& key : kArrowKeys) expect_key_round_trip(key.key_name);
    for (const PadButton& button : kPadButtons)
        if (std::string(button.default_key) != "None") expect_key_round_trip(button.default_key);
}

TEST(ControlsNames, EveryDefaultKeyHasACapSoTheDefaultsShowInThePicture) {
    for (const PadButton& button : kPadButtons) {
        if (std::string(button.default_key) == "None") continue;
        SCOPED_TRACE(button.default_key);
        bool found = false;
        for (const auto& row : kRows)
            for (const KeyCap& key : row) found = found || std::string(key.key_name) == button.default_key;
        for (const KeyCap& key : kArrowKeys) found = found || std::string(key.key_name) == button.default_key;
        EXPECT_TRUE(found);
    }
}

TEST(ControlsNames, DefaultPadBindingsAreSdlButtonOrAxisNames) {
    for (const PadButton& button : kPadButtons) {
        SCOPED_TRACE(button.default_pad);
        const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button.default_pad);
        if (b != SDL_CONTROLLER_BUTTON_INVALID) {
            EXPECT_STREQ(SDL_GameControllerGetStringForButton(b), button.default_pad);
            continue;
        }
        const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(button.default_pad);
        ASSERT_NE(a, SDL_CONTROLLER_AXIS_INVALID);
        EXPECT_STREQ(SDL_GameControllerGetStringForAxis(a), button.default_pad);
    }
}

TEST(ControlsNames, SdlGamepadNamesGetTheirLabels) {
    // the buttons of a common gamepad (the guide button and the newer extras are not bound)
    for (int b = SDL_CONTROLLER_BUTTON_A; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) {
        if (b == SDL_CONTROLLER_BUTTON_GUIDE) continue;
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
        SCOPED_TRACE(name);
        EXPECT_NE(pad_source_label(name), name);
        EXPECT_EQ(SDL_GameControllerGetButtonFromString(name), b);
    }
    for (SDL_GameControllerAxis a : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        const char* name = SDL_GameControllerGetStringForAxis(a);
        SCOPED_TRACE(name);
        EXPECT_NE(pad_source_label(name), name);
        EXPECT_EQ(SDL_GameControllerGetAxisFromString(name), a);
    }
    // stick directions are shown as stored
    EXPECT_EQ(
        pad_source_label(std::string(SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_LEFTX)) + "-"),
        "leftx-");
}

}  // namespace
