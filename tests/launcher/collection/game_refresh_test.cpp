// Game refresh: the build folder and program found through the marker, the source of the disc paths,
// and the disc states built from the probe.
#include "launcher/collection/game_refresh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/platform/executable.h"
#include "tests/launcher/collection/disc_fixture_helpers.h"
#include "tests/launcher/support/scratch.h"

namespace fs = std::filesystem;
using namespace disc_test;

using test_support::ScratchDir;
using test_support::write_file;

namespace {

// Builds small project trees in a scratch folder, runs refresh_game on one GameEntry and checks
// the fields it fills in. The marker in a build folder leads to build_dir and exe, while chosen
// paths, game.toml or settings.toml lead to one disc status per serial in game.discs. The table
// tests reuse the same entry for all their rows, so they also show that a refresh replaces what
// the previous one left. Files are wiped between rows where leftovers could change the result, and
// Spanish is restored after each test because messages depend on the language.
class GameRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages are compared as literal Spanish text, so the language must be set before any
        // refresh.
        set_lang(Lang::Spanish);
        collection.root = dir.path();
        game.id = "vm2";
        game.project_dir = "games/vm2";
        game.discs = {kVm2Disc1Serial, kVm2Disc2Serial};
    }
    void TearDown() override { set_lang(Lang::Spanish); }

    fs::path project() const { return dir / "games/vm2"; }
    // A built program in the build folder `build`, named by its marker's first line.
    void build(const char* build, const std::string& marker, const std::string& program) {
        write_file(project() / build / std::string(kBuildMarker), marker);
        // An empty program writes the marker alone. The platform's suffix is added here, so
        // callers pass the bare name.
        if (!program.empty())
            write_file(project() / build / (program + std::string(platform::kExeSuffix)), "");
    }

    ScratchDir dir;
    Collection collection;
    GameEntry game;
};

TEST_F(GameRefreshTest, MissingProjectGivesComputedPathsAndNoProgram) {
    // Nothing is written below the root: the project and saves paths are computed without needing
    // the folders to exist, and the one disc path points outside the project.
    game.disc_paths = {utf8(fixture("vm2_disc1.cue"))};
    refresh_game(collection, game);
    EXPECT_EQ(game.project, project());
    EXPECT_EQ(game.saves_dir, project() / "saves");
    EXPECT_TRUE(game.build_dir.empty());
    EXPECT_TRUE(game.exe.empty());
    // Two serials give two statuses although there is one path. The assertion stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(game.disc_status.size(), 2u);
    EXPECT_TRUE(game.disc_status[0].ok);
    EXPECT_EQ(game.disc_status[1].message, "disco no configurado");
}

TEST_F(GameRefreshTest, BuildFolderAndProgramFromTheMarker) {
    const fs::path release = project() / "build-release";
    const fs::path debug = project() / "build-debugtools";
    struct Build {
        const char* folder;
        std::string marker;
        std::string program;  // file created beside the marker ("" = none)
    };
    struct Case {
        const char* name;
        std::vector<Build> builds;
        fs::path build_dir;  // empty = not installed
        std::string exe;     // program name in build_dir
    };
    // This path has no suffix, yet the matching file with the suffix is created for every row. The
    // absolute-path row therefore fails because of where the marker points, not because the
    // program is missing.
    const std::string outside = utf8(dir / "games/vm2/elsewhere");
    // Only the first line of the marker counts, trimmed of blanks and CR: " \tvm2 \r\nsecond line"
    // gives vm2, while "\nvm2" gives an empty name even though vm2 exists. A marker naming a
    // missing program does not end the search, so "gone" in build-release lets build-debugtools
    // win.
    const Case kCases[] = {
        {"program beside the marker", {{"build-release", "vm2\n", "vm2"}}, release, "vm2"},
        {"blanks and CR around the name",
         {{"build-release", " \tvm2 \r\nsecond line\n", "vm2"}},
         release,
         "vm2"},
        {"marker names a missing program: debug tools next",
         {{"build-release", "gone\n", ""}, {"build-debugtools", "vm2dbg", "vm2dbg"}},
         debug,
         "vm2dbg"},
        {"both built: release wins",
         {{"build-release", "vm2\n", "vm2"}, {"build-debugtools", "vm2\n", "vm2"}},
         release,
         "vm2"},
        {"a name with the suffix gets the suffix again",
         {{"build-release", "vm2.exe\n", "vm2.exe"}},
         release,
         "vm2.exe"},
        {"empty first line", {{"build-release", "\nvm2\n", "vm2"}}, {}, ""},
        {"no marker", {{"build-release", "", "vm2"}}, {}, ""},
        {"a path through the parent folder", {{"build-release", "../elsewhere", ""}}, {}, ""},
        {"a name below a subfolder", {{"build-release", "sub/vm2", ""}}, {}, ""},
        {"an absolute path", {{"build-release", outside, ""}}, {}, ""},
        {"the parent folder itself", {{"build-release", "..", ""}}, {}, ""},
        {"a name that is not UTF-8", {{"build-release", "vm\xff", "vm\xff"}}, {}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Rows share one scratch folder, so a debug build left by an earlier row could be found by
        // a later one that expects nothing.
        fs::remove_all(dir / "games");
        // decoy programs that only a marker leading out of its folder would reach
        write_file(dir / ("games/vm2/elsewhere" + std::string(platform::kExeSuffix)), "");
        // Writing this decoy also creates build-release, so in the "no marker" row the folder
        // exists and only the marker is absent.
        write_file(project() / ("build-release/sub/vm2" + std::string(platform::kExeSuffix)), "");
        for (const Build& b : c.builds) {
            const fs::path folder = project() / b.folder;
            // An empty marker text means no marker file at all, not an empty file.
            if (!b.marker.empty()) write_file(folder / std::string(kBuildMarker), b.marker);
            if (!b.program.empty()) write_file(folder / (b.program + std::string(platform::kExeSuffix)), "");
        }
        refresh_game(collection, game);
        EXPECT_EQ(game.build_dir, c.build_dir);
        // build_dir and exe are found together or both stay empty. After a row that found a
        // program, the next failing row requires the old values to be cleared.
        const fs::path exe =
            c.build_dir.empty() ? fs::path() : c.build_dir / (c.exe + std::string(platform::kExeSuffix));
        EXPECT_EQ(game.exe, exe);
    }
}

TEST_F(GameRefreshTest, DiscPathSources) {
    const std::string d1 = utf8(fixture("vm2_disc1.cue"));
    const std::string d2 = utf8(fixture("vm2_disc2.cue"));
    const std::string other = utf8(fixture("vm1.cue"));
    struct Status {
        std::string path;
        const char* serial;
        const char* message;
    };
    struct Case {
        const char* name;
        std::vector<std::string> chosen;  // GameEntry::disc_paths
        std::string game_toml;
        bool built;
        std::string settings_toml;  // in the build folder
        std::vector<Status> expect;
    };
    // The disc key names a third image, so reading the wrong key would show up as another serial
    // rather than pass unnoticed.
    const std::string array = "[game]\ndiscs = [\"" + d1 + "\", \"" + d2 + "\"]\ndisc = \"" + other + "\"\n";
    // Taken together the rows fix the precedence: chosen paths come first, the discs array beats
    // the disc key, and in a built game settings.toml beats the disc key as well. A single path
    // fills slot 1 and leaves slot 2 unconfigured. An empty chosen path differs from an absent
    // one: it is probed and gets "sin ruta de disco", not "disco no configurado".
    const Case kCases[] = {
        {"chosen paths win over the project's files",
         {d2, d1},
         array,
         true,
         "",
         {{d2, kVm2Disc2Serial, ""}, {d1, kVm2Disc1Serial, ""}}},
        {"an empty chosen path gets the probe's message",
         {"", d2},
         array,
         false,
         "",
         {{"", "", "sin ruta de disco"}, {d2, kVm2Disc2Serial, ""}}},
        {"array in game.toml wins over disc",
         {},
         array,
         false,
         "",
         {{d1, kVm2Disc1Serial, ""}, {d2, kVm2Disc2Serial, ""}}},
        {"single disc key serves disc 1 only",
         {},
         "[game]\ndisc = \"" + d1 + "\"\n",
         false,
         "",
         {{d1, kVm2Disc1Serial, ""}, {"", "", "disco no configurado"}}},
        {"settings.toml of a built game",
         {},
         "[game]\ndisc = \"" + other + "\"\n",
         true,
         "[disc]\npath = \"" + d1 + "\"\n",
         {{d1, kVm2Disc1Serial, ""}, {"", "", "disco no configurado"}}},
        {"settings.toml unread when not built",
         {},
         "",
         false,
         "[disc]\npath = \"" + d1 + "\"\n",
         {{"", "", "disco no configurado"}, {"", "", "disco no configurado"}}},
        {"another game's disc reads its own serial",
         {other},
         "",
         false,
         "",
         {{other, kVm1Serial, ""}, {"", "", "disco no configurado"}}},
        {"extra paths are ignored",
         {d1, d2, other},
         "",
         false,
         "",
         {{d1, kVm2Disc1Serial, ""}, {d2, kVm2Disc2Serial, ""}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "games");
        if (!c.game_toml.empty()) write_file(project() / "game.toml", c.game_toml);
        // Written for every row, even with empty text, so the "not built" row has a readable
        // settings.toml whose folder merely lacks a marker.
        write_file(project() / "build-release/settings.toml", c.settings_toml);
        if (c.built) build("build-release", "vm2\n", "vm2");
        game.disc_paths = c.chosen;
        refresh_game(collection, game);
        // The count follows game.discs, not the paths: three chosen paths for two serials still
        // give two statuses.
        ASSERT_EQ(game.disc_status.size(), c.expect.size());
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            SCOPED_TRACE(i);
            const DiscStatus& s = game.disc_status[i];
            EXPECT_EQ(s.expected, game.discs[i]);
            EXPECT_EQ(s.path, c.expect[i].path);
            EXPECT_EQ(s.serial, c.expect[i].serial);
            // ok means that a serial was read, not that it equals expected. In the row with
            // another game's disc, expected is the first serial of this game, serial is
            // kVm1Serial, and ok is true.
            EXPECT_EQ(s.ok, !s.serial.empty());
            EXPECT_EQ(s.found, !s.serial.empty());
            EXPECT_EQ(s.message, c.expect[i].message);
        }
        EXPECT_EQ(game.disc_paths, c.chosen) << "the refresh never changes the chosen paths";
    }
}

TEST_F(GameRefreshTest, ThreeDiscsTwoPathsInEnglish) {
    set_lang(Lang::English);
    // These serials match neither image, and the second status is still ok, since a mismatch does
    // not fail a disc.
    game.discs = {"A-1", "A-2", "A-3"};
    game.disc_paths = {utf8(fixture("vm1.cue")), utf8(fixture("vm3.cue"))};
    refresh_game(collection, game);
    ASSERT_EQ(game.disc_status.size(), 3u);
    EXPECT_TRUE(game.disc_status[1].ok);
    EXPECT_TRUE(game.disc_status[2].path.empty());
    EXPECT_EQ(game.disc_status[2].message, T("disco no configurado"));
    // T returns its argument when it finds no translation, so the previous check alone would pass
    // with untranslated text.
    EXPECT_NE(game.disc_status[2].message, "disco no configurado");
    // The third disc has no path, and one unready disc is enough to make the whole set not ok.
    EXPECT_FALSE(game.discs_ok());
}

TEST_F(GameRefreshTest, ProjectFolderText) {
    struct Case {
        const char* name;
        std::string project_dir;
        fs::path project;
    };
    // Joining an empty name adds a trailing separator, so the expected root is dir.path() / "" and
    // not dir.path(). Joining an absolute path discards the left side. Text that is not UTF-8
    // gives an empty path instead of an exception.
    const Case kCases[] = {
        {"either separator becomes the native one", "games\\vm2/sub", dir / "games" / "vm2" / "sub"},
        {"empty: the root itself", "", dir.path() / ""},
        {"absolute replaces the root", utf8(dir / "abs"), dir / "abs"},
        {"not UTF-8: no place on disk", "games/\xff", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        game.project_dir = c.project_dir;
        game.disc_paths.clear();
        refresh_game(collection, game);
        // Comparing native strings is stricter than comparing paths, which go element by element
        // and would treat a doubled separator as equal.
        EXPECT_EQ(game.project.native(), c.project.native());
        EXPECT_EQ(game.project.native().find('\\'), std::string::npos);
        // Disc statuses are built even when the project has no usable path.
        EXPECT_EQ(game.disc_status.size(), 2u);
    }
}

TEST_F(GameRefreshTest, RefreshingTwiceGivesTheSameFields) {
    // With no build-release folder, the debug tools build is the one found. The single disc key
    // below leaves the second slot unconfigured, so both kinds of status are compared.
    build("build-debugtools", "vm2\n", "vm2");
    write_file(project() / "game.toml", "[game]\ndisc = \"" + utf8(fixture("vm2_disc1.cue")) + "\"\n");
    refresh_game(collection, game);
    // The copy is taken before the second refresh, which starts from an entry already filled in.
    // Appending statuses instead of replacing them would double the list and fail the size
    // assertion.
    const GameEntry first = game;
    refresh_game(collection, game);
    EXPECT_EQ(game.project, first.project);
    EXPECT_EQ(game.build_dir, first.build_dir);
    EXPECT_EQ(game.exe, first.exe);
    ASSERT_EQ(game.disc_status.size(), first.disc_status.size());
    for (std::size_t i = 0; i < first.disc_status.size(); ++i) {
        EXPECT_EQ(game.disc_status[i].path, first.disc_status[i].path);
        EXPECT_EQ(game.disc_status[i].serial, first.disc_status[i].serial);
        EXPECT_EQ(game.disc_status[i].message, first.disc_status[i].message);
    }
}

}  // namespace
