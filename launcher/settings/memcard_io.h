// Memory card images: the card format shared by the card list and the save import, the listing of a
// game's two cards, and the plain-text form of a save's Shift-JIS title.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct GameEntry;

// An image is 16 blocks of 64 frames; block 0 is the directory, frames 1-15 describe blocks 1-15.
constexpr size_t kCardBytes = 131072;
constexpr size_t kBlockBytes = 8192;
constexpr size_t kFrameBytes = 128;
constexpr int kSaveBlocks = 15;
constexpr size_t kDirNameOffset = 10;
constexpr size_t kDirNameBytes = 20;
constexpr size_t kTitleOffset = 4;  // the title's 64 Shift-JIS bytes within a save's first frame
constexpr size_t kTitleBytes = 64;

// Directory frame states.
constexpr uint8_t kStateFirst = 0x51;
constexpr uint8_t kStateMiddle = 0x52;
constexpr uint8_t kStateLast = 0x53;
constexpr uint8_t kStateFree = 0xA0;  // 0xA0 to 0xA3 are free; 0xA0 is what we write
constexpr uint16_t kNoLink = 0xFFFF;

struct SaveEntry {
    std::string name;   // directory name
    std::string title;  // converted title, or the directory name when it converts to nothing
    int32_t blocks = 0;
};

struct MemoryCard {
    std::filesystem::path path;
    bool exists = false;  // some file system entry is at path
    int64_t mtime = 0;    // Unix seconds; 0 when the time cannot be read
    std::vector<SaveEntry> saves;
    int32_t free_blocks = kSaveBlocks;
};

// card1.mcd then card2.mcd of the game's saves folder; never fails, problems show in the records.
std::vector<MemoryCard> read_memory_cards(const GameEntry& game);

// Fills card.saves and card.free_blocks from the first 131072 bytes of an image; a shorter image
// leaves them as they are. Damaged directories are read at face value.
void list_card_saves(std::span<const uint8_t> image, MemoryCard& card);

// A save's Shift-JIS title as trimmed ASCII: full-width letters, digits and a few signs map to ASCII,
// other double-byte characters vanish, a pair of zero bytes ends the text.
std::string sjis_title(const uint8_t* data, uint64_t length);

// The directory name stored at p: the bytes up to the first zero, at most 20.
std::string card_name_at(const uint8_t* p);
