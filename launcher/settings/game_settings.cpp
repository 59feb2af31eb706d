// Loading a game's settings from all its files, and sharing settings between the games of the collection.
#include "launcher/settings/game_settings.h"

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/build_folders.h"
#include "launcher/settings/key_map_ini.h"
#include "launcher/settings/key_maps.h"
#include "launcher/settings/mod_state.h"
#include "launcher/settings/runtime_settings.h"

namespace {

// keybinds.ini as the runtime ships it: cross empty, or the four face buttons on X, S, Z and A.
bool is_factory_keybinds(const std::filesystem::path& build_dir) {
    const tl::Doc doc = read_key_map(build_dir / "keybinds.ini");
    const std::string cross = key_map_value(doc, "player1", "cross", "");
    if (cross.empty()) return true;
    return cross == "X" && key_map_value(doc, "player1", "circle", "") == "S" &&
           key_map_value(doc, "player1", "square", "") == "Z" &&
           key_map_value(doc, "player1", "triangle", "") == "A";
}

}  // namespace

GameSettings load_game_settings(const GameEntry& game) {
    GameSettings settings;
    const std::filesystem::path folder = settings_read_dir(game);
    const tl::Doc runtime = tl::read_toml(folder / "settings.toml");
    read_video_audio(runtime, settings.video, settings.audio);
    read_widescreen(game, folder, settings.widescreen);
    read_mouse(game.project, settings.mouse);
    read_comfort_switches(runtime, settings.comfort);
    read_fast_loading(folder, settings.comfort);
    read_controls(folder, settings.controls);
    return settings;
}

const GameEntry* shared_source(const Collection& collection, const GameEntry& game) {
    for (const GameEntry& other : collection.games)
        if (other.id != game.id && !other.exe.empty() && has_marker(other)) return &other;
    return nullptr;
}

void apply_shared_sections(const Collection& collection, const GameEntry& target, const GameEntry& source) {
    const GameSettings settings = load_game_settings(source);
    // each part is tried whatever happened to the one before; the target is reported nowhere
    std::string ignored;
    if (collection.share[kShareVideo]) save_video(target, settings.video, ignored);
    if (collection.share[kShareAudio]) save_audio(target, settings.audio, ignored);
    if (collection.share[kShareComfort]) save_comfort(target, settings.comfort, ignored);
    if (collection.share[kShareMouse] && settings.mouse.enabled && load_game_settings(target).mouse.enabled)
        save_mouse(target, settings.mouse, ignored);
}

bool ensure_launcher_controls(const GameEntry& game, const GameEntry* source) {
    if (game.build_dir.empty() || has_marker(game)) return true;
    if (is_factory_keybinds(game.build_dir)) {
        const ControlSettings controls = source ? load_game_settings(*source).controls : default_controls();
        std::string ignored;
        // no marker on failure, so the next call tries again
        if (!save_controls(game, controls, ignored)) return false;
    }
    // a marker that cannot be written only means the check runs again next time
    write_marker(game);
    return true;
}
