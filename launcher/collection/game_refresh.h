// Works out from the disk what collection.toml does not say about a game: its project, saves and build
// folders, its built program (whose presence means "installed") and the state of each of its discs.
#pragma once

#include <array>
#include <string_view>

struct Collection;
struct GameEntry;

// The build folders under a game's project where the built program is looked for; the first wins.
inline constexpr std::array<const char*, 2> kBuildDirs = {"build-release", "build-debugtools"};

// The file a build leaves in its build folder; its first line is the program's base name.
inline constexpr std::string_view kBuildMarker = "quillfer_exe_name-psx-runtime.txt";

// Recomputes entry's project, saves_dir, build_dir, exe and disc_status from the disk and from
// entry.project_dir, entry.discs and entry.disc_paths. Reads only collection.root; keeps nothing
// between calls and reports nothing: what is missing shows as empty fields and disc messages.
void refresh_game(const Collection& collection, GameEntry& entry);
