// mods/state.toml of a build folder: the fast-loading and widescreen features the launcher switches, found
// and edited as lines so that every other package, feature, comment and blank line stays as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ComfortSettings;
struct GameEntry;
struct WidescreenSettings;

// Where a package's first [[feature]] block lies; zero-based line indexes, -1 for none.
struct FeatureLines {
    int32_t enabled_line = -1;
    int32_t values_line = -1;  // its "[feature.values]" line
    int32_t end_line = -1;     // the header that ends the block, or the number of lines
    std::vector<std::pair<std::string, int32_t>> values;  // key lines of its values table
};

// The same for the widescreen block, whose "aspect" line may stand before "[feature.values]".
struct WidescreenLines {
    int32_t enabled_line = -1;
    int32_t aspect_line = -1;
    int32_t values_line = -1;
    int32_t end_line = -1;
};

FeatureLines find_mod_feature(const std::vector<std::string>& lines, std::string_view package_id);
WidescreenLines find_widescreen(const std::vector<std::string>& lines, std::string_view package_id);

// The package's feature switch and values table, in file order. False (outputs untouched) when the file
// cannot be read or holds no block of the package with an "enabled" line.
bool read_mod_feature(const std::filesystem::path& file, std::string_view package_id, bool& enabled,
                      std::vector<std::pair<std::string, std::string>>& values);

// Fills fast_loading and fast_loading_multiplier from folder/mods/state.toml.
void read_fast_loading(const std::filesystem::path& folder, ComfortSettings& comfort);
// Fills enabled and ultrawide from folder/mods/state.toml and available from the game's project.
void read_widescreen(const GameEntry& game, const std::filesystem::path& folder,
                     WidescreenSettings& widescreen);

// Writes the game's widescreen feature into mods/state.toml of every build folder.
bool save_widescreen(const GameEntry& game, const WidescreenSettings& widescreen, std::string& error);
// Writes the fast-loading feature into mods/state.toml of every build folder (save_comfort's second half).
bool save_fast_loading(const GameEntry& game, const ComfortSettings& comfort, std::string& error);
