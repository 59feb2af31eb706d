// settings.toml of a build folder: its "video" and "audio" tables as the game page reads and writes them.
#pragma once

#include <string>

#include "launcher/collection/toml_lite.h"

struct AudioSettings;
struct ComfortSettings;
struct GameEntry;
struct VideoSettings;

// Reads the thirteen "video" keys and the two "audio" keys of a settings.toml document.
void read_video_audio(const tl::Doc& doc, VideoSettings& video, AudioSettings& audio);
// Reads "video" rewind and auto_skip_fmv.
void read_comfort_switches(const tl::Doc& doc, ComfortSettings& comfort);

// Writes the "video" table into settings.toml of every build folder.
bool save_video(const GameEntry& game, const VideoSettings& video, std::string& error);
// Writes the "audio" table into settings.toml of every build folder.
bool save_audio(const GameEntry& game, const AudioSettings& audio, std::string& error);
// Writes rewind and auto_skip_fmv into settings.toml, then (only after that succeeded) fast loading into
// mods/state.toml of every build folder.
bool save_comfort(const GameEntry& game, const ComfortSettings& comfort, std::string& error);
