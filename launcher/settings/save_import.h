// Bringing saves from elsewhere into a game's memory card: reading a source file (a card image, raw or
// behind another program's header, a single-save file, a PSV file) and writing chosen saves into a card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct CardSave {
    std::string name;    // directory name, at most 20 characters
    std::string title;   // converted title, or the directory name
    std::string serial;  // save_serial(name), may be empty
    int32_t blocks = 0;
    std::vector<uint8_t> data;  // blocks × 8192 bytes, beginning with the title frame
};

// Replaces `saves` with the saves of a source file, recognised by content; false with one message.
bool read_save_source(const std::filesystem::path& file, std::vector<CardSave>& saves, std::string& error);

// The same for a file whose whole content (or, for a card image, its last 131072 bytes) is `bytes`.
bool parse_save_source(std::span<const uint8_t> bytes, std::vector<CardSave>& saves, std::string& error);

// Writes the saves into the card file (created blank when missing, backed up into "respaldos" first when
// present), one report line per event; true when the card file was written.
bool import_saves(const std::filesystem::path& card, const std::vector<const CardSave*>& saves, bool replace,
                  std::string& report, std::string& error);

// The game serial carried in a directory name ("BESLUS-01234DATA" gives "SLUS-01234"), or empty.
std::string save_serial(const std::string& name);

// The directory names of the saves on a well-formed card file, in frame order; empty otherwise.
std::vector<std::string> card_save_names(const std::filesystem::path& file);
