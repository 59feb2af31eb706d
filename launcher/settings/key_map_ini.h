// Reader of the game's key map files (keybinds.ini, input.ini, config.ini). Their values are bare key
// and button names, and names such as "[", "#", "Keypad #", "'" and "\" must read back as written, so the
// TOML-lite reader (which would cut at '#' or open a multi-line array at '[') is not used for them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/collection/toml_lite.h"

// section -> key -> raw value; a missing or unreadable file gives the empty document.
tl::Doc read_key_map(const std::filesystem::path& path);
// The same over bytes in memory.
tl::Doc parse_key_map(std::string_view text);

// The value of section/key, a quoted value decoded; the default when missing or empty.
std::string key_map_value(const tl::Doc& doc, std::string_view section, std::string_view key,
                          std::string_view def);
