// Gives the games their disc images from one folder that the player chose.
#pragma once

#include <cstdint>
#include <filesystem>

struct Collection;

// Probes every .cue in `folder` and up to three levels of subfolders (each folder's entries in
// case-insensitive name order; the first image of a serial wins). Every game whose expected discs are all
// found gets exactly those disc paths and is refreshed; the others keep theirs. Sets discs_dir to the
// folder in every case. Returns the number of disc paths assigned.
int32_t assign_discs_from_folder(Collection& collection, const std::filesystem::path& folder);
