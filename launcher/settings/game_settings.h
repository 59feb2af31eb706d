// One game's runtime settings as the game page edits them, read from the game's files in one go, and
// the sharing of settings between the games of the collection.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/settings/mouse_settings.h"

struct Collection;
struct GameEntry;

// The loading and rewinding comforts of settings.toml and the fast-loading feature of mods/state.toml.
struct ComfortSettings {
    bool fast_loading = false;
    int32_t fast_loading_multiplier = 4;  // 2..16; clamped when read
    bool rewind = false;
    bool auto_skip_fmv = false;
};

struct VideoSettings {
    int32_t renderer = 1;       // 0 software, 1 opengl, 2 vulkan
    int32_t supersampling = 4;  // 1..4
    int32_t window_width = 1440;
    int32_t fullscreen = 0;  // 0 window, 1 fullscreen, 2 exclusive fullscreen
    bool antialiasing = true;
    bool texture_bilinear = true;  // false: nearest
    int32_t fmv_filter = 1;        // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    bool geometry_correction = true;
    bool perspective_texturing = true;
    int32_t crt_filter = 0;  // 0 raw, 1 crt, 2 composite, 3 trinitron
    bool scanlines = false;
    float scanline_strength = 0.5f;  // 0..1
    bool frame_interpolation = false;
};

struct AudioSettings {
    int32_t volume = 100;  // percent
    bool spu_hq = false;
};

struct WidescreenSettings {
    bool available = false;  // the project ships the game's widescreen package; never written
    bool enabled = false;
    bool ultrawide = false;  // 21:9 instead of 16:9
};

// The mouse camera of the project's game.toml.
struct MouseSettings {
    bool enabled = false;  // the project has a mouse camera and it is on; never written
    float chase_yaw_sensitivity = 0.75f;
    float aim_yaw_sensitivity = 1.0f;
    float aim_pitch_sensitivity = 1.0f;
    bool invert_y = false;
    // one kMouseTargetKeys value per mouse button, indexed like kMouseButtonKeys
    std::array<std::string, kMouseButtonKeys.size()> buttons = {"square", "l1", "select", "circle",
                                                                "triangle"};
};

// Keyboard and gamepad bindings, one entry per kPadButtons row once loaded.
struct ControlSettings {
    std::vector<std::string> keys;  // keyboard key names, "None" for no key
    std::vector<std::string> pad;   // gamepad binding names, "" for none
};

struct GameSettings {
    ComfortSettings comfort;
    VideoSettings video;
    AudioSettings audio;
    WidescreenSettings widescreen;
    MouseSettings mouse;
    ControlSettings controls;
};

// Everything the game page shows, read from the game's files; what is missing keeps its default and the
// two control lists always come out one entry per kPadButtons row. Never fails.
GameSettings load_game_settings(const GameEntry& game);

// The first other installed game of the collection whose build folder carries the launcher's controls
// marker, or null. Points into collection.games.
const GameEntry* shared_source(const Collection& collection, const GameEntry& game);

// Copies the shared parts (video, audio, comfort, mouse, as the collection's share flags say) of the
// source game's settings into a freshly built target game. Failures are not reported.
void apply_shared_sections(const Collection& collection, const GameEntry& target, const GameEntry& source);

// Once per build folder: puts the source game's controls (or the launcher's defaults) into the game's
// key maps when its keybinds.ini is still the runtime's factory file, then leaves the marker. False only
// when the controls could not be written.
bool ensure_launcher_controls(const GameEntry& game, const GameEntry* source);
