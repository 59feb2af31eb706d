/*
 * Checks how the saves on memory card images are listed and how their Shift-JIS titles become
 * plain text. The directory tests patch a blank image in memory, run list_card_saves on it and
 * compare the result through expect_saves. The file tests place images in a scratch folder and go
 * through read_memory_cards, which adds path, existence and write time. The title tests call
 * sjis_title directly, first on chosen bytes and then on a table of codes. A card has 15 blocks
 * for saves, so each directory frame in use lowers the free count by one.
 */
#include "launcher/settings/memcard_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "launcher/collection/collection.h"
#include "tests/launcher/settings/saves_test_helpers.h"

using namespace saves_test;

namespace {

// Every call returns its own copy, so a test can patch it freely. The size is checked because the
// patches are placed by block and frame number and rely on a full image.
std::vector<uint8_t> free_card() {
    std::vector<uint8_t> card = read_bytes(fixture("cards/blank.mcd"));
    EXPECT_EQ(card.size(), kCardBytes);
    return card;
}

struct Listed {
    std::string name;
    std::string title;
    int32_t blocks;
};

// The sizes are compared first so that the loop cannot index past the shorter list. A failed
// ASSERT leaves only this function, and the calling test carries on. Order counts: saves are
// expected by rising directory frame.
void expect_saves(const MemoryCard& card, const std::vector<Listed>& expected) {
    ASSERT_EQ(card.saves.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(card.saves[i].name, expected[i].name);
        EXPECT_EQ(card.saves[i].title, expected[i].title);
        EXPECT_EQ(card.saves[i].blocks, expected[i].blocks);
    }
}

TEST(MemoryCardList, ReadsDirectoryAtFaceValue) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> setup;
        std::vector<Listed> saves;
        int32_t free_blocks;
    };
    const Case cases[] = {
        {"two saves of 2 and 1 blocks",
         [](auto& c) {
             // Frame 1 starts a save of 16384 bytes, which is 2 blocks of 8192. Its link is 1
             // because links count from 0 while frames count from 1, so it points to frame 2;
             // 0xFFFF ends the chain. Three frames are in use, which leaves 12 of 15 free.
             set_dir_frame(c, 1, 0x51, 16384, 1, "BESLUS-01234AAA");
             set_dir_frame(c, 2, 0x53, 0, 0xFFFF);
             set_dir_frame(c, 3, 0x51, 8192, 0xFFFF, "BESLUS-01234BBB");
             set_block(c, 1, 0, "First");
             set_block(c, 3, 0, "Second");
         },
         {{"BESLUS-01234AAA", "First", 2}, {"BESLUS-01234BBB", "Second", 1}},
         12},
        {"middle and last blocks without a first count as used",
         [](auto& c) {
             // Both frames count as used by their state alone, leaving 13 free, although no chain
             // leads to them and no save is listed.
             set_dir_frame(c, 4, 0x52, 0, 5);
             set_dir_frame(c, 6, 0x53, 0, 0xFFFF);
         },
         {},
         13},
        {"states 0x00 and 0xFF are free here",
         [](auto& c) {
             set_dir_frame(c, 1, 0x00, 0, 0);
             set_dir_frame(c, 2, 0xFF, 0, 0);
         },
         {},
         15},
        {"size fields: 0, 8193, and a set top byte",
         [](auto& c) {
             // Sizes are divided by 8192 and rounded up, so 0 gives 0 blocks and 8193 gives 2. In
             // 0xFF002000 the top byte is dropped, which leaves 0x2000, or 8192, and so 1 block.
             // All three frames are in use whatever their size says.
             set_dir_frame(c, 1, 0x51, 0, 0xFFFF, "ZERO");
             set_dir_frame(c, 2, 0x51, 8193, 0xFFFF, "ODD");
             set_dir_frame(c, 3, 0x51, 0xFF002000, 0xFFFF, "TOPBYTE");
         },
         {{"ZERO", "ZERO", 0}, {"ODD", "ODD", 2}, {"TOPBYTE", "TOPBYTE", 1}},
         12},
        {"a 20-character name is whole and byte 30 is not read",
         [](auto& c) {
             set_dir_frame(c, 1, 0x51, 8192, 0xFFFF, "ABCDEFGHIJKLMNOPQRST");
             // The 20 characters fill bytes 10 to 29 of the frame, so no zero ends the name before
             // this byte. Reading one byte too many would add an X.
             dir_frame(c, 1)[30] = 'X';
         },
         {{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", 1}},
         14},
        {"titles of 0xFF or zeros give the name",
         [](auto& c) {
             set_dir_frame(c, 1, 0x51, 8192, 0xFFFF, "FF");
             set_dir_frame(c, 2, 0x51, 8192, 0xFFFF, "ZEROS");
             // Neither filling decodes to any visible character, so the title comes out empty and
             // the file name takes its place.
             set_block(c, 1, 0xFF);
             set_block(c, 2, 0x00);
         },
         {{"FF", "FF", 1}, {"ZEROS", "ZEROS", 1}},
         13},
        {"the title comes from the block of the frame's number, SC or not",
         [](auto& c) {
             set_dir_frame(c, 7, 0x51, 8192, 0xFFFF, "SEVEN");
             set_block(c, 7, 0, "  Seventh  ");
             // Overwrites the first letter of the SC mark at the start of block 7, byte 57344 of
             // the image. The title must still be read.
             c[7 * 8192] = 'X';
         },
         {{"SEVEN", "Seventh", 1}},
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each row keeps the patches of one case out of the next.
        std::vector<uint8_t> image = free_card();
        c.setup(image);
        MemoryCard card;
        list_card_saves(image, card);
        expect_saves(card, c.saves);
        EXPECT_EQ(card.free_blocks, c.free_blocks);
    }
}

TEST(MemoryCardList, ShortImageListsNothing) {
    std::vector<uint8_t> image = free_card();
    // A valid save is put in first, so the empty list can come only from the one missing byte. A
    // short image is not listed in part.
    set_dir_frame(image, 1, 0x51, 8192, 0xFFFF, "SAVE");
    image.pop_back();
    MemoryCard card;
    list_card_saves(image, card);
    EXPECT_TRUE(card.saves.empty());
    EXPECT_EQ(card.free_blocks, 15);
}

TEST(MemoryCardList, ReadsTheGamesTwoCardFiles) {
    ScratchDir dir;
    GameEntry game;
    game.saves_dir = dir.path() / "saves";
    std::vector<uint8_t> raw = read_bytes(fixture("cards/raw.mcd"));
    std::vector<uint8_t> longer = raw;
    // The extra bytes are 0x51, the state of a save's first block, so they would look like saves
    // if anything past the image were read as a directory.
    longer.resize(raw.size() + 5000, 0x51);
    const std::vector<Listed> raw_saves = {{"BESLUS-01234ALPHA", "ALPHA 1", 2},
                                           {"BASLUS-00001OMEGA", "Omega save", 1}};

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;  // makes card1.mcd
        bool exists;
        std::vector<Listed> saves;
        int32_t free_blocks;
    };
    const Case cases[] = {
        {"no file", [](const auto&) {}, false, {}, 15},
        {"a card image", [&](const auto& p) { write_bytes(p, raw); }, true, raw_saves, 12},
        {"extra bytes after the image are not looked at", [&](const auto& p) { write_bytes(p, longer); },
         true, raw_saves, 12},
        {"a short file",
         [&](const auto& p) { write_bytes(p, std::vector<uint8_t>(raw.begin(), raw.end() - 1)); },
         true,
         {},
         15},
        {"a folder", [](const auto& p) { std::filesystem::create_directories(p); }, true, {}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left card1.mcd as a file or as a folder, and either would get in
        // the way of this one.
        std::filesystem::remove_all(game.saves_dir);
        std::filesystem::create_directories(game.saves_dir);
        c.make(game.saves_dir / "card1.mcd");
        const std::vector<MemoryCard> cards = read_memory_cards(game);
        // Two cards are returned in every row, whether their files exist or not. A short file and
        // a folder both count as existing, yet list no saves and 15 free blocks.
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(cards[0].path, game.saves_dir / "card1.mcd");
        EXPECT_EQ(cards[0].exists, c.exists);
        expect_saves(cards[0], c.saves);
        EXPECT_EQ(cards[0].free_blocks, c.free_blocks);
        EXPECT_EQ(cards[1].path, game.saves_dir / "card2.mcd");
        EXPECT_FALSE(cards[1].exists);
        EXPECT_EQ(cards[1].mtime, 0);
    }
}

TEST(MemoryCardList, WriteTimeIsUnixSecondsTowardZero) {
    ScratchDir dir;
    GameEntry game;
    game.saves_dir = dir.path();
    write_bytes(dir.path() / "card1.mcd", read_bytes(fixture("cards/raw.mcd")));
    write_bytes(dir.path() / "card2.mcd", {});
    set_write_time(dir.path() / "card1.mcd", 1700000000, 999999999);
    // Half a second after -100 is -99.5. Cutting toward zero gives -99, where rounding down would
    // give -100; for the positive time of card1 the two agree.
    set_write_time(dir.path() / "card2.mcd", -100, 500000000);  // -99.5 s
    const std::vector<MemoryCard> cards = read_memory_cards(game);
    EXPECT_EQ(cards[0].mtime, 1700000000);
    EXPECT_EQ(cards[1].mtime, -99);
    EXPECT_TRUE(cards[1].exists);
}

// Printable ASCII takes one byte and anything else takes two, and the loop needs two bytes left to
// go on. In the kana row 83 41 vanishes, 41 gives A, 88 9F vanishes, 42 gives B, and the final 43
// stands alone and is not examined. In the range row 82 4F to 82 58 are the digits 0 to 9, so 82
// 4E and 82 59 on either side give nothing.
TEST(SjisTitle, ConvertsAndDropsCharacters) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {"full-width letters, space and digit", {0x82, 0x60, 0x82, 0x81, 0x81, 0x40, 0x82, 0x50}, "Aa 1"},
        {"an odd last byte is never examined alone", {0x41, 0x42, 0x43}, "AB"},
        {"a zero takes the next byte along; two zeros stop", {0x00, 0x41, 0x42, 0x00, 0x00}, "B"},
        {"ideographic spaces around a word are trimmed",
         {0x81, 0x40, 0x81, 0x40, 0x82, 0x76, 0x82, 0x8F, 0x82, 0x92, 0x82, 0x84, 0x81, 0x40},
         "Word"},
        {"kana and kanji vanish", {0x83, 0x41, 0x41, 0x88, 0x9F, 0x42, 0x43}, "AB"},
        {"bytes outside printable ASCII vanish with the next one", {0x7F, 0x41, 0x0A, 0x42, 0x43, 0x44}, "C"},
        {"range ends map, the codes next to them do not",
         {0x82, 0x4E, 0x82, 0x4F, 0x82, 0x58, 0x82, 0x59, 0x82, 0x7A, 0x82, 0x9A, 0x82, 0x9B},
         "09z"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sjis_title(c.bytes.data(), c.bytes.size()), c.text);
    }
}

// sjis.tsv holds ICU's reading (uconv: Shift-JIS, then NFKC) of every code the conversion maps.
TEST(SjisTitle, AgreesWithIcuOnEveryMappedCode) {
    std::ifstream table(fixture("cards/sjis.tsv"));
    ASSERT_TRUE(table);
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string code_hex;
        std::string char_hex;
        fields >> code_hex >> char_hex;
        const unsigned long code = std::stoul(code_hex, nullptr, 16);
        // bars on both sides keep a lone byte clear of the odd-length rule and of the trim
        std::vector<uint8_t> bytes = {'|'};
        if (code_hex.size() == 4) bytes.push_back(static_cast<uint8_t>(code >> 8));
        // Code 8260 becomes 7C 82 60 7C 7C and reads as "|A|", because the last bar stands alone
        // and is skipped. A single byte such as 41 becomes 7C 41 7C 7C and gives the same text.
        bytes.insert(bytes.end(), {static_cast<uint8_t>(code), '|', '|'});
        const std::string expected =
            "|" + std::string(1, static_cast<char>(std::stoul(char_hex, nullptr, 16))) + "|";
        EXPECT_EQ(sjis_title(bytes.data(), bytes.size()), expected);
        ++rows;
    }
    // Catches a table that was cut short: 95 printable ASCII codes, 10 digits, twice 26 letters
    // and 8 more.
    EXPECT_EQ(rows, 8 + 10 + 26 + 26 + 95);
}

}  // namespace
