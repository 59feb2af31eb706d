// game.toml's "controller.mouse_camera" and "controller.mouse_buttons" sections.
#include "launcher/settings/mouse_settings.h"

#include <algorithm>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/build_folders.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/settings_keys.h"

namespace {

constexpr std::string_view kCameraTable = "controller.mouse_camera";
constexpr std::string_view kButtonsTable = "controller.mouse_buttons";

// "enabled" is not here: it says whether the project has a mouse camera and is never written.
constexpr std::array<SettingsKey<MouseSettings>, 4> kCameraKeys = {{
    {"chase_yaw_sensitivity", &MouseSettings::chase_yaw_sensitivity},
    {"aim_yaw_sensitivity", &MouseSettings::aim_yaw_sensitivity},
    {"aim_pitch_sensitivity", &MouseSettings::aim_pitch_sensitivity},
    {"invert_y", &MouseSettings::invert_y},
}};

// The && skips the button section when the camera section could not be written. The two sections
// are separate writes to one file, so false can also mean that the camera keys are already stored
// and the buttons are not.
bool write_mouse(const std::filesystem::path& file, const KeyValues& camera, const KeyValues& buttons) {
    return tl::set_keys(file, kCameraTable, camera) && tl::set_keys(file, kButtonsTable, buttons);
}

}  // namespace

void read_mouse(const std::filesystem::path& project, MouseSettings& mouse) {
    const tl::Doc doc = tl::read_toml(project / "game.toml");
    // A project without the camera section has no mouse camera, and a section that lacks "enabled"
    // passes true as the fallback, so it counts as having one.
    mouse.enabled = doc.contains(kCameraTable) && tl::get_bool(doc, kCameraTable, "enabled", true);
    read_settings_keys<MouseSettings>(doc, kCameraTable, kCameraKeys, mouse);
    for (size_t b = 0; b < kMouseButtonKeys.size(); ++b) {
        const std::string target = tl::get_str(doc, kButtonsTable, kMouseButtonKeys[b], "");
        // The match is exact: "cross" is taken, while "Cross" leaves the button as it was.
        if (std::find(kMouseTargetKeys.begin(), kMouseTargetKeys.end(), target) != kMouseTargetKeys.end())
            mouse.buttons[b] = target;
    }
}

bool save_mouse(const GameEntry& game, const MouseSettings& mouse, std::string& error) {
    const KeyValues camera = settings_key_values<MouseSettings>(kCameraKeys, mouse);
    KeyValues buttons;
    // Index b ties a key to its button, so kMouseButtonKeys and MouseSettings::buttons must keep
    // the same order.
    for (size_t b = 0; b < kMouseButtonKeys.size(); ++b)
        buttons.emplace_back(std::string(kMouseButtonKeys[b]), tl::quote(mouse.buttons[b]));
    const std::filesystem::path project_file = game.project / "game.toml";
    // The project file goes first: when it fails, no build folder has been touched yet.
    if (!write_mouse(project_file, camera, buttons)) {
        error = write_failed_message(project_file);
        return false;
    }
    return for_each_build_file(game, "game.toml", error, [&](const std::filesystem::path& file) {
        return write_mouse(file, camera, buttons);
    });
}
