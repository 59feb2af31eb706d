// settings.toml: the key tables of "video" and "audio" and their readers and writers.
#include "launcher/settings/runtime_settings.h"

#include <array>
#include <string_view>

#include "launcher/collection/collection.h"
#include "launcher/settings/build_folders.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/mod_state.h"
#include "launcher/settings/settings_keys.h"

namespace {

// NamedIndex pairs a numeric field with one of these lists, so the place of a word matters: moving
// or inserting one changes which word a number stands for.
constexpr std::array<std::string_view, 3> kRenderers = {"software", "opengl", "vulkan"};
constexpr std::array<std::string_view, 4> kFmvFilters = {"nearest", "bilinear", "sharp", "bicubic"};
constexpr std::array<std::string_view, 4> kCrtFilters = {"raw", "crt", "composite", "trinitron"};

using V = VideoSettings;
// In the order save_video writes them.
constexpr std::array<SettingsKey<V>, 13> kVideoKeys = {{
    {"renderer", NamedIndex<V>{&V::renderer, kRenderers, 1, 1}},
    {"supersampling", &V::supersampling},
    {"window_width", &V::window_width},
    {"fullscreen", &V::fullscreen},
    {"antialiasing", &V::antialiasing},
    {"texture_filtering", NamedSwitch<V>{&V::texture_bilinear, "bilinear", "nearest"}},
    {"fmv_filter", NamedIndex<V>{&V::fmv_filter, kFmvFilters, 1, 1}},
    {"geometry_correction", &V::geometry_correction},
    {"perspective_texturing", &V::perspective_texturing},
    {"crt_filter", NamedIndex<V>{&V::crt_filter, kCrtFilters, 0, 0}},
    {"scanlines", &V::scanlines},
    {"scanline_strength", &V::scanline_strength},
    {"frame_interpolation", &V::frame_interpolation},
}};

constexpr std::array<SettingsKey<AudioSettings>, 2> kAudioKeys = {{
    {"volume", &AudioSettings::volume},
    {"spu_hq", &AudioSettings::spu_hq},
}};

// The two comfort switches live in the "video" table.
constexpr std::array<SettingsKey<ComfortSettings>, 2> kComfortKeys = {{
    {"rewind", &ComfortSettings::rewind},
    {"auto_skip_fmv", &ComfortSettings::auto_skip_fmv},
}};

// All three save functions write settings.toml through here. The caller builds the pairs once and
// the callback captures them by reference, so every build folder visited gets the same text.
// save_video and save_comfort share the "video" table, and each passes just its own keys.
bool write_table(const GameEntry& game, std::string_view table, const KeyValues& pairs, std::string& error) {
    return for_each_build_file(game, "settings.toml", error, [&](const std::filesystem::path& file) {
        return tl::set_keys(file, table, pairs);
    });
}

}  // namespace

void read_video_audio(const tl::Doc& doc, VideoSettings& video, AudioSettings& audio) {
    // This must run before the fullscreen check below. For "fullscreen = true" the key table
    // leaves 0 and the check then sets 1; in the other order the 1 would be overwritten.
    read_settings_keys<V>(doc, "video", kVideoKeys, video);
    // older files say fullscreen = true; false and other words already read as 0
    if (tl::get(doc, "video", "fullscreen") == "true") video.fullscreen = 1;
    read_settings_keys<AudioSettings>(doc, "audio", kAudioKeys, audio);
}

void read_comfort_switches(const tl::Doc& doc, ComfortSettings& comfort) {
    // Takes the same "video" table as read_video_audio but different keys, so the two readers can
    // run in either order on one document. Fast loading is not filled in here.
    read_settings_keys<ComfortSettings>(doc, "video", kComfortKeys, comfort);
}

bool save_video(const GameEntry& game, const VideoSettings& video, std::string& error) {
    return write_table(game, "video", settings_key_values<V>(kVideoKeys, video), error);
}

bool save_audio(const GameEntry& game, const AudioSettings& audio, std::string& error) {
    return write_table(game, "audio", settings_key_values<AudioSettings>(kAudioKeys, audio), error);
}

bool save_comfort(const GameEntry& game, const ComfortSettings& comfort, std::string& error) {
    // The switches are not rolled back when save_fast_loading fails afterwards, so false from this
    // function can still mean that settings.toml already has the new values.
    if (!write_table(game, "video", settings_key_values<ComfortSettings>(kComfortKeys, comfort), error))
        return false;
    return save_fast_loading(game, comfort, error);
}
