// Finds collection.toml in the repository around the launcher and reads the collection's games.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct Collection;

// Searches `start` (made absolute) and up to eight parent steps for collection.toml, then reads its name
// and its [[game]] blocks into `collection`, refreshing each game. True when the file was found and holds
// at least one game; otherwise false with one of the two load errors in `error` (never translated).
// A game whose id an earlier game already has is left out, with one line naming the id in `warnings`.
bool load_collection(const std::filesystem::path& start, Collection& collection, std::string& error,
                     std::vector<std::string>* warnings = nullptr);
