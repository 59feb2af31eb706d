// Test helpers of the install pipeline: a fake toolchain pack, a fake collection whose framework script
// is the recording stand-in, and waiting for a run.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/install/installer.h"

namespace install_test {

// The lines of a text file, without their line feeds.
std::vector<std::string> read_lines(const std::filesystem::path& path);

// A toolchain pack in folder: python/python (Debian's Python), bin/cmake and the descriptor.
void make_pack(const std::filesystem::path& folder, const std::string& version = "1.0.14");

// Points every place the toolchain search looks at folders inside dir (nothing of the real user's), the
// first one at pack (empty: no pack there).
void isolate_toolchain_search(const std::filesystem::path& dir, const std::filesystem::path& pack);

// A collection in root: the framework folders with the recording framework script, and one game
// "Juego de Prueba" whose project has a game.toml and whose one disc is the vm1 fixture image.
Collection make_collection(const std::filesystem::path& root);

// Waits until the run has ended (or the time is up); the last snapshot.
Installer::State wait_finished(const Installer& installer,
                               std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// Every recorded run of the fake framework script, as the JSON lines it wrote.
std::vector<std::string> recorded_runs(const std::filesystem::path& record);

// True while some process with this id is alive (a zombie counts as gone).
bool process_alive(int id);

}  // namespace install_test
