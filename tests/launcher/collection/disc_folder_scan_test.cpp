// Disc folder assignment over generated folder trees (what is found checked against `find`), the order
// in which images of the same disc compete, and the repository's collection against the disc fixtures.
#include "launcher/collection/disc_folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/collection_file.h"
#include "tests/launcher/collection/disc_fixture_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;
using namespace disc_test;

using test_support::run_python;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

// A cue sheet at `cue` for one of the committed images (named by absolute path, so nothing is copied).
void place(const fs::path& cue, const char* bin, const char* mode) {
    // The mode has to fit the sector layout of the image; with a wrong one the probe finds no
    // volume and the scan would have nothing to assign.
    write_file(cue, cue_text(utf8(fixture(bin)), mode));
}
void place_vm1(const fs::path& cue) {
    place(cue, "vm1.bin", "MODE1/2048");
}

// Paths and status start out empty, so whatever a test finds there later was put there by the scan
// or by the test itself.
GameEntry game(const char* id, std::vector<std::string> discs) {
    GameEntry g;
    g.id = id;
    g.discs = std::move(discs);
    return g;
}

TEST(DiscFolderScan, DepthThreeIsFoundDepthFourIsNotAsFindSees) {
    ScratchDir dir;
    const fs::path root = dir / "discos";
    place(root / "d0.cue", "vm1.bin", "MODE1/2048");
    place(root / "a/d1.cue", "vm2_disc1.bin", "MODE1/2352");
    place(root / "a/b/d2.cue", "vm2_disc2.bin", "MODE2/2352");
    place(root / "a/b/c/d3.cue", "vm3.bin", "MODE2/2352");
    place(root / "a/b/c/d/d4.cue", "cases/boot2.bin", "MODE1/2048");
    write_file(root / "a/b/notes.txt", "not a disc");
    // The name qualifies but the sheet names no image, so it can match no game. The find command
    // below leaves it out by name for the same reason.
    write_file(root / "a/broken.cue", "no file line");

    Collection c;
    c.root = dir.path();
    c.games = {game("vm1", {kVm1Serial}), game("vm2", {kVm2Disc1Serial, kVm2Disc2Serial}),
               game("vm3", {kVm3Serial}), game("deep", {"CASE-00202"})};
    // The disc of this game lies one folder too deep, and the path set here must survive the scan.
    c.games[3].disc_paths = {"/earlier.cue"};
    // The result counts assigned discs, not games: one for vm1, two for vm2 and one for vm3.
    EXPECT_EQ(assign_discs_from_folder(c, root), 4);
    EXPECT_EQ(c.games[3].disc_paths, std::vector<std::string>{"/earlier.cue"});
    EXPECT_EQ(c.discs_dir, utf8(root));

    std::set<std::string> assigned;
    for (const GameEntry& g : c.games) {
        // The path kept by this game is not in the tree, so it would spoil the comparison with
        // find.
        if (g.id == std::string("deep")) continue;
        EXPECT_TRUE(g.discs_ok()) << g.id << " is refreshed with its new paths";
        assigned.insert(g.disc_paths.begin(), g.disc_paths.end());
    }
    // find counts the chosen folder's own entries as depth 1
    std::string out;
    ASSERT_TRUE(run_python(dir,
                           "import subprocess, sys\n"
                           "print(subprocess.run(['find', sys.argv[1], '-mindepth', '1', '-maxdepth', "
                           "'4', '-type', 'f', '-iname', '*.cue', '!', '-name', 'broken.cue'], "
                           "capture_output=True, text=True, check=True).stdout, end='')\n",
                           {utf8(root)}, out));
    // find promises no order, so both sides are compared as sets; equality rules out missed files
    // as well as extra ones.
    std::set<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) found.insert(line);
    EXPECT_EQ(assigned, found);
}

TEST(DiscFolderScan, WhichNamesAreProbed) {
    struct Case {
        std::string name;
        bool probed;
    };
    // In std::filesystem terms ".cue" is a bare name without an extension, while "..cue" has the
    // stem "." and the extension ".cue"; the expected answers agree with that. Names with control
    // characters or ill-formed UTF-8 are passed over even though the sheet inside is good.
    const Case kCases[] = {
        {"disc.cue", true},      {"DISC.CUE", true},       {"Disc.Cue", true},     {"..cue", true},
        {"disc.cue.bak", false}, {"disc.bin", false},      {".cue", false},        {"disc", false},
        {"a\nb.cue", false},     {"tab\there.cue", false}, {"del\x7f.cue", false}, {"ñandú.cue", true},
        {"\xff\xfe.cue", false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        // The contents are the same valid sheet each time, so only the name can explain a result
        // of 0.
        place_vm1(dir / k.name);
        Collection c;
        c.games = {game("vm1", {kVm1Serial})};
        EXPECT_EQ(assign_discs_from_folder(c, dir.path()), k.probed ? 1 : 0);
        const std::vector<std::string> expect =
            k.probed ? std::vector<std::string>{utf8(dir / k.name)} : std::vector<std::string>{};
        EXPECT_EQ(c.games[0].disc_paths, expect);
    }
}

TEST(DiscFolderScan, FirstVisitedImageWinsInCaseInsensitiveOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // all images of the same disc
        std::string winner;
    };
    // Plain byte order would put "B.cue" before "a.cue", so the first row fails without case
    // folding. In the last row m comes before M2, and inside m the folder a comes before n.cue,
    // which makes m/a/z.cue the winner.
    const Case kCases[] = {
        {"letters regardless of case", {"B.cue", "a.cue", "C.cue"}, "a.cue"},
        {"a subfolder's images come right after it", {"b.cue", "A/z.cue"}, "A/z.cue"},
        {"a folder before its sibling file of longer name", {"x.cue", "x/y.cue"}, "x/y.cue"},
        {"deeper folders in order", {"m/n.cue", "M2/a.cue", "m/a/z.cue"}, "m/a/z.cue"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        for (const std::string& f : k.files) place_vm1(dir / f);
        // The second run starts from a fresh collection over the same files and must choose the
        // same image.
        for (int run = 0; run < 2; ++run) {
            Collection c;
            c.games = {game("vm1", {kVm1Serial})};
            ASSERT_EQ(assign_discs_from_folder(c, dir.path()), 1);
            EXPECT_EQ(c.games[0].disc_paths, std::vector<std::string>{utf8(dir / k.winner)});
        }
    }
}

TEST(DiscFolderScan, OnlyWholeDiscSetsAreAssigned) {
    ScratchDir dir;
    // Only the first of the two discs that "half" expects is present, so the game must keep both
    // old paths and not get a mixture.
    place(dir / "one.cue", "vm2_disc1.bin", "MODE1/2352");
    place_vm1(dir / "vm1.cue");
    Collection c;
    // "none" expects no discs, and that must not count as a complete set. "a" and "b" expect the
    // same serial, so one image serves both and is counted twice in the result of 2.
    c.games = {game("half", {kVm2Disc1Serial, kVm2Disc2Serial}), game("none", {}), game("a", {kVm1Serial}),
               game("b", {kVm1Serial})};
    c.games[0].disc_paths = {"/old1.cue", "/old2.cue"};
    c.games[1].disc_paths = {"/kept.cue"};
    EXPECT_EQ(assign_discs_from_folder(c, dir.path()), 2);
    EXPECT_EQ(c.games[0].disc_paths, (std::vector<std::string>{"/old1.cue", "/old2.cue"}));
    EXPECT_TRUE(c.games[0].disc_status.empty()) << "an untouched game is not refreshed either";
    EXPECT_EQ(c.games[1].disc_paths, std::vector<std::string>{"/kept.cue"});
    EXPECT_EQ(c.games[2].disc_paths, std::vector<std::string>{utf8(dir / "vm1.cue")});
    EXPECT_EQ(c.games[3].disc_paths, c.games[2].disc_paths);
}

TEST(DiscFolderScan, EmptyOrMissingFolderStillRemembersIt) {
    ScratchDir dir;
    // The three folders are an existing one without cue sheets, one that does not exist, and a
    // path that is a regular file. The file is written at the start of each pass, so it is there
    // by the time it is scanned.
    for (const fs::path& folder : {dir.path(), dir / "missing", dir / "file.txt"}) {
        SCOPED_TRACE(folder);
        write_file(dir / "file.txt", "");
        Collection c;
        c.games = {game("vm1", {kVm1Serial})};
        EXPECT_EQ(assign_discs_from_folder(c, folder), 0);
        EXPECT_EQ(c.discs_dir, utf8(folder));
    }
}

TEST(DiscFolderScan, LinksToFilesCountLinksToFoldersAreNotFollowed) {
    ScratchDir dir;
    // Both targets lie outside the scanned folder, so they can be reached through the links alone.
    // The vm3 sheet is valid, which leaves the unfollowed folder link as the reason its game stays
    // empty.
    place_vm1(dir / "elsewhere/real.cue");
    place(dir / "elsewhere/folder/inner.cue", "vm3.bin", "MODE2/2352");
    fs::create_directories(dir / "scan");
    fs::create_symlink(dir / "elsewhere/real.cue", dir / "scan/link.cue");
    fs::create_directory_symlink(dir / "elsewhere/folder", dir / "scan/linked");
    Collection c;
    c.games = {game("vm1", {kVm1Serial}), game("vm3", {kVm3Serial})};
    EXPECT_EQ(assign_discs_from_folder(c, dir / "scan"), 1);
    // The path stored is that of the link, not of the file it points to.
    EXPECT_EQ(c.games[0].disc_paths, std::vector<std::string>{utf8(dir / "scan/link.cue")});
    EXPECT_TRUE(c.games[1].disc_paths.empty());
}

// The launcher of this repository, pointed at the disc fixtures, recognises every game.
TEST(DiscFolderScan, RepositoryCollectionRecognisesTheFixtureDiscs) {
    Collection c;
    std::string error;
    ASSERT_TRUE(load_collection(fs::path(QUILLFER_SOURCE_DIR) / "", c, error)) << error;
    // Appending an empty name gives the fixture folder itself with a trailing separator. Its cases
    // subfolder is scanned too, but the total stays at the four discs of the collection.
    EXPECT_EQ(assign_discs_from_folder(c, fixture("")), 4);
    for (const GameEntry& g : c.games) {
        SCOPED_TRACE(g.id);
        EXPECT_TRUE(g.discs_ok());
        for (const DiscStatus& s : g.disc_status) EXPECT_EQ(s.message, "");
    }
}

}  // namespace
