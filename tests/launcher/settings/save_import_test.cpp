/*
 * Tests reading PS1 save files into CardSave records and importing those records into a 128 KiB
 * memory card image. The reading tests pass fixtures or patched bytes through read_source and
 * parse. The import tests hand records to run_import, then check the card file, the report, the
 * copies under respaldos and leftover temporary files. Expected messages are mostly Spanish
 * literals, so the interface language, which is shared state, must be Spanish while they run.
 * Tests with the DISABLED_ prefix need a prepared folder or environment and are started by a
 * script or by a parent test.
 */
#include "launcher/settings/save_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/settings/crash_report.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/settings/savestates.h"
#include "tests/launcher/settings/saves_test_helpers.h"
#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/tools.h"

using namespace saves_test;
using test_support::FileSizeLimit;
using test_support::temporary_files;

namespace {

// Directory name of the first save in cards/raw.mcd and also of the one in cards/single.mcs.
// Importing the second file into the first therefore hits the same-name path.
const char kAlpha[] = "BESLUS-01234ALPHA";
const char kOmega[] = "BASLUS-00001OMEGA";
const char kNoImport[] = "No se importó ninguna partida.";
const char kBadCard[] = "La memory card del juego no tiene el formato esperado; no la toco.";
const char kUnknown[] = "No reconozco este archivo como memory card ni como partida de PS1.";

// Reads the fixture again on each call, so a test can patch its copy without affecting another.
std::vector<uint8_t> blank() {
    return read_bytes(fixture("cards/blank.mcd"));
}

// Block n covers bytes n * 8192 up to, but not including, (n + 1) * 8192; block 2 is 16384 to
// 24575. Nothing is bounds-checked, so the card must be long enough for the block asked for.
std::vector<uint8_t> block_of(const std::vector<uint8_t>& card, int block) {
    return std::vector<uint8_t>(card.begin() + block * 8192, card.begin() + (block + 1) * 8192);
}

// A failed read is recorded with EXPECT, which does not stop the test, so callers that index the
// result first ASSERT its size.
std::vector<CardSave> read_source(const std::filesystem::path& file) {
    std::vector<CardSave> saves;
    std::string error;
    EXPECT_TRUE(read_save_source(file, saves, error)) << error;
    return saves;
}

// Drops the parser's return value: tests judge by the list and the error text. The list starts
// with one dummy save, so a parser that left it untouched would show up as a wrong size.
std::vector<CardSave> parse(const std::vector<uint8_t>& bytes, std::string& error) {
    std::vector<CardSave> saves = {CardSave{}};  // must be cleared
    parse_save_source(bytes, saves, error);
    return saves;
}

// Despite its name it builds a save of any block count. The data length is kept at blocks * 8192
// to match, and the uniform fill byte lets a test tell whose data ended up in a block. The serial
// keeps its default.
CardSave one_block_save(const std::string& name, uint8_t fill, const std::string& title, int blocks = 1) {
    CardSave save;
    save.name = name;
    save.title = title;
    save.blocks = blocks;
    save.data.assign(blocks * 8192, fill);
    return save;
}

TEST(SaveSource, ReadsCardImagesRawAndBehindHeaders) {
    const std::vector<uint8_t> raw = read_bytes(fixture("cards/raw.mcd"));
    // All four files are held to the same expectations, with block data taken from the raw image.
    // A header may shift the card within the file but must not change what is read from it.
    for (const char* name : {"raw.mcd", "header1.mcd", "header64.mcd", "header3904.mcd"}) {
        SCOPED_TRACE(name);
        const std::vector<CardSave> saves = read_source(fixture(std::string("cards/") + name));
        ASSERT_EQ(saves.size(), 2u);
        EXPECT_EQ(saves[0].name, kAlpha);
        EXPECT_EQ(saves[0].title, "ALPHA 1");
        EXPECT_EQ(saves[0].serial, "SLUS-01234");
        EXPECT_EQ(saves[0].blocks, 2);
        // This save occupies blocks 2 and 3, so its data is both blocks joined in chain order,
        // 16384 bytes. The other save has block 5 alone, which leaves block 4 as a gap between
        // them.
        std::vector<uint8_t> alpha = block_of(raw, 2);
        const std::vector<uint8_t> second = block_of(raw, 3);
        alpha.insert(alpha.end(), second.begin(), second.end());
        EXPECT_EQ(saves[0].data, alpha);
        EXPECT_EQ(saves[1].name, kOmega);
        EXPECT_EQ(saves[1].title, "Omega save");
        EXPECT_EQ(saves[1].serial, "SLUS-00001");
        EXPECT_EQ(saves[1].blocks, 1);
        EXPECT_EQ(saves[1].data, block_of(raw, 5));
    }
}

TEST(SaveSource, ReadsSingleSaveAndPsvFiles) {
    const std::vector<CardSave> single = read_source(fixture("cards/single.mcs"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].name, kAlpha);
    EXPECT_EQ(single[0].title, "Single save");
    EXPECT_EQ(single[0].blocks, 2);
    const std::vector<uint8_t> single_file = read_bytes(fixture("cards/single.mcs"));
    // A single-save file is one 128-byte directory frame followed by the blocks. The frame must
    // not leak into the data; with 2 blocks the data is 2 * 8192 = 16384 bytes.
    EXPECT_EQ(single[0].data, std::vector<uint8_t>(single_file.begin() + 128, single_file.end()));

    const std::vector<CardSave> psv = read_source(fixture("cards/save.psv"));
    ASSERT_EQ(psv.size(), 1u);
    EXPECT_EQ(psv[0].name, "BESLES-05678PSV00");
    EXPECT_EQ(psv[0].serial, "SLES-05678");
    EXPECT_EQ(psv[0].title, "PSV SAVE");
    EXPECT_EQ(psv[0].blocks, 1);
    const std::vector<uint8_t> psv_file = read_bytes(fixture("cards/save.psv"));
    // PSV data starts at byte 132; the header before it carries the save name, from byte 100 on.
    EXPECT_EQ(psv[0].data, std::vector<uint8_t>(psv_file.begin() + 132, psv_file.end()));
}

// A stored link is one less than the frame it leads to: link 3 means frame 4, and 0xFFFF means the
// end. The cases show that the block count comes from walking the links and not from the size
// field. For example, size 16384 claims two blocks, but with link 3 pointing at free frame 4 the
// save has only block 1.
TEST(SaveSource, FollowsChainsOnlyWhereTheyHold) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> setup;
        std::vector<std::vector<int>> blocks;  // per save, the card blocks its data comes from
    };
    const Case cases[] = {
        {"saves in frames 2 and 5, in that order",
         [](auto& c) {
             // Written in the opposite order to the expected one, and frame 2 still comes out
             // first: saves are listed by frame number.
             set_dir_frame(c, 5, 0x51, 8192, 0xFFFF, "FIVE");
             set_dir_frame(c, 2, 0x51, 8192, 0xFFFF, "TWO");
         },
         {{2}, {5}}},
        {"a link to a free frame ends the save",
         [](auto& c) { set_dir_frame(c, 1, 0x51, 16384, 3, "A"); },
         {{1}}},
        {"a loop stops at the first frame met again",
         [](auto& c) {
             // Walks 1, 2 (link 1), 3 (link 2), then link 1 leads back to frame 2, which was
             // already visited. Without that stop the walk would never end.
             set_dir_frame(c, 1, 0x51, 3 * 8192, 1, "A");
             set_dir_frame(c, 2, 0x52, 0, 2);
             set_dir_frame(c, 3, 0x52, 0, 1);
         },
         {{1, 2, 3}}},
        {"a link past frame 15 ends the save",
         [](auto& c) { set_dir_frame(c, 1, 0x51, 16384, 15, "A"); },
         {{1}}},
        {"a last-block state does not end the chain, only the link does",
         [](auto& c) {
             // Frame 2 is marked 0x53 but still links on to frame 3, whose 0xFFFF is what ends the
             // save.
             set_dir_frame(c, 1, 0x51, 16384, 1, "A");
             set_dir_frame(c, 2, 0x53, 0, 2);
             set_dir_frame(c, 3, 0x52, 0, 0xFFFF);
         },
         {{1, 2, 3}}},
        {"a chain through all fifteen frames",
         [](auto& c) {
             // Each frame f stores link f, which is frame f + 1. Frame 15 stores 0, leading back
             // to frame 1, so the longest possible chain also ends by meeting a visited frame. The
             // size is 0 throughout and has no say in the result.
             for (int f = 1; f <= 15; ++f) set_dir_frame(c, f, f == 1 ? 0x51 : 0x52, 0, f == 15 ? 0 : f);
         },
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> card = blank();
        // Each data block is filled with its own number, so a wrong block or a wrong order shows
        // up in the comparison. Block 0 holds the directory and is left out.
        for (int b = 1; b <= 15; ++b) set_block(card, b, static_cast<uint8_t>(b));
        c.setup(card);
        std::string error;
        const std::vector<CardSave> saves = parse(card, error);
        ASSERT_EQ(saves.size(), c.blocks.size());
        for (size_t i = 0; i < saves.size(); ++i) {
            std::vector<uint8_t> data;
            for (int b : c.blocks[i]) {
                const std::vector<uint8_t> block = block_of(card, b);
                data.insert(data.end(), block.begin(), block.end());
            }
            EXPECT_EQ(saves[i].blocks, static_cast<int32_t>(c.blocks[i].size()));
            EXPECT_EQ(saves[i].data, data);
        }
    }
}

// Each input misses a recognised format by one detail, and must give an empty list plus an exact
// message. A well-formed card with no saves gets its own message, since the format itself was
// recognised.
TEST(SaveSource, RejectsWhatNoFormatTakes) {
    const std::vector<uint8_t> single = read_bytes(fixture("cards/single.mcs"));
    const std::vector<uint8_t> psv = read_bytes(fixture("cards/save.psv"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases = {
        {"an empty file", {}, kUnknown},
        {"a card without saves", blank(), "La memory card no tiene partidas."},
        {"131072 bytes without MC at the start", std::vector<uint8_t>(131072, 0x51), kUnknown},
    };
    // Takes the bytes by value, so each case starts from the unmodified fixture and carries just
    // its own change.
    auto changed = [](std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& change) {
        change(bytes);
        return bytes;
    };
    // 0x51 marks the first block of a save. 0x52 marks a later block, which cannot stand at the
    // head of a single-save file.
    cases.push_back(
        {"a single save whose state is 0x52", changed(single, [](auto& b) { b[0] = 0x52; }), kUnknown});
    // Byte 128 is the first byte of save data, so byte 129 is the C of the SC mark.
    cases.push_back({"a single save without SC", changed(single, [](auto& b) { b[129] = 'D'; }), kUnknown});
    cases.push_back(
        {"a single save one byte short", changed(single, [](auto& b) { b.pop_back(); }), kUnknown});
    // 128 + 16 * 8192 = 131200 bytes is a whole number of blocks, but one more than the fifteen a
    // card can hold.
    cases.push_back({"a single save of 16 blocks",
                     changed(single, [](auto& b) { b.resize(128 + 16 * 8192, 0); }), kUnknown});
    // Byte 100 is the first letter of the name. Changing its B to X leaves nothing save_serial
    // accepts, and a PSV file needs a name with a serial to be recognised.
    cases.push_back(
        {"a PSV name that yields no serial", changed(psv, [](auto& b) { b[100] = 'X'; }), kUnknown});
    cases.push_back({"a PSV without its magic", changed(psv, [](auto& b) { b[1] = 'W'; }), kUnknown});
    // The frame is valid, but zero blocks follow it; a save needs at least one.
    cases.push_back(
        {"a bare directory frame", std::vector<uint8_t>(single.begin(), single.begin() + 128), kUnknown});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::vector<CardSave> saves = parse(c.bytes, error);
        EXPECT_TRUE(saves.empty());
        EXPECT_EQ(error, c.error);
    }
}

TEST(SaveSource, TitleFallsBackToTheName) {
    std::vector<uint8_t> single = read_bytes(fixture("cards/single.mcs"));
    single[129] = 'C';  // data no longer begins with "SC": still a save, untitled
    single[128] = 'S';
    std::string error;
    std::vector<CardSave> saves = parse(single, error);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Single save");
    // On a card the SC mark is not required for a save to be listed. It only decides whether a
    // title can be read, and without it the directory name takes the title's place.
    std::vector<uint8_t> card = blank();
    set_dir_frame(card, 1, 0x51, 8192, 0xFFFF, "NOTITLE");
    set_block(card, 1, 0x41);  // "AAAA..." but no "SC" in front
    saves = parse(card, error);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "NOTITLE");
}

TEST(SaveSource, FileErrorsAndLargeFiles) {
    ScratchDir dir;
    std::vector<CardSave> saves;
    std::string error;
    EXPECT_FALSE(read_save_source(dir.path() / "missing.mcd", saves, error));
    EXPECT_EQ(error, "No se pudo abrir el archivo.");
    // Cleared so that the next check cannot pass on the message left by the previous call.
    error.clear();
    EXPECT_FALSE(read_save_source(dir.path(), saves, error));  // a folder is not a file
    EXPECT_EQ(error, "No se pudo abrir el archivo.");

    // 16 GiB of sparse header before the card: only the card's bytes may be read
    const std::filesystem::path huge = dir.path() / "huge.gme";
    const std::vector<uint8_t> raw = read_bytes(fixture("cards/raw.mcd"));
    {
        // The stream lives in its own block so that it is closed, and its bytes flushed, before
        // the file is read back.
        std::ofstream out(huge, std::ios::binary);
        out.seekp(std::streamoff{16} << 30);
        out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    }
    saves = read_source(huge);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].data, block_of(raw, 5));

    // a file between the largest save file and a card is of no format
    write_bytes(dir.path() / "between.bin", std::vector<uint8_t>(131071, 0x51));
    // 131071 bytes is one less than a full card (16 * 8192 = 131072), so no card image can fit in
    // it at any offset.
    EXPECT_FALSE(read_save_source(dir.path() / "between.bin", saves, error));
    EXPECT_EQ(error, kUnknown);
}

// The serial is the ten characters after the first two: BESLUS-01234SAVE01 gives SLUS-01234. The
// first character must be B, the second may be anything, and text after the serial is ignored. A
// missing digit or hyphen gives an empty string.
TEST(SaveSource, SerialFromDirectoryName) {
    const std::pair<const char*, const char*> cases[] = {
        {"BESLUS-01234", "SLUS-01234"},
        {"BESLUS-0123", ""},
        {"BESLUS-01234SAVE01", "SLUS-01234"},
        {"AESLUS-01234", ""},
        {"BESLUSX01234", ""},
        {"", ""},
        {"B?ABCD-12345xyz", "ABCD-12345"},
    };
    for (const auto& [name, serial] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(save_serial(name), serial);
    }
}

// Stricter than read_save_source: a card behind a header yields no names here even though its
// saves can be read for import. An empty list also stands for a missing file and for a blank card,
// so a caller cannot tell these apart by the result.
TEST(SaveSource, CardSaveNamesNeedAWholeCard) {
    EXPECT_EQ(card_save_names(fixture("cards/raw.mcd")), (std::vector<std::string>{kAlpha, kOmega}));
    EXPECT_TRUE(card_save_names(fixture("cards/header1.mcd")).empty());
    EXPECT_TRUE(card_save_names(fixture("cards/missing.mcd")).empty());
    EXPECT_TRUE(card_save_names(fixture("cards/blank.mcd")).empty());
}

// ---- import -------------------------------------------------------------------------------------------

struct ImportRun {
    bool ok = false;
    std::string report;
    std::string error;
};

// The pointers refer to elements of the caller's vector, which outlives the call. The report
// starts as "stale" so that an import which fails early must clear it, as the tests expecting an
// empty report verify.
ImportRun run_import(const std::filesystem::path& card, const std::vector<CardSave>& saves, bool replace) {
    std::vector<const CardSave*> pointers;
    for (const CardSave& s : saves) pointers.push_back(&s);
    ImportRun run;
    run.report = "stale";
    run.ok = import_saves(card, pointers, replace, run.report, run.error);
    return run;
}

// With an error code, opening a missing folder gives an empty range instead of an exception, so
// "no backups" is an empty list. Directory order is unspecified, hence the sort.
std::vector<std::filesystem::path> backups(const std::filesystem::path& card) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(card.parent_path() / "respaldos", ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// "Respaldo: respaldos/card1-YYYYMMDD-HHMMSS.mcd", maybe with "-N" before ".mcd", and a line break.
bool is_backup_line(const std::string& line) {
    const std::string start = "Respaldo: respaldos/card1-";
    if (!line.starts_with(start) || !line.ends_with(".mcd\n")) return false;
    // The 5 is the length of ".mcd" plus the line break. The subtraction cannot wrap, because the
    // prefix ends in a hyphen and so cannot overlap the ending.
    const std::string stamp = line.substr(start.size(), line.size() - start.size() - 5);
    auto digits = [](const std::string& s) {
        // An empty string is refused, so a stamp followed by a bare hyphen does not pass as
        // numbered.
        return !s.empty() && s.find_first_not_of("0123456789") == s.npos;
    };
    // The size test must come first: it makes index 8 and the substring from 9 valid. A plain
    // stamp is 8 + 1 + 6 = 15 characters; with "-2" appended it is 17, and the part from index 16
    // is "2".
    if (stamp.size() < 15 || stamp[8] != '-' || !digits(stamp.substr(0, 8)) || !digits(stamp.substr(9, 6)))
        return false;
    return stamp.size() == 15 || (stamp[15] == '-' && digits(stamp.substr(16)));
}

// Compares whole card files byte for byte with prepared results, so directory frames, links,
// checksums and data are all covered at once.
TEST(SaveImport, WritesCardsAsTheLayoutSays) {
    struct Case {
        const char* name;
        const char* base;    // existing card1.mcd, or none
        const char* source;  // file whose saves are all imported
        bool replace;
        const char* expected;
        const char* last_line;
    };
    const Case cases[] = {
        {"into a missing card: the blank card plus the save", nullptr, "single.mcs", false,
         "blank_single.mcd", "Importada: Single save\n"},
        {"into free frames of an existing card", "raw.mcd", "save.psv", false, "raw_psv.mcd",
         "Importada: PSV SAVE\n"},
        {"replacing the same-named save", "raw.mcd", "single.mcs", true, "raw_replace.mcd",
         "Reemplazada: Single save\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Nothing here creates these folders when the case has no base card, so the import has to
        // make them itself.
        const std::filesystem::path card = dir.path() / "saves/deeper/card1.mcd";
        if (c.base) write_bytes(card, read_bytes(fixture(std::string("cards/") + c.base)));
        const ImportRun run =
            run_import(card, read_source(fixture(std::string("cards/") + c.source)), c.replace);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(read_bytes(card), read_bytes(fixture(std::string("cards/") + c.expected)));
        EXPECT_TRUE(run.report.ends_with(c.last_line)) << run.report;
        EXPECT_TRUE(temporary_files(card.parent_path()).empty());
        // An existing card is copied before the change, so the backup must equal the base and its
        // name must appear in the report. With no earlier card there is nothing to save, and not
        // even the folder may appear.
        if (c.base) {
            const auto files = backups(card);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(read_bytes(files[0]), read_bytes(fixture(std::string("cards/") + c.base)));
            EXPECT_EQ(run.report, "Respaldo: respaldos/" + files[0].filename().string() + "\n" + c.last_line);
            EXPECT_TRUE(is_backup_line(run.report.substr(0, run.report.find('\n') + 1)));
        } else {
            EXPECT_EQ(run.report, c.last_line);
            EXPECT_FALSE(std::filesystem::exists(card.parent_path() / "respaldos"));
        }
    }
}

TEST(SaveImport, AllocatesFreeFramesInOrder) {
    ScratchDir dir;
    const std::filesystem::path card = dir.path() / "card1.mcd";
    std::vector<uint8_t> image = blank();
    for (int f = 1; f <= 15; ++f) {
        // Leaves just frames 2, 7 and 9 free. The frames marked 0x53 belong to no readable chain,
        // yet they are not free and must not be handed out.
        if (f != 2 && f != 7 && f != 9)
            set_dir_frame(image, f, f == 1 ? 0x51 : 0x53, 8192, 0xFFFF, "X" + std::to_string(f));
    }
    write_bytes(card, image);
    CardSave save = one_block_save("THREE", 0, "Three", 3);
    // Gives the three blocks the fills 0x30, 0x31 and 0x32, so that swapped blocks would be
    // noticed.
    for (int k = 0; k < 3; ++k)
        std::fill_n(save.data.begin() + k * 8192, 8192, static_cast<uint8_t>(0x30 + k));
    const ImportRun run = run_import(card, {save}, false);
    ASSERT_TRUE(run.ok) << run.error;
    const std::vector<uint8_t> after = read_bytes(card);
    ASSERT_EQ(after.size(), 131072u);
    struct Frame {
        int frame;
        uint8_t state;
        uint16_t link;
        uint32_t size;
    };
    // Links are stored one less than the target frame: frame 2 stores 6 to reach frame 7, and
    // frame 7 stores 8 to reach frame 9. Only the first frame carries the size, 3 * 8192 = 24576
    // bytes.
    for (const Frame& f : {Frame{2, 0x51, 6, 3 * 8192}, Frame{7, 0x52, 8, 0}, Frame{9, 0x53, 0xFFFF, 0}}) {
        SCOPED_TRACE(f.frame);
        const uint8_t* d = after.data() + f.frame * 128;
        EXPECT_EQ(d[0], f.state);
        EXPECT_EQ(d[8] | d[9] << 8, f.link);
        EXPECT_EQ(static_cast<uint32_t>(d[4] | d[5] << 8 | d[6] << 16 | d[7] << 24), f.size);
    }
    // The name starts at byte 10 of the frame and is read up to its zero byte, so this also checks
    // that it is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()) + 2 * 128 + 10), "THREE");
    EXPECT_EQ(block_of(after, 2), std::vector<uint8_t>(8192, 0x30));
    EXPECT_EQ(block_of(after, 7), std::vector<uint8_t>(8192, 0x31));
    EXPECT_EQ(block_of(after, 9), std::vector<uint8_t>(8192, 0x32));
    EXPECT_TRUE(directory_checksums_ok(after));
    // everything else is as it was
    std::vector<uint8_t> expected = image;
    // The frames and blocks that should have changed were checked above, so they are copied over
    // from the result. Any difference left in the full comparison is then a byte the import had no
    // business touching.
    for (int f : {2, 7, 9}) {
        std::copy_n(after.begin() + f * 128, 128, expected.begin() + f * 128);
        std::copy_n(after.begin() + f * 8192, 8192, expected.begin() + f * 8192);
    }
    EXPECT_EQ(after, expected);
}

// The base card has 12 free blocks: 15 less ALPHA's 2 and OMEGA's 1. A 14-block save does not fit
// as new, nor over OMEGA (12 + 1 = 13), but fits exactly over ALPHA (12 + 2 = 14). The import
// succeeds if at least one save was written; saves that were skipped or too big are only reported.
TEST(SaveImport, SkipsReplacesAndReportsSavesThatDoNotFit) {
    const CardSave first = one_block_save("SAME", 0x11, "First");
    const CardSave second = one_block_save("SAME", 0x22, "Second");
    const CardSave big = one_block_save("BIG", 0x33, "Big", 14);
    struct Case {
        const char* name;
        std::vector<CardSave> saves;
        bool replace;
        bool ok;
        std::string report;              // after the backup line
        std::vector<std::string> names;  // on the card afterwards
    };
    const Case cases[] = {
        {"the second same-named save is skipped",
         {first, second},
         false,
         true,
         "Importada: First\nSaltada (ya estaba): Second\n",
         {"SAME", kAlpha, kOmega}},
        {"or replaces the first",
         {first, second},
         true,
         true,
         "Importada: First\nReemplazada: Second\n",
         {"SAME", kAlpha, kOmega}},
        {"only saves already there",
         {one_block_save(kOmega, 0, "Omega")},
         false,
         false,
         "Saltada (ya estaba): Omega\n",
         {kAlpha, kOmega}},
        {"too big",
         {big, first},
         false,
         true,
         "No cabe (14 bloques): Big\nImportada: First\n",
         {"SAME", kAlpha, kOmega}},
        {"a replacement that does not fit leaves the old save",
         {one_block_save(kOmega, 0, "Omega", 14)},
         true,
         false,
         "No cabe (14 bloques): Omega\n",
         {kAlpha, kOmega}},
        {"a replacement may reuse the old save's frames",
         {one_block_save(kAlpha, 0x44, "Alpha", 14)},
         true,
         true,
         "Reemplazada: Alpha\n",
         {kAlpha, kOmega}},
        {"nothing given", {}, false, false, "", {kAlpha, kOmega}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::filesystem::path card = dir.path() / "card1.mcd";
        const std::vector<uint8_t> raw = read_bytes(fixture("cards/raw.mcd"));
        write_bytes(card, raw);
        const ImportRun run = run_import(card, c.saves, c.replace);
        EXPECT_EQ(run.ok, c.ok) << run.error;
        // Splits the report at its first line break. The backup line carries a time stamp and can
        // only be checked by shape, while the rest is compared exactly.
        const std::string backup_line = run.report.substr(0, run.report.find('\n') + 1);
        EXPECT_TRUE(is_backup_line(backup_line)) << run.report;
        EXPECT_EQ(run.report.substr(backup_line.size()), c.report);
        EXPECT_EQ(backups(card).size(), 1u);  // made even when nothing is imported
        if (c.ok) {
            EXPECT_TRUE(run.error.empty());
        } else {
            // When nothing was imported, the error repeats the whole report, backup line included,
            // under a heading, and the card keeps its exact bytes.
            EXPECT_EQ(run.error, std::string(kNoImport) + "\n" + run.report);
            EXPECT_EQ(read_bytes(card), raw);
        }
        EXPECT_EQ(card_save_names(card), c.names);
        EXPECT_TRUE(directory_checksums_ok(read_bytes(card)));
    }
}

TEST(SaveImport, ReplacementDataLandsInTheSavesBlocks) {
    ScratchDir dir;
    const std::filesystem::path card = dir.path() / "card1.mcd";
    write_bytes(card, read_bytes(fixture("cards/raw.mcd")));
    const CardSave second = one_block_save("SAME", 0x22, "Second");
    // Both saves go in with one call, and their fills 0x11 and 0x22 differ, so first-save data
    // surviving under the replaced entry would be caught.
    ASSERT_TRUE(run_import(card, {one_block_save("SAME", 0x11, "First"), second}, true).ok);
    // SAME went into frame 1, the first free one, and its replacement into the frame it freed
    const std::vector<uint8_t> after = read_bytes(card);
    EXPECT_EQ(block_of(after, 1), second.data);
    std::vector<CardSave> listed;
    std::string error;
    ASSERT_TRUE(read_save_source(card, listed, error));
    // The new save plus the two already on the card: replacing must not leave a second SAME entry
    // behind.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "SAME");
    EXPECT_EQ(listed[0].data, second.data);
}

// An existing target must be a file of exactly 131072 bytes that starts with MC. The cases miss by
// one byte either way, by the first letter, or by being a folder. The refusal comes before the
// backup step, so no respaldos folder appears and the report stays empty.
TEST(SaveImport, RefusesCardsOfTheWrongForm) {
    std::vector<uint8_t> no_mc = read_bytes(fixture("cards/raw.mcd"));
    no_mc[0] = 'X';
    std::vector<uint8_t> longer = read_bytes(fixture("cards/raw.mcd"));
    longer.push_back(0);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"short", [](const auto& p) { write_bytes(p, std::vector<uint8_t>(131071, 0)); }},
        {"long", [&](const auto& p) { write_bytes(p, longer); }},
        {"no MC", [&](const auto& p) { write_bytes(p, no_mc); }},
        {"a folder", [](const auto& p) { std::filesystem::create_directories(p / "inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::filesystem::path card = dir.path() / "card1.mcd";
        c.make(card);
        const ImportRun run = run_import(card, read_source(fixture("cards/save.psv")), false);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, kBadCard);
        EXPECT_TRUE(run.report.empty());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "respaldos"));
    }
}

// Covers a failing backup and a failing write. In both the card must stay as it was, whether
// present or absent, and no temporary file may remain. The messages show that some system errors
// have Spanish wording, while others fall back to the system's text with its number.
TEST(SaveImport, FailuresLeaveTheCardAsItWas) {
    const std::vector<uint8_t> raw = read_bytes(fixture("cards/raw.mcd"));
    struct Case {
        const char* name;
        bool card_there;  // else a new card is made
        std::function<void(const std::filesystem::path&)> obstruct;
        bool capped;  // files of this process cannot grow past 4 KiB (a card is 128 KiB)
        const char* error;
        const char* stderr_reason;  // written after "<card>: " where the message has no room for it
    };
    const Case cases[] = {
        {"the backup folder is a file", true,
         [](const auto& p) { write_file(p.parent_path() / "respaldos", "x"); }, false,
         "No se pudo respaldar la memory card: Not a directory (error 20)", nullptr},
        {"the backup folder is a link to nowhere", true,
         [](const auto& p) {
             std::filesystem::create_directory_symlink(p.parent_path() / "nowhere",
                                                       p.parent_path() / "respaldos");
         },
         false, "No se pudo respaldar la memory card: no existe el archivo o la carpeta", nullptr},
        {"the new card cannot be written", false, [](const auto&) {}, true,
         "No se pudo escribir la memory card.", "File too large (error 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::filesystem::path card = dir.path() / "card1.mcd";
        if (c.card_there) write_bytes(card, raw);
        // Runs after the card is in place, because the obstacles sit beside it in the same folder.
        c.obstruct(card);
        const std::vector<CardSave> saves = read_source(fixture("cards/save.psv"));
        ImportRun run;
        {
            // The limit object lives only for this block, so it is gone before the checks below.
            // The source saves are read before it is set up.
            std::optional<FileSizeLimit> cap;
            if (c.capped) cap.emplace(4096);
            testing::internal::CaptureStderr();
            run = run_import(card, saves, false);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // Cases without a reason expect standard error to be empty, since their message already
        // tells the cause.
        EXPECT_EQ(said, c.stderr_reason ? card.string() + ": " + c.stderr_reason + "\n" : "");
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, c.error);
        if (c.card_there) {
            EXPECT_EQ(read_bytes(card), raw);
        } else {
            EXPECT_FALSE(std::filesystem::exists(card));
        }
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
}

TEST(SaveImport, NothingImportedCreatesNoCard) {
    ScratchDir dir;
    const std::filesystem::path card = dir.path() / "saves/card2.mcd";
    // 16 blocks exceed the fifteen of even a blank card, so this cannot fit. As no card existed,
    // the error has no backup line, only the heading and the refused save.
    const ImportRun run = run_import(card, {one_block_save("BIG", 0, "Big", 16)}, false);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, std::string(kNoImport) + "\nNo cabe (16 bloques): Big\n");
    EXPECT_FALSE(std::filesystem::exists(card));
    EXPECT_TRUE(temporary_files(card.parent_path()).empty());
}

// Imports within one second must each keep the card they found: no backup overwrites another.
TEST(SaveImport, EveryBackupKeepsItsOwnCard) {
    ScratchDir dir;
    const std::filesystem::path card = dir.path() / "card1.mcd";
    write_bytes(card, read_bytes(fixture("cards/raw.mcd")));
    std::vector<std::vector<uint8_t>> before;
    std::vector<std::string> named;
    for (int i = 0; i < 4; ++i) {
        // Taken before each import, so entry i is the card that backup i has to contain.
        before.push_back(read_bytes(card));
        const ImportRun run = run_import(card, {one_block_save("S" + std::to_string(i), 0, "S")}, false);
        ASSERT_TRUE(run.ok) << run.error;
        ASSERT_TRUE(is_backup_line(run.report.substr(0, run.report.find('\n') + 1))) << run.report;
        // Skips the 20 characters of "Respaldo: respaldos/" and stops before the line break,
        // leaving the bare file name.
        named.push_back(run.report.substr(20, run.report.find('\n') - 20));
    }
    ASSERT_EQ(backups(card).size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(named[i]);
        EXPECT_EQ(read_bytes(dir.path() / "respaldos" / named[i]), before[i]);
    }
}

TEST(SaveImport, MessagesFollowTheInterfaceLanguage) {
    ScratchDir dir;
    // The language is global, so it must be set back at the end or later tests comparing Spanish
    // text would fail. The checks in between use EXPECT, which carries on after a failure and
    // still reaches that reset.
    set_lang(Lang::English);
    std::vector<CardSave> saves;
    std::string error;
    EXPECT_FALSE(read_save_source(dir.path() / "missing", saves, error));
    EXPECT_EQ(error, T("No se pudo abrir el archivo."));
    // Without this, the check above would also pass if the text had no English translation and T
    // returned it unchanged.
    EXPECT_NE(error, "No se pudo abrir el archivo.");
    const ImportRun run = run_import(dir.path() / "card1.mcd", {one_block_save("S", 0, "Title")}, false);
    EXPECT_EQ(run.report, std::string(T("Importada: ")) + "Title\n");
    set_lang(Lang::Spanish);
}

// Run by tests/cli/durable_write_test.sh in a folder of its own, with every flush of the folder "cards"
// failing: the card is replaced all the same, so the import is reported as done, and the failed flush
// goes to standard error.
TEST(SaveImport, DISABLED_FolderFlushFails) {
    const std::filesystem::path card = "cards/card1.mcd";
    testing::internal::CaptureStderr();
    const ImportRun run = run_import(card, read_source(fixture("cards/save.psv")), false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.error, "");
    // The one name on the card shows that the save really arrived, not merely that success was
    // reported.
    EXPECT_EQ(card_save_names(card).size(), 1u);
    EXPECT_EQ(
        said,
        "cards/card1.mcd: se guardó, pero su carpeta no se pudo volcar al disco: error de entrada/salida\n");
}

// Run by SaveImport.ARefusedReplacementSaysWhyInThePlayersLanguage with every rename refused, in a
// folder of its own.
TEST(SaveImport, DISABLED_ReplacementRefused) {
    const std::filesystem::path card = "card1.mcd";
    write_bytes(card, read_bytes(fixture("cards/raw.mcd")));
    // The report already names a backup by the time the rename fails, so this test looks only at
    // the error, the untouched card and the removal of the temporary file.
    const ImportRun run = run_import(card, read_source(fixture("cards/save.psv")), false);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, "No se pudo reemplazar la memory card: permiso denegado");
    EXPECT_EQ(read_bytes(card), read_bytes(fixture("cards/raw.mcd")));
    EXPECT_TRUE(temporary_files(".").empty());
}

// The new card is written but the system refuses its rename over the old one (strace makes it fail as
// it would for a player without the right to the folder: root passes every such check).
TEST(SaveImport, ARefusedReplacementSaysWhyInThePlayersLanguage) {
    ScratchDir dir;
    // Starts the named test in a child process with the scratch folder as its own. All three
    // rename calls are made to fail with EACCES, since which one the library uses depends on the
    // platform. The options also follow child processes and discard the trace.
    const test_support::ChildRun run = test_support::run_own_test_under(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
         "inject=rename,renameat,renameat2:error=EACCES"},
        "SaveImport.DISABLED_ReplacementRefused", dir.path());
    // Separates a tool that could not be started from a test that ran and failed; the latter shows
    // in the exit code, with the child's output as explanation.
    ASSERT_EQ(run.start_error, 0) << "no strace (scripts/install-deps.sh installs it)";
    EXPECT_EQ(run.code, 0) << run.output;
}

// Run by tests/cli/save_import_clock_test.sh under a frozen clock, in a folder of its own.
TEST(SaveImport, DISABLED_ImportUnderFixedClock) {
    const std::filesystem::path card = std::filesystem::current_path() / "saves/card1.mcd";
    write_bytes(card, read_bytes(fixture("cards/raw.mcd")));
    ImportRun first = run_import(card, read_source(fixture("cards/save.psv")), false);
    ASSERT_TRUE(first.ok) << first.error;
    // Under a frozen clock this second backup gets the same time stamp as the first, so its name
    // needs a number to stay distinct. The save has ALPHA's name, hence the replace flag.
    ImportRun second = run_import(card, read_source(fixture("cards/single.mcs")), true);
    ASSERT_TRUE(second.ok) << second.error;
    write_file("reports.txt", first.report + second.report);
}

// Run by tests/cli/save_import_clock_test.sh in a folder where it made FIFOs named fifo, card1.mcd and
// psx_crash.txt: opening one would block, so none of the readers may treat them as files.
TEST(SpecialFiles, DISABLED_FifosAreNotRead) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::vector<CardSave> saves;
    std::string error;
    EXPECT_FALSE(read_save_source(here / "fifo", saves, error));
    EXPECT_EQ(error, "No se pudo abrir el archivo.");
    EXPECT_FALSE(run_import(here / "card1.mcd", {one_block_save("S", 0, "S")}, false).ok);
    GameEntry game;
    game.saves_dir = here;
    game.build_dir = here;
    const std::vector<MemoryCard> cards = read_memory_cards(game);
    // The card slot counts as present because something has that name, but its saves stay empty
    // because the contents are not read.
    EXPECT_TRUE(cards[0].exists);
    EXPECT_TRUE(cards[0].saves.empty());
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_FALSE(load_state_thumb(here / "fifo", rgba, width, height));
    const CrashInfo info = read_crash(game, 1, 0);
    // Likewise the run still counts as crashed; only the text from the crash file is missing.
    EXPECT_TRUE(info.crashed);
    EXPECT_TRUE(info.crash_text.empty());
}

}  // namespace
