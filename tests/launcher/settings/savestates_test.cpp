/*
 * Checks how save states are found, shown and deleted, using real files in a scratch folder. The
 * name rules come first, because the listing test relies on them to decide which files count and
 * how they sort. The picture tests use two sources: a fixture pair written by another tool, and
 * small files built in memory with a chosen header and pixel count. Each test that writes files
 * has its own scratch folder, so the tests share no state and can run in any order.
 */
#include "launcher/settings/savestates.h"

#include <gtest/gtest.h>

#include "tests/launcher/settings/saves_test_helpers.h"

using namespace saves_test;

namespace {

TEST(SaveStateName, SlotAndDiscRules) {
    struct Case {
        const char* name;
        bool is_state;
        int32_t slot;
        int32_t disc;
    };
    // A slot has one to three digits and must be the last thing before ".pst", with letter case
    // significant. A disc counts only with one or two digits directly before the slot mark:
    // "_disc99_slot3" gives 99, while "_disc123_slot1" and "_disc1_y_slot2" both give 0. The part
    // between "state_" and "_slot" may be empty, but both underscores are needed, so
    // "state__slot0" passes and "state_slot0" does not.
    const Case cases[] = {
        {"state_x_slot1.pst", true, 1, 0},
        {"state_abc_disc2_slot10.pst", true, 10, 2},
        {"state__slot0.pst", true, 0, 0},
        {"state_slot0.pst", false, 0, 0},
        {"state_x_slot999.pst", true, 999, 0},
        {"state_x_slot1234.pst", false, 0, 0},
        {"state_x_slot.pst", false, 0, 0},
        {"state_x_slot1a.pst", false, 0, 0},
        {"State_x_slot1.pst", false, 0, 0},
        {"state_x_slot1.PST", false, 0, 0},
        {"state_x_disc123_slot1.pst", true, 1, 0},
        {"state_x_disc1_y_slot2.pst", true, 2, 0},
        {"state_x_slot2_disc1.pst", false, 0, 0},
        {"state_x_disc99_slot3.pst", true, 3, 99},
        {"state_disc4_x_disc5_slot6.pst", true, 6, 0},  // only the first disc mark counts
        {"state_x_slot1_slot02.pst", true, 2, 0},       // the last slot mark counts
        {"state_x_disc_slot7.pst", true, 7, 0},
        {"state_x_slot-1.pst", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so a parse that returns true without setting both results is caught.
        int32_t slot = -1;
        int32_t disc = -1;
        ASSERT_EQ(parse_state_name(c.name, slot, disc), c.is_state);
        // The results are not checked for a rejected name; the table's zeros there are only
        // fillers.
        if (!c.is_state) continue;
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(disc, c.disc);
    }
}

TEST(SaveStateList, WalksTwoLevelsAndSorts) {
    ScratchDir dir;
    const std::filesystem::path saves = dir.path() / "saves";
    // Two folders below the root is the deepest level listed: "a/b" is searched and "a/b/c" is
    // not. The last two names fail on the extension and on the name pattern.
    const char* states[] = {"state_a_slot5.pst",     "a/state_b_disc1_slot0.pst",
                            "a/b/state_c_slot2.pst", "a/b/c/state_deep_slot3.pst",
                            "state_name_slot7.txt",  "other.pst"};
    for (const char* s : states) write_file(saves / s, "data");
    // A state of zero bytes must be left out although its name is valid.
    write_file(saves / "state_empty_slot4.pst", "");
    // The fraction of 0.6 s tells cutting from rounding: the listing must report 1700000123, not
    // 1700000124.
    set_write_time(saves / "state_a_slot5.pst", 1700000123, 600000000);
    // a link to a state counts; a link to a folder is not followed
    std::filesystem::create_directories(dir.path() / "elsewhere");
    write_file(dir.path() / "elsewhere/state_linked_slot8.pst", "data");
    // The link says slot 9 and its target slot 8, so the expected 9 shows that the link's own name
    // is parsed.
    std::filesystem::create_symlink(dir.path() / "elsewhere/state_linked_slot8.pst",
                                    saves / "state_l_slot9.pst");
    // If this link were followed, state_linked_slot8.pst would turn up as a fifth entry.
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", saves / "linkdir");
    // a name that is not UTF-8 names no state
    write_file(saves / std::string("state_\xff_slot6.pst"), "data");

    const std::vector<SaveState> listed = list_save_states(saves);
    struct Expected {
        std::filesystem::path file;
        int32_t disc;
        int32_t slot;
    };
    // The order is by disc, then by slot, whatever the folder: slot 0 of disc 1 comes after slot 9
    // of disc 0.
    const Expected expected[] = {
        {saves / "a/b/state_c_slot2.pst", 0, 2},
        {saves / "state_a_slot5.pst", 0, 5},
        {saves / "state_l_slot9.pst", 0, 9},
        {saves / "a/state_b_disc1_slot0.pst", 1, 0},
    };
    // This must stop the test on a mismatch, since the loop below indexes expected by the size of
    // listed.
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(listed[i].file, expected[i].file);
        EXPECT_EQ(listed[i].disc, expected[i].disc);
        EXPECT_EQ(listed[i].slot, expected[i].slot);
        // replace_extension changes the path in place, so it works on a copy. No .thumb file was
        // written here: the listing fills in the path without needing the picture to exist.
        std::filesystem::path thumb = expected[i].file;
        EXPECT_EQ(listed[i].thumb, thumb.replace_extension(".thumb"));
    }
    EXPECT_EQ(listed[1].mtime, 1700000123);
}

// A missing folder, a plain file and an empty path all give an empty list rather than an
// exception.
TEST(SaveStateList, NoFolderNoStates) {
    ScratchDir dir;
    write_file(dir.path() / "file", "x");
    EXPECT_TRUE(list_save_states(dir.path() / "missing").empty());
    EXPECT_TRUE(list_save_states(dir.path() / "file").empty());
    EXPECT_TRUE(list_save_states("").empty());
}

// Builds a picture file: three 32-bit header values, low byte first, then pixel_bytes of a
// repeating pattern (7, 38, 69, ...). The pixel count is independent of width and height, so a
// caller can make a file whose data does not fit its header.
std::vector<uint8_t> thumb_file(uint32_t magic, uint32_t width, uint32_t height, size_t pixel_bytes) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : {magic, width, height})
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
    for (size_t i = 0; i < pixel_bytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 31 + 7));
    return bytes;
}

// ImageMagick wrote rose.thumb from its built-in picture (blue, green, red, alpha 40%) and rose.rgb as RGB.
TEST(SaveStateThumb, LoadsImageMagicksPictureAsRgba) {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(load_state_thumb(fixture("savestates/rose.thumb"), rgba, width, height));
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 46);
    const std::vector<uint8_t> rgb = read_bytes(fixture("savestates/rose.rgb"));
    // For 70 x 46 this is 9660 bytes of RGB, against 12880 of RGBA. The sizes must hold before the
    // loop reads four bytes at a time.
    ASSERT_EQ(rgb.size(), static_cast<size_t>(width * height * 3));
    ASSERT_EQ(rgba.size(), static_cast<size_t>(width * height * 4));
    std::vector<uint8_t> colours;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        colours.insert(colours.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        // The stored alpha of 40% must come out as 255: the loader makes the picture opaque.
        ASSERT_EQ(rgba[i + 3], 255) << i;
    }
    EXPECT_EQ(colours, rgb);
}

TEST(SaveStateThumb, SizesAndDamage) {
    const uint32_t kMagic = 0x48545350;
    // Only the 12 header bytes are made here; the pixel is added by hand so that its colours are
    // known.
    std::vector<uint8_t> pixel = thumb_file(kMagic, 1, 1, 0);
    pixel.insert(pixel.end(), {10, 20, 30, 99, 1, 2});  // bytes after the pixels are ignored
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool ok;
        int32_t width;
        int32_t height;
    };
    // 1024 is the largest side allowed and 0 is refused. The 1025 rows carry all their pixel
    // bytes, so only the size can reject them. The cut rows are one byte short: 15 of the 16 bytes
    // that 2 x 2 pixels need, and 11 of the 12 header bytes.
    const Case cases[] = {
        {"1024 x 1024", thumb_file(kMagic, 1024, 1024, 1024 * 1024 * 4), true, 1024, 1024},
        {"1 x 3", thumb_file(kMagic, 1, 3, 12), true, 1, 3},
        {"1025 wide", thumb_file(kMagic, 1025, 1, 1025 * 4), false, 0, 0},
        {"1025 high", thumb_file(kMagic, 1, 1025, 1025 * 4), false, 0, 0},
        {"0 wide", thumb_file(kMagic, 0, 1, 4), false, 0, 0},
        {"0 high", thumb_file(kMagic, 1, 0, 4), false, 0, 0},
        {"magic reversed", thumb_file(0x50535448, 1, 1, 4), false, 0, 0},
        {"cut inside the pixels", thumb_file(kMagic, 2, 2, 15), false, 0, 0},
        {"cut inside the header", std::vector<uint8_t>{'P', 'S', 'T', 'H', 1, 0, 0, 0, 1, 0, 0}, false, 0, 0},
        {"one pixel", pixel, true, 1, 1},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.path() / "t.thumb", c.file);
        std::vector<uint8_t> rgba(7, 0xEE);  // grows or shrinks on success, stays on failure
        int32_t width = -1;
        int32_t height = -1;
        ASSERT_EQ(load_state_thumb(dir.path() / "t.thumb", rgba, width, height), c.ok);
        if (!c.ok) {
            EXPECT_EQ(rgba, std::vector<uint8_t>(7, 0xEE));
            EXPECT_EQ(width, -1);
            EXPECT_EQ(height, -1);
            continue;
        }
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The cast comes first so that the product is computed as size_t, not as int32_t.
        EXPECT_EQ(rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
    }
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    write_bytes(dir.path() / "t.thumb", pixel);
    ASSERT_TRUE(load_state_thumb(dir.path() / "t.thumb", rgba, width, height));
    // The file holds 10, 20, 30, 99 as blue, green, red, alpha, so red and blue swap places and
    // alpha becomes 255.
    EXPECT_EQ(rgba, (std::vector<uint8_t>{30, 20, 10, 255}));
    EXPECT_FALSE(load_state_thumb(dir.path() / "missing.thumb", rgba, width, height));
    // A folder given as the picture must fail like a missing file.
    EXPECT_FALSE(load_state_thumb(dir.path(), rgba, width, height));
}

TEST(SaveStateDelete, RemovesPictureThenState) {
    ScratchDir dir;
    SaveState with_picture{dir.path() / "state_a_slot1.pst", dir.path() / "state_a_slot1.thumb", 1, 0, 0};
    SaveState without_picture{dir.path() / "state_b_slot2.pst", dir.path() / "state_b_slot2.thumb", 2, 0, 0};
    // This state has a picture but no state file, as if the state had been removed meanwhile.
    SaveState gone{dir.path() / "state_c_slot3.pst", dir.path() / "state_c_slot3.thumb", 3, 0, 0};
    write_file(with_picture.file, "s");
    write_file(with_picture.thumb, "t");
    write_file(without_picture.file, "s");
    write_file(gone.thumb, "t");
    EXPECT_TRUE(delete_save_state(with_picture));
    // A missing picture is no failure; the result depends on the state file.
    EXPECT_TRUE(delete_save_state(without_picture));
    EXPECT_FALSE(delete_save_state(gone));
    // The folder is empty only if the stray picture of the missing state went too, although that
    // call returned false.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
