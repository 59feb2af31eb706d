// Quick-save states that the game program leaves in a game's saves folder: finding them by name,
// loading their thumbnails and deleting them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

struct SaveState {
    std::filesystem::path file;   // the state file (.pst)
    std::filesystem::path thumb;  // the same path with ".thumb"; need not exist
    int32_t slot = 0;             // 0 to 999
    int32_t disc = 0;             // 0 when the name names no disc
    int64_t mtime = 0;            // Unix seconds
};

// Slot and disc read from a state file name ("state_x_disc2_slot1.pst"); false when it names no state.
bool parse_state_name(std::string_view name, int32_t& slot, int32_t& disc);

// The states under the folder (two subfolder levels deep), by disc then slot; never fails.
std::vector<SaveState> list_save_states(const std::filesystem::path& folder);

// Reads a .thumb picture as RGBA rows; on false no output is changed.
bool load_state_thumb(const std::filesystem::path& thumb, std::vector<uint8_t>& rgba, int32_t& width,
                      int32_t& height);

// Removes the picture (errors ignored), then the state file; true when the state file was removed.
bool delete_save_state(const SaveState& state);
