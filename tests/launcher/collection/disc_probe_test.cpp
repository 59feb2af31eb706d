// The disc probe against the genisoimage-made fixtures, cue sheet variants written here, and images
// whose root directory is crafted to lie about its records.
#include "launcher/collection/disc_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/collection/i18n.h"
#include "tests/launcher/collection/disc_fixture_helpers.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;
using namespace disc_test;

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

// Runs probe_disc on cue sheets and compares found, ok, serial and message through expect_probe().
// The inputs are committed images, sheets written into a scratch folder, and images whose root
// directory is built byte by byte. For the last kind, record(), filler() and with_byte() make the
// directory bytes, and write_crafted() joins them to a copy of vm1.bin and writes a sheet for it.
// Two SYSTEM.CNF texts with different names reveal which record the probe followed. Messages are
// compared as Spanish text, so the fixture class sets the language around each test.
struct Expect {
    bool found;
    const char* serial;   // "" when the probe must fail
    const char* message;  // "" when it must succeed
};

void expect_probe(const DiscProbe& p, const Expect& e) {
    EXPECT_EQ(p.found, e.found);
    EXPECT_EQ(p.serial, e.serial);
    // ok is derived from the expected serial, so a table row cannot ask for success without a
    // serial.
    EXPECT_EQ(p.ok, !std::string(e.serial).empty());
    EXPECT_EQ(p.message, e.message);
}

class DiscProbeTest : public ::testing::Test {
protected:
    void SetUp() override { set_lang(Lang::Spanish); }
    // The language outlasts a test, so it is put back here for whatever runs next in the same
    // process, even after a test that switched to English.
    void TearDown() override { set_lang(Lang::Spanish); }
};

TEST_F(DiscProbeTest, CommittedFixtures) {
    struct Case {
        const char* cue;
        Expect expect;
    };
    // found separates two kinds of failure. It is false when the sheet is missing or does not lead
    // to an existing image, and true when the image exists but yields no boot serial.
    const Case kCases[] = {
        {"vm1.cue", {true, kVm1Serial, ""}},             // MODE1/2048
        {"vm2_disc1.cue", {true, kVm2Disc1Serial, ""}},  // raw MODE1/2352
        {"vm2_disc2.cue", {true, kVm2Disc2Serial, ""}},  // raw MODE2/2352
        {"vm3.cue", {true, kVm3Serial, ""}},
        {"cases/boot2.cue", {true, "CASE-00202", ""}},
        {"cases/boot_without_separator.cue", {true, "CASE-00404", ""}},
        {"cases/lowercase_name.cue", {true, "CASE-00505", ""}},
        {"cases/root_dir_sector_16.cue", {true, "CASE-00707", ""}},
        {"cases/root_dir_sector_17.cue", {true, "", "el disco no tiene SYSTEM.CNF"}},
        {"cases/no_system_cnf.cue", {true, "", "el disco no tiene SYSTEM.CNF"}},
        {"cases/empty_system_cnf.cue", {true, "", "el disco no tiene SYSTEM.CNF"}},
        {"cases/no_boot_line.cue", {true, "", "SYSTEM.CNF sin línea BOOT"}},
        {"cases/boot_empty_file.cue", {true, "", "SYSTEM.CNF sin línea BOOT"}},
        {"cases/not_iso.cue", {true, "", "no es un disco ISO9660 de PS1"}},
        {"cases/missing_bin.cue", {false, "", "no se encuentra el .bin"}},
        {"cases/no_file_line.cue", {false, "", "el .cue no nombra un .bin"}},
        {"cases/unquoted_name.cue", {false, "", "el .cue no nombra un .bin"}},
        {"cases/empty_quoted_name.cue", {false, "", "el .cue no nombra un .bin"}},
        {"cases/no_such_file.cue", {false, "", "no se encuentra el .cue"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cue);
        expect_probe(probe_disc(utf8(fixture(c.cue))), c.expect);
    }
    SCOPED_TRACE("empty path");
    expect_probe(probe_disc(""), {false, "", "sin ruta de disco"});
}

TEST_F(DiscProbeTest, MessagesFollowTheInterfaceLanguage) {
    set_lang(Lang::English);
    const DiscProbe p = probe_disc(utf8(fixture("cases/not_iso.cue")));
    // Comparing with T() leaves the English wording free to change. The next check is needed
    // because an untranslated message would satisfy this one as well.
    EXPECT_EQ(p.message, T("no es un disco ISO9660 de PS1"));
    EXPECT_NE(p.message, "no es un disco ISO9660 de PS1");
}

TEST_F(DiscProbeTest, CueSheetRules) {
    // These paths go into sheets that live in a scratch folder, so they are written out in full;
    // the row with a relative name uses the copy in sub instead.
    const std::string vm1 = utf8(fixture("vm1.bin"));
    const std::string vm3 = utf8(fixture("vm3.bin"));
    const std::string vm2b = utf8(fixture("vm2_disc2.bin"));
    struct Case {
        const char* name;
        std::string cue;
        Expect expect;
    };
    // vm3.bin has raw 2352-byte sectors and vm1.bin plain 2048-byte ones, so a row that reads
    // either with the wrong layout ends in the message for no ISO9660 volume. The folder and
    // device rows expect found to be true, since the name exists, but opening must be refused;
    // /dev/zero would otherwise supply bytes without end.
    const Case kCases[] = {
        {"lower-case keywords after tabs",
         "\tfile \"" + vm3 + "\" binary\n\t\ttrack 01 mode2/2352\n",
         {true, kVm3Serial, ""}},
        {"no TRACK line reads raw 2352-byte sectors at 24",
         "FILE \"" + vm3 + "\" BINARY\n",
         {true, kVm3Serial, ""}},
        {"no TRACK line on a plain image finds no volume",
         "FILE \"" + vm1 + "\" BINARY\n",
         {true, "", "no es un disco ISO9660 de PS1"}},
        {"track mode that does not match the image",
         cue_text(vm3, "MODE1/2048"),
         {true, "", "no es un disco ISO9660 de PS1"}},
        {"FILE followed by a tab is no FILE line",
         "FILE\t\"" + vm1 + "\" BINARY\nTRACK 01 MODE1/2048\n",
         {false, "", "el .cue no nombra un .bin"}},
        {"first FILE and first TRACK decide",
         "FILE \"" + vm2b + "\" BINARY\n  TRACK 01 MODE2/2352\n  TRACK 02 MODE1/2048\nFILE \"" + vm1 +
             "\" BINARY\n  TRACK 03 AUDIO\n",
         {true, kVm2Disc2Serial, ""}},
        {"a second data file is never opened",
         cue_text(vm1, "MODE1/2048") + "FILE \"missing.bin\" BINARY\n  TRACK 02 AUDIO\n",
         {true, kVm1Serial, ""}},
        {"unquoted FILE line skipped, a later quoted one taken",
         "FILE " + vm1 + " BINARY\nFILE \"" + vm1 + "\" BINARY\nTRACK 01 MODE1/2048\n",
         {true, kVm1Serial, ""}},
        {"CR LF line ends",
         "FILE \"" + vm1 + "\" BINARY\r\n  TRACK 01 MODE1/2048\r\n",
         {true, kVm1Serial, ""}},
        {"relative name beside the cue", cue_text("sub/disc.bin", "MODE1/2048"), {true, kVm1Serial, ""}},
        {"name that is not UTF-8",
         cue_text("\xff\xfe.bin", "MODE1/2048"),
         {false, "", "no se encuentra el .bin"}},
        {"name of a folder", cue_text("sub", "MODE1/2048"), {true, "", "no se puede abrir el .bin"}},
        {"name of a device", cue_text("/dev/zero", "MODE1/2048"), {true, "", "no se puede abrir el .bin"}},
    };
    ScratchDir dir;
    fs::create_directories(dir / "sub");
    fs::copy_file(fixture("vm1.bin"), dir / "sub/disc.bin");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same sheet, while the sub folder beside it stays as it is.
        write_file(dir / "disc.cue", c.cue);
        expect_probe(probe_disc(utf8(dir / "disc.cue")), c.expect);
    }
}

TEST_F(DiscProbeTest, CuePathThatIsNoReadableFile) {
    ScratchDir dir;
    fs::create_directories(dir / "folder.cue");
    // The name exists but is a folder, so the message is the one for a sheet that cannot be
    // opened, not the one for a missing sheet.
    expect_probe(probe_disc(utf8(dir / "folder.cue")), {false, "", "no se puede abrir el .cue"});
    expect_probe(probe_disc("/dev/null"), {false, "", "no se puede abrir el .cue"});
    // C3 followed by "(" is ill-formed UTF-8. It must end as an ordinary message and not as an
    // exception leaving the probe.
    expect_probe(probe_disc("\xc3(.cue"), {false, "", "no se encuentra el .cue"});
}

// ---- Crafted root directories -------------------------------------------------------------------
// vm1.bin keeps its volume descriptor but gets a new root directory of two sectors after its last
// sector (25, 26), then two SYSTEM.CNF texts: a good one (27) and one no sound walk may reach (28).

constexpr std::size_t kSector = 2048;
constexpr uint32_t kRoot = 25;
constexpr uint32_t kGood = 27;
constexpr uint32_t kBad = 28;

// Writes the low byte first, so 27 becomes 1B 00 00 00. The string must already reach at + 4, as
// nothing here extends it.
void put32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// An ISO 9660 directory record: length, first sector, size, name length, name (padded to even length).
std::string record(std::string_view name, uint32_t sector, uint32_t size) {
    // "SYSTEM.CNF;1" has 12 characters, so its record takes 33 + 12 + 1 = 46 bytes; "." takes 34
    // and needs no padding. The standard stores each number in both byte orders, but only the
    // little-endian halves at 2 and 10 are filled here.
    std::string r(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), '\0');
    r[0] = static_cast<char>(r.size());
    put32(r, 2, sector);
    put32(r, 10, size);
    r[32] = static_cast<char>(name.size());
    r.replace(33, name.size(), name);
    return r;
}

// Sound filler records from `from` up to `to`, so that a crafted record can sit at a given offset.
std::string filler(std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t left = to - from; left > 0;) {
        // The last piece must still hold a whole record of 34 bytes. Above 288 a piece of 254
        // leaves at least 35, and from 255 to 288 the piece is shortened to leave exactly 34. The
        // gap itself must be at least 34: from 34 to 2014 it is 1980 bytes, filled by seven
        // records of 254 and one of 202.
        const std::size_t n = left > 288 ? 254 : (left > 254 ? left - 34 : left);
        std::string r = record("F", 23, 0);
        r.resize(n, '\0');
        // record() stored 34 as the length, which must be brought up to the new size or a walk
        // would step into the padding.
        r[0] = static_cast<char>(n);
        out += r;
        left -= n;
    }
    return out;
}

// By default the good record sits in the second sector, so a row that gives only a first sector
// also checks that the walk goes on after whatever it met there.
struct Crafted {
    std::string first_sector;  // root directory sector 0
    std::string second_sector = record("SYSTEM.CNF;1", kGood, 40);
    uint32_t root_sector = kRoot;
    uint32_t root_size = 2 * kSector;
};

fs::path write_crafted(const ScratchDir& dir, const Crafted& c) {
    std::string image = read_file(fixture("vm1.bin"));
    // Cuts or pads the image to exactly 25 sectors, so that the four appended below become sectors
    // 25 to 28.
    image.resize(kRoot * kSector);
    // The root directory record starts at byte 156 of the volume descriptor in sector 16, so its
    // first sector is at 158 and its size at 166, the same offsets 2 and 10 that record() uses.
    put32(image, 16 * kSector + 158, c.root_sector);
    put32(image, 16 * kSector + 166, c.root_size);
    // The order has to match kRoot, kGood and kBad. The good text is 29 bytes long, so the 40
    // given in the records also takes in some of the zero padding.
    for (std::string s : {c.first_sector, c.second_sector, std::string("BOOT = cdrom:\\CRAF_001.01;1\r\n"),
                          std::string("BOOT = cdrom:\\WRONG_1;1\r\n")}) {
        s.resize(kSector, '\0');
        image += s;
    }
    write_file(dir / "crafted.bin", image);
    write_file(dir / "crafted.cue", cue_text("crafted.bin", "MODE1/2048"));
    return dir / "crafted.cue";
}

std::string with_byte(std::string r, std::size_t at, unsigned char value) {
    r[at] = static_cast<char>(value);
    return r;
}

TEST_F(DiscProbeTest, CraftedRootDirectories) {
    const std::string dot = record(".", kRoot, 2 * kSector);
    // Leads to the text with the wrong name, so a walk that accepts it cannot produce the serial
    // in good.
    const std::string bad = record("SYSTEM.CNF;1", kBad, 40);
    const Expect good{true, "CRAF-00101", ""};
    const Expect none{true, "", "el disco no tiene SYSTEM.CNF"};
    struct Case {
        const char* name;
        Crafted disc;
        Expect expect;
    };
    // The oversized records end past their limits by plain sums. Filler up to 2014 leaves 34
    // bytes, where a name of 255 cannot fit; filler up to 2040 leaves 8 bytes for a record that
    // claims 100. A length of 40 is too short for 33 + 12. Rounding 0xFFFFFFFF up by adding 2047
    // in 32 bits gives 2046, which is 0 sectors. Sixteen sectors from 0xFFFFFFF8 would pass the
    // 32-bit limit after eight.
    const Case kCases[] = {
        {"control: found in the first sector", {dot + record("SYSTEM.CNF;1", kGood, 40), ""}, good},
        {"lower-case name matches", {record("system.cnf;1", kGood, 40), ""}, good},
        {"nine characters do not match", {record("SYSTEM.CN", kBad, 40)}, good},
        {"file larger than a sector gives its first sector",
         {record("SYSTEM.CNF;1", kGood, 0xFFFFFFFF), ""},
         good},
        {"record length 0 ends the sector", {with_byte(dot, 0, 0) + bad}, good},
        {"record shorter than its fixed part", {with_byte(bad, 0, 33)}, good},
        {"name past the record", {with_byte(bad, 0, 40)}, good},
        {"name past the sector",
         {dot + filler(34, kSector - 34) + with_byte(with_byte(bad.substr(0, 34), 0, 34), 32, 255)},
         good},
        {"record past the sector",
         {dot + filler(34, kSector - 8) + with_byte(bad.substr(0, 8), 0, 100)},
         good},
        {"file sector past the end of the image", {record("SYSTEM.CNF;1", 0xFFFFFFF0, 40)}, good},
        {"empty file", {record("SYSTEM.CNF;1", kBad, 0)}, good},
        {"root directory of size 0", {dot + bad, "", kRoot, 0}, none},
        {"root directory size that wraps to 0 sectors", {dot + bad, "", kRoot, 0xFFFFFFFF}, none},
        {"root directory past the end of the image", {dot, "", 0xFFFFFFF8, 16 * kSector}, none},
        {"no record in either sector", {"", ""}, none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        expect_probe(probe_disc(utf8(write_crafted(dir, c.disc))), c.expect);
    }
}

}  // namespace
