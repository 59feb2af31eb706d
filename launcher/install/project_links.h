// Two preparations of a game project before its code is generated: the disc keys of its game.toml and
// the links to the collection's framework folders (Installer::link_framework, installer.h).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The collection's folders that every game project sees as its own, in the order they are linked.
inline constexpr std::array<const char*, 2> kFrameworkFolders = {"quillfer", "corvel-ui"};

// A path as settings files hold it: every '\' turned into '/', then quoted as a TOML string.
std::string quote_setting_path(std::string text);

// Writes the disc paths into the [game] table of toml as `disc` (one disc) or `discs` (any other
// count), in place of the disc keys there and keeping every other line byte for byte. False when the
// file cannot be read (nothing written) or written.
bool write_game_discs(const std::filesystem::path& toml, const std::vector<std::string>& discs);
