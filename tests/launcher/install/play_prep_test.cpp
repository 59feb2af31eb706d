// Play preparation: what the build folder's settings.toml, config.ini and game.toml hold afterwards
// (read with Python's tomllib), when the video defaults are written, and the result.
#include "launcher/install/play_prep.h"

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"
#include "launcher/collection/collection.h"

namespace fs = std::filesystem;
using test_support::ScratchDir;

namespace {

// Makes the least that prepare_play needs: an existing build folder, a saves path that is
// deliberately not created, and one status entry per disc path. Ids and the expected discs stay
// unset.
GameEntry built_game(const ScratchDir& dir, std::vector<std::string> discs) {
    GameEntry game;
    game.build_dir = dir / "build-release";
    game.saves_dir = dir / "saves";
    fs::create_directories(game.build_dir);
    for (std::string& path : discs) {
        DiscStatus disc;
        disc.path = std::move(path);
        game.disc_status.push_back(disc);
    }
    return game;
}

// Reads the settings file with tomllib: the renderer (or "-"), the disc path and the memory card keys.
std::string settings_summary(const fs::path& file) {
    // A missing video key prints as "-", so the output shows which defaults were not written. The
    // disc and memcard keys are read without a fallback, so the script stops with an error if one
    // is missing.
    return test_support::python_output(
        "import sys, tomllib\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    d = tomllib.load(f)\n"
        "v = d.get('video', {})\n"
        "print(v.get('renderer', '-'), v.get('supersampling', '-'), v.get('antialiasing', '-'),\n"
        "      v.get('texture_filtering', '-'), v.get('fmv_filter', '-'), v.get('geometry_correction', "
        "'-'),\n"
        "      v.get('perspective_texturing', '-'))\n"
        "print(d['disc']['path'])\n"
        "m = d['memcard']\n"
        "print(m['dir'], m['card1'], m['card2'], sep='\\n')\n",
        {file.string()});
}

TEST(PlayPrep, WritesTheRunSettings) {
    struct Case {
        const char* name;
        std::string settings_before;  // "" for no file
        const char* video;            // the video line tomllib reads afterwards
    };
    // The renderer decides for the whole video table. Missing or empty, it brings in all seven
    // defaults; with "software" chosen, supersampling stays 2 and the other five keys remain
    // absent, hence "software 2 - - - - -".
    const Case kCases[] = {
        {"no settings file yet", "", "opengl 4 True bilinear bilinear True True"},
        {"an empty renderer counts as missing", "[video]\nrenderer = \"\"\n",
         "opengl 4 True bilinear bilinear True True"},
        {"a chosen renderer keeps the video table", "[video]\nrenderer = \"software\"\nsupersampling = 2\n",
         "software 2 - - - - -"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        GameEntry game = built_game(dir, {"C:\\discos\\juego.cue"});
        if (!c.settings_before.empty())
            test_support::write_file(game.build_dir / "settings.toml", c.settings_before);
        EXPECT_TRUE(prepare_play(game));
        const std::string saves = game.saves_dir.string();
        // The backslashes of the disc path are expected as slashes, and both memory cards lie
        // directly in the saves folder as card1.mcd and card2.mcd.
        EXPECT_EQ(settings_summary(game.build_dir / "settings.toml"),
                  std::string(c.video) + "\nC:/discos/juego.cue\n" + saves + "\n" + saves + "/card1.mcd\n" +
                      saves + "/card2.mcd\n");
        EXPECT_TRUE(fs::is_directory(game.saves_dir));
        const std::string config = test_support::read_file(game.build_dir / "config.ini");
        EXPECT_NE(config.find("[KeyMap]"), std::string::npos) << config;
        EXPECT_NE(config.find("DisplayPerf"), std::string::npos) << config;
        EXPECT_FALSE(fs::exists(game.build_dir / "game.toml"));  // one disc: game.toml is not touched
    }
}

TEST(PlayPrep, SeveralDiscsGoToTheBuildFoldersGameToml) {
    ScratchDir dir;
    GameEntry game = built_game(dir, {"/d/one.cue", "/d/two.cue"});
    // With two discs the result depends on game.toml as well. The settings are written all the
    // same, with the first disc, so a false result does not mean that nothing changed.
    EXPECT_FALSE(prepare_play(game));  // no game.toml in the build folder
    EXPECT_NE(test_support::read_file(game.build_dir / "settings.toml").find("/d/one.cue"),
              std::string::npos);
    test_support::write_file(game.build_dir / "game.toml", "[game]\nid = \"g\"\n");
    // The same call succeeds once the file exists, and the list is added at the end of its game
    // table.
    EXPECT_TRUE(prepare_play(game));
    EXPECT_EQ(test_support::read_file(game.build_dir / "game.toml"),
              "[game]\nid = \"g\"\ndiscs = [\"/d/one.cue\", \"/d/two.cue\"]\n");
}

TEST(PlayPrep, NothingWithoutBuildFolderOrDisc) {
    ScratchDir dir;
    GameEntry no_disc = built_game(dir, {});
    EXPECT_FALSE(prepare_play(no_disc));
    GameEntry no_build = built_game(dir, {"/d/a.cue"});
    // The folder itself remains on disk from built_game; only the entry's path to it is emptied.
    no_build.build_dir.clear();
    EXPECT_FALSE(prepare_play(no_build));
    // Both refusals come before anything is written: the build folder stays empty and the saves
    // folder is not created.
    EXPECT_TRUE(fs::is_empty(dir / "build-release"));
    EXPECT_FALSE(fs::exists(dir / "saves"));
}

}  // namespace
