// Loading a game's settings, its build folders, and the sharing of settings between games: the source
// game, the copy after a build, and the launcher's controls put once into a new build folder.
#include "launcher/settings/game_settings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/settings/build_folders.h"
#include "launcher/settings/key_maps.h"
#include "launcher/settings/mod_state.h"
#include "launcher/settings/runtime_settings.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

// Most defaults are spelled out as literal numbers, so changing one in GameSettings fails here
// until the test is changed too. Two groups are compared with their source instead: the mouse
// buttons with a fresh GameSettings, and the keys and pad bindings with default_controls().
void expect_defaults(const GameSettings& s) {
    const GameSettings d;
    EXPECT_EQ(s.comfort.fast_loading, false);
    EXPECT_EQ(s.comfort.fast_loading_multiplier, 4);
    EXPECT_FALSE(s.comfort.rewind || s.comfort.auto_skip_fmv);
    EXPECT_EQ(s.video.renderer, 1);
    EXPECT_EQ(s.video.supersampling, 4);
    EXPECT_EQ(s.video.window_width, 1440);
    EXPECT_EQ(s.video.fullscreen, 0);
    EXPECT_TRUE(s.video.antialiasing && s.video.texture_bilinear && s.video.geometry_correction &&
                s.video.perspective_texturing);
    EXPECT_EQ(s.video.fmv_filter, 1);
    EXPECT_EQ(s.video.crt_filter, 0);
    EXPECT_FALSE(s.video.scanlines || s.video.frame_interpolation);
    EXPECT_EQ(s.video.scanline_strength, 0.5f);
    EXPECT_EQ(s.audio.volume, 100);
    EXPECT_FALSE(s.audio.spu_hq);
    EXPECT_FALSE(s.widescreen.available || s.widescreen.enabled || s.widescreen.ultrawide);
    EXPECT_FALSE(s.mouse.enabled || s.mouse.invert_y);
    EXPECT_EQ(s.mouse.chase_yaw_sensitivity, 0.75f);
    EXPECT_EQ(s.mouse.aim_yaw_sensitivity, 1.0f);
    EXPECT_EQ(s.mouse.aim_pitch_sensitivity, 1.0f);
    EXPECT_EQ(s.mouse.buttons, d.mouse.buttons);
    EXPECT_EQ(s.controls.keys, default_controls().keys);
    EXPECT_EQ(s.controls.pad, default_controls().pad);
}

// Two ways of having nothing to read are covered: a project folder without any build folder, and a
// default GameEntry whose paths were never set. Both must load without an error and give the same
// full set of defaults.
TEST(LoadGameSettings, NoFilesGivesDefaults) {
    ScratchDir scratch;
    expect_defaults(load_game_settings(make_game(scratch.path(), {})));
    GameEntry nowhere;  // no project at all
    expect_defaults(load_game_settings(nowhere));
    // The key list is indexed by pad button row, so it has to be complete, 16 entries, even when
    // no file was found.
    EXPECT_EQ(load_game_settings(nowhere).controls.keys.size(), 16u);
}

// The result follows a fixed order, release before debug tools, whatever order the folders were
// marked in; the third row marks them the other way round to show it.
TEST(BuildFolders, MarkedFoldersInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> marked;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"debug tools only", {"build-debugtools"}, {"build-debugtools"}},
        {"both, release first", {"build-debugtools", "build-release"}, {"build-release", "build-debugtools"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), c.marked);
        std::vector<std::filesystem::path> expected;
        for (const std::string& dir : c.expected) expected.push_back(game.project / dir);
        EXPECT_EQ(game_build_dirs(game), expected);
    }
    // a marker of any type counts, its content does not; a folder without one is no build folder
    ScratchDir scratch;
    GameEntry game = make_game(scratch.path(), {});
    // The marker is created as a folder here, which also creates build-release on the way.
    std::filesystem::create_directories(game.project / "build-release" / "quillfer_exe_name-psx-runtime.txt");
    std::filesystem::create_directories(game.project / "build-debugtools");
    EXPECT_EQ(game_build_dirs(game), std::vector<std::filesystem::path>{game.project / "build-release"});
}

// Reads come from the game's build folder; writes go to every marked folder.
TEST(LoadGameSettings, ReadsFromBuildDirWritesEveryFolder) {
    ScratchDir scratch;
    GameEntry game = make_game(scratch.path(), {"build-debugtools"});
    // Marking build-release by hand after make_game leaves build_dir on build-debugtools, while
    // saves now see two marked folders.
    write_file(game.project / "build-release" / "quillfer_exe_name-psx-runtime.txt", "missing-program\n");
    write_file(game.project / "build-release" / "settings.toml", "[audio]\nvolume = 11\n");
    write_file(game.build_dir / "settings.toml", "[audio]\nvolume = 22\n");
    // The read below rests on this. If build_dir were build-release, the second settings.toml
    // would have replaced the first, and reading 22 would no longer tell the two folders apart.
    ASSERT_EQ(game.build_dir, game.project / "build-debugtools");
    EXPECT_EQ(load_game_settings(game).audio.volume, 22);

    std::string error;
    ASSERT_TRUE(save_audio(game, AudioSettings{33, false}, error)) << error;
    // The whole file is compared: 11 has become 33, and spu_hq has been added although the old
    // file had no such line.
    EXPECT_EQ(read_file(game.project / "build-release" / "settings.toml"),
              "[audio]\nvolume = 33\nspu_hq = false\n");
    // This read still uses build-debugtools, so 33 instead of 22 shows that the save reached the
    // second folder as well.
    EXPECT_EQ(load_game_settings(game).audio.volume, 33);

    // without a build folder the reads go to build-release, built or not
    game.build_dir.clear();
    // build-debugtools still holds 33, so 44 can only come from build-release.
    write_file(game.project / "build-release" / "settings.toml", "[audio]\nvolume = 44\n");
    EXPECT_EQ(load_game_settings(game).audio.volume, 44);
}

// A small collection: games with project folders under root, each installed or not, with or without marker.
struct Shelf {
    // A ninth game could make the vector reallocate and leave the earlier references dangling. The
    // tests here put at most four games on one shelf; raise the number before adding more than
    // eight.
    Shelf() { collection.games.reserve(8); }  // add() hands out references that must stay valid
    ScratchDir scratch;
    Collection collection;
    // An installed game gets build-release as its only marked folder. Asking for a marker on a
    // game that is not installed has no effect, because there is no build folder to hold it. The
    // reference returned is to the entry stored in the collection, so changes made through it are
    // seen by calls that take the collection.
    GameEntry& add(const std::string& id, bool installed, bool marker) {
        GameEntry game =
            make_game(scratch.path() / id,
                      installed ? std::vector<std::string>{"build-release"} : std::vector<std::string>{}, id,
                      "Game " + id);
        // One letter is enough, since these tests need the marker to exist and not to hold the
        // text that ensure_launcher_controls writes.
        if (marker && installed) write_file(game.build_dir / kControlsMarker, "x");
        collection.games.push_back(game);
        return collection.games.back();
    }
};

// Games a and b are possible sources, c lacks the marker and d is not installed. The search runs
// in collection order and skips the game that asks: c gets a, a gets b, and b gets a.
TEST(SharedSource, FirstOtherInstalledGameWithMarker) {
    Shelf shelf;
    shelf.add("a", true, true);
    shelf.add("b", true, true);
    shelf.add("c", true, false);
    shelf.add("d", false, false);
    const std::vector<GameEntry>& games = shelf.collection.games;
    // A copy is passed on purpose. The pointer that comes back must still be to the entry inside
    // the collection, not to anything in the copy.
    GameEntry third = games[2];
    EXPECT_EQ(shared_source(shelf.collection, third), &games[0]);
    EXPECT_EQ(shared_source(shelf.collection, games[0]), &games[1]);
    EXPECT_EQ(shared_source(shelf.collection, games[1]), &games[0]);

    // Only a qualifies as a source on this shelf, and it cannot be its own source, so there is
    // nothing left to return but null.
    Shelf alone;
    alone.add("a", true, true);
    alone.add("b", true, false);
    alone.add("c", false, false);
    EXPECT_EQ(shared_source(alone.collection, alone.collection.games[0]), nullptr);
    // The copy has another address but the same id. Getting null again shows that a game is
    // recognised by its id; a comparison of addresses would have offered a as the source for
    // itself.
    GameEntry copy_of_a = alone.collection.games[0];
    EXPECT_EQ(shared_source(alone.collection, copy_of_a), nullptr);

    Shelf empty_ids;
    empty_ids.add("", true, true);
    GameEntry other;
    EXPECT_EQ(shared_source(empty_ids.collection, other), nullptr);  // two empty ids count as equal
}

// games[0] is the source and games[1] the target throughout. The two differ in each setting
// checked, so every value read back tells whether it was copied or left alone.
TEST(ApplySharedSections, CopiesWhatTheFlagsSay) {
    Shelf shelf;
    GameEntry& source = shelf.add("src", true, true);
    write_file(source.build_dir / "settings.toml",
               "[video]\nrenderer = \"vulkan\"\nrewind = true\nauto_skip_fmv = true\n[audio]\nvolume = 12\n");
    write_file(source.project / "game.toml", "[controller.mouse_camera]\nchase_yaw_sensitivity = 2.5\n");
    GameEntry& target = shelf.add("dst", true, false);
    write_file(target.build_dir / "settings.toml", "[video]\nrenderer = \"software\"\n");
    // the target has no mouse camera: nothing is written for the mouse
    shelf.collection.share = {false, true, true, true, true};
    apply_shared_sections(shelf.collection, shelf.collection.games[1], shelf.collection.games[0]);

    const GameSettings copied = load_game_settings(shelf.collection.games[1]);
    // The target's own "software" reads as 0, so its renderer line has survived the copying of its
    // neighbours.
    EXPECT_EQ(copied.video.renderer, 0);  // video not shared
    EXPECT_EQ(copied.audio.volume, 12);
    // rewind and auto_skip_fmv stand in the [video] table of the file but belong to the comfort
    // group. They must come across even though video is not shared, so the copy cannot go by table
    // name.
    EXPECT_TRUE(copied.comfort.rewind);
    EXPECT_TRUE(copied.comfort.auto_skip_fmv);
    // the source has no fast-loading block: off with multiplier 4 is appended to the target
    EXPECT_FALSE(copied.comfort.fast_loading);
    // Starts as true so that the check for false passes only if read_mod_feature really stored a
    // value.
    bool enabled = true;
    std::vector<std::pair<std::string, std::string>> values;
    ASSERT_TRUE(read_mod_feature(shelf.collection.games[1].build_dir / "mods" / "state.toml",
                                 "psx.enhancement.fast-loading", enabled, values));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(std::filesystem::exists(shelf.collection.games[1].project / "game.toml"));

    // with a mouse camera in the target, the mouse is copied
    write_file(shelf.collection.games[1].project / "game.toml",
               "[controller.mouse_camera]\nenabled = true\n");
    // Flags and source are the same as in the first call; the new [controller.mouse_camera] table
    // in the target is what makes the difference. The yaw sensitivity is then 2.5 instead of the
    // default 0.75.
    apply_shared_sections(shelf.collection, shelf.collection.games[1], shelf.collection.games[0]);
    EXPECT_EQ(load_game_settings(shelf.collection.games[1]).mouse.chase_yaw_sensitivity, 2.5f);

    // a target without build folders: every copy fails silently
    GameEntry& unbuilt = shelf.add("none", false, false);
    // The call reports no error, so the test looks at the disk: a failed copy must not create
    // build-release, which would otherwise exist without ever being built.
    apply_shared_sections(shelf.collection, unbuilt, shelf.collection.games[0]);
    EXPECT_FALSE(std::filesystem::exists(unbuilt.project / "build-release"));
}

TEST(EnsureLauncherControls, AppliesOnceToFactoryKeybinds) {
    struct Case {
        const char* name;
        const char* keybinds;  // null: no file
        bool with_source;
        bool marker_before;
        const char* expected_up;  // after the call
    };
    const Case cases[] = {
        {"fresh build folder gets the defaults", nullptr, false, false, "W"},
        {"fresh build folder gets the source's controls", nullptr, true, false, "I"},
        {"factory file overwritten", "[player1]\nup = Up\ncross = X\ncircle = S\nsquare = Z\ntriangle = A\n",
         false, false, "W"},
        {"lower-case x is the player's",
         "[player1]\nup = Up\ncross = x\ncircle = S\nsquare = Z\ntriangle = A\n", false, false, "Up"},
        {"an odd name before cross is no factory file", "[player1]\nup = [\ncross = Space\n", false, false,
         "["},
        {"marker present: nothing written", "[player1]\nup = Up\n", false, true, "Up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf shelf;
        GameEntry& source = shelf.add("src", true, true);
        ControlSettings theirs = default_controls();
        theirs.keys[0] = "I";
        std::string error;
        ASSERT_TRUE(save_controls(source, theirs, error)) << error;
        GameEntry& game = shelf.add("new", true, c.marker_before);
        if (c.keybinds) write_file(game.build_dir / "keybinds.ini", c.keybinds);
        const std::string before = c.keybinds ? c.keybinds : "";

        // The source game exists in every row but is handed over only where the row asks for it.
        // True is also the answer when nothing had to be written.
        EXPECT_TRUE(ensure_launcher_controls(game, c.with_source ? &source : nullptr));
        EXPECT_EQ(load_game_settings(game).controls.keys[0], c.expected_up);
        // The marker is set even when the player's own keys were kept, so a later call does not
        // judge the file again.
        EXPECT_TRUE(has_marker(game));
        if (c.marker_before) {
            // With the marker present the file has to stay the same byte for byte, not just give
            // the same key.
            EXPECT_EQ(read_file(game.build_dir / "keybinds.ini"), before);
        }
    }
}

// Covers a game without a build folder, where there is nothing to do and the call succeeds, and
// then two kinds of failed write that are treated differently: the controls matter, the marker
// does not.
TEST(EnsureLauncherControls, NotInstalledOrFailingWrite) {
    Shelf shelf;
    GameEntry& unbuilt = shelf.add("a", false, false);
    EXPECT_TRUE(ensure_launcher_controls(unbuilt, nullptr));

    // the controls cannot be written: false, and no marker, so the next call tries again
    GameEntry& game = shelf.add("b", true, false);
    {
        // The limit lasts as long as this object, so the braces lift it before the second call,
        // which must be able to write.
        FileSizeLimit no_writes(0);
        EXPECT_FALSE(ensure_launcher_controls(game, nullptr));
    }
    EXPECT_FALSE(has_marker(game));
    EXPECT_TRUE(ensure_launcher_controls(game, nullptr));
    EXPECT_TRUE(has_marker(game));
    // Pins the length of the marker text in bytes; a change to that text needs a new number here.
    EXPECT_EQ(read_file(game.build_dir / kControlsMarker).size(), 155u);

    // a marker that cannot be written is ignored (the player's own keys need no write)
    GameEntry& blocked = shelf.add("c", true, false);
    // The lower-case x makes this the player's file, as in the table of the test above, so the
    // marker is the only thing the call would write.
    const std::string kPlayers = "[player1]\nup = Up\ncross = x\ncircle = S\nsquare = Z\ntriangle = A\n";
    write_file(blocked.build_dir / "keybinds.ini", kPlayers);
    {
        FileSizeLimit no_writes(0);
        EXPECT_TRUE(ensure_launcher_controls(blocked, nullptr));
    }
    EXPECT_FALSE(has_marker(blocked));
    EXPECT_EQ(read_file(blocked.build_dir / "keybinds.ini"), kPlayers);
}

}  // namespace
