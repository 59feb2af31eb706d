// keybinds.ini, input.ini, config.ini and the controls marker of a game's build folders.
#include "launcher/settings/key_maps.h"

#include <algorithm>

#include "launcher/collection/collection.h"
#include "launcher/collection/toml_lite.h"
#include "launcher/settings/build_folders.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_map_ini.h"
#include "launcher/settings/settings_keys.h"

namespace {

// Tells the player why deleting the marker may or may not re-apply the launcher's controls.
const std::vector<std::string> kMarkerLines = {
    "Controles escritos por el launcher. Si borras este archivo, el launcher vuelve a",
    "aplicar sus controles solo si keybinds.ini es el de fábrica del runtime.",
};

// Pairs a [KeyMap] key with the value written only when that key is absent from the file.
struct HostKey {
    const char* key;
    const char* value;
};
// Host keys the runtime needs in config.ini; a value the player set is never replaced.
constexpr std::array<HostKey, 2> kHostKeys = {{{"Turbo", "None"}, {"DisplayPerf", "F3"}}};

// Bounds the save loops, which use one index for both a binding and its kPadButtons row. Twenty
// bindings count as 16 and the extras are dropped; three count as 3, and the other buttons' lines
// are not written.
size_t binding_count(const std::vector<std::string>& bindings) {
    return std::min(bindings.size(), static_cast<size_t>(kPadButtonCount));
}

// Hands the same pairs to tl::set_keys for each file that for_each_build_file visits, so all build
// folders receive identical bindings.
bool write_section(const GameEntry& game, std::string_view file_name, std::string_view section,
                   const KeyValues& pairs, std::string& error) {
    return for_each_build_file(game, file_name, error, [&](const std::filesystem::path& file) {
        return tl::set_keys(file, section, pairs);
    });
}

}  // namespace

// Entry i of both lists belongs to row i of kPadButtons, the order save_controls relies on.
ControlSettings default_controls() {
    ControlSettings controls;
    for (const PadButton& button : kPadButtons) {
        controls.keys.emplace_back(button.default_key);
        controls.pad.emplace_back(button.default_pad);
    }
    return controls;
}

// A file that cannot be read parses to an empty document, so its whole list falls back to the
// defaults. Clearing first keeps the lists at exactly one entry per row when controls is reused.
void read_controls(const std::filesystem::path& folder, ControlSettings& controls) {
    const tl::Doc keybinds = read_key_map(folder / "keybinds.ini");
    const tl::Doc input = read_key_map(folder / "input.ini");
    controls.keys.clear();
    controls.pad.clear();
    for (const PadButton& button : kPadButtons) {
        controls.keys.push_back(key_map_value(keybinds, "player1", button.key, button.default_key));
        controls.pad.push_back(key_map_value(input, "mapping", button.key, button.default_pad));
    }
}

// An empty key is stored as "None" because an empty value reads back as the default: saving "" for
// cross would return as "Space". If a keybinds.ini write fails, no input.ini is touched.
bool save_controls(const GameEntry& game, const ControlSettings& controls, std::string& error) {
    KeyValues keys;
    for (size_t i = 0; i < binding_count(controls.keys); ++i)
        keys.emplace_back(kPadButtons[i].key, controls.keys[i].empty() ? "None" : controls.keys[i]);
    // an unbound pad entry writes nothing, so the file keeps whatever that button had
    KeyValues pad;
    for (size_t i = 0; i < binding_count(controls.pad); ++i)
        if (!controls.pad[i].empty()) pad.emplace_back(kPadButtons[i].key, controls.pad[i]);
    // every keybinds.ini first, then every input.ini
    return write_section(game, "keybinds.ini", "player1", keys, error) &&
           write_section(game, "input.ini", "mapping", pad, error);
}

// Tests whether a key is present, not what it holds, so a bare "Turbo =" counts as set and stays.
bool ensure_host_keymap(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "config.ini";
    const tl::Doc doc = read_key_map(file);
    const auto section = doc.find("KeyMap");
    KeyValues missing;
    for (const HostKey& host : kHostKeys)
        if (section == doc.end() || !section->second.contains(host.key))
            missing.emplace_back(host.key, host.value);
    // With both keys present the file is not rewritten, so repeated calls leave it alone.
    if (missing.empty()) return true;
    return tl::set_keys(file, "KeyMap", missing);
}

// Without the empty check, the marker's bare name would be looked up in the current working
// directory.
bool has_marker(const GameEntry& game) {
    return !game.build_dir.empty() && entry_exists(game.build_dir / kControlsMarker);
}

// The same check keeps the marker from being written into the working directory when there is no
// build folder.
bool write_marker(const GameEntry& game) {
    return !game.build_dir.empty() && tl::write_lines(game.build_dir / kControlsMarker, kMarkerLines);
}
