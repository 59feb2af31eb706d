// game.toml's mouse camera and mouse buttons: read rules, what save_mouse writes where, and its failures.
#include "launcher/settings/mouse_settings.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "launcher/settings/game_settings.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

using Buttons = std::array<std::string, 5>;

// The camera table itself is the switch: once [controller.mouse_camera] is there the camera is on,
// even with enabled = yes, and only false turns it off. The same keys directly under [controller]
// are ignored.
TEST(MouseSettings, ReadRules) {
    struct Case {
        const char* name;
        const char* game_toml;  // null: no file
        bool enabled;
        float chase;
        bool invert_y;
        Buttons buttons;
    };
    // In the order left, right, middle, x1, x2, which is also the order save_mouse writes them in.
    const Buttons defaults = {"square", "l1", "select", "circle", "triangle"};
    // In the buttons case, "Square" fails because names are case-sensitive, and the result is
    // square only because that is the default. "up" and the empty string also fall back to their
    // defaults, while "none" and the bare word start are accepted.
    const Case cases[] = {
        {"no file", nullptr, false, 0.75f, false, defaults},
        {"no camera table: keys elsewhere not read",
         "[controller]\nchase_yaw_sensitivity = 2\ninvert_y = true\n", false, 0.75f, false, defaults},
        {"table without enabled is on", "[controller.mouse_camera]\nchase_yaw_sensitivity = 2.5\n", true,
         2.5f, false, defaults},
        {"enabled = yes is on", "[controller.mouse_camera]\nenabled = yes\ninvert_y = true\n", true, 0.75f,
         true, defaults},
        {"enabled = false is off", "[controller.mouse_camera]\nenabled = false\n", false, 0.75f, false,
         defaults},
        {"unparsable sensitivity keeps default", "[controller.mouse_camera]\nchase_yaw_sensitivity = fast\n",
         true, 0.75f, false, defaults},
        {"buttons: only allowed values taken",
         "[controller.mouse_buttons]\nleft = \"Square\"\nright = \"up\"\nmiddle = \"\"\nx1 = \"none\"\nx2 = "
         "start\n",
         false,
         0.75f,
         false,
         {"square", "l1", "select", "none", "start"}},
        {"buttons table needs its full name", "[mouse_buttons]\nleft = \"cross\"\n", false, 0.75f, false,
         defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {});
        if (c.game_toml) write_file(game.project / "game.toml", c.game_toml);
        const MouseSettings mouse = load_game_settings(game).mouse;
        EXPECT_EQ(mouse.enabled, c.enabled);
        EXPECT_EQ(mouse.chase_yaw_sensitivity, c.chase);
        // No case sets the two aim sensitivities, so a value taken from the chase key by mistake
        // would show here.
        EXPECT_EQ(mouse.aim_yaw_sensitivity, 1.0f);
        EXPECT_EQ(mouse.aim_pitch_sensitivity, 1.0f);
        EXPECT_EQ(mouse.invert_y, c.invert_y);
        EXPECT_EQ(mouse.buttons, c.buttons);
    }
}

// Read only from the project: a build folder's copy is written but never read.
TEST(MouseSettings, SaveWritesProjectThenEveryBuildFolder) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release", "build-debugtools"});
    // The project file starts with a [game] table and an enabled line, neither of which save_mouse
    // writes. Both have to survive the save.
    write_file(game.project / "game.toml",
               "[game]\nid = \"vm1\"\n\n[controller.mouse_camera]\nenabled = true\n");
    MouseSettings mouse;
    // The nearest float to 0.755 lies slightly below it, so two decimals give 0.75 and not 0.76.
    mouse.chase_yaw_sensitivity = 0.755f;
    mouse.buttons[0] = "Cross";  // written as it is, ignored by the next read
    std::string error;
    ASSERT_TRUE(save_mouse(game, mouse, error)) << error;
    // The build folders had no game.toml, so each copy holds only what save_mouse writes: the two
    // tables, without [game] and without an enabled key.
    for (const char* dir : {"build-release", "build-debugtools"})
        EXPECT_EQ(
            read_file(game.project / dir / "game.toml"),
            "[controller.mouse_camera]\nchase_yaw_sensitivity = 0.75\naim_yaw_sensitivity = 1.00\n"
            "aim_pitch_sensitivity = 1.00\ninvert_y = false\n\n[controller.mouse_buttons]\nleft = \"Cross\"\n"
            "right = \"l1\"\nmiddle = \"select\"\nx1 = \"circle\"\nx2 = \"triangle\"\n")
            << dir;
    const MouseSettings back = load_game_settings(game).mouse;
    // Still on because the project's own enabled line was kept in place.
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.chase_yaw_sensitivity, 0.75f);
    // "Cross" is in the file, but the read rejects the capital letter and falls back to the
    // default for the left button.
    EXPECT_EQ(back.buttons[0], "square");
    std::string parsed;
    EXPECT_TRUE(python_parse("toml", game.project / "game.toml", parsed)) << parsed;
    EXPECT_NE(parsed.find("controller.mouse_camera.chase_yaw_sensitivity=0.75\n"), std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("game.id=\"vm1\"\n"), std::string::npos) << parsed;
}

// The order of writing decides what is left after a failure: the project file first, then the
// build folders one by one. Nothing already written is rolled back.
TEST(MouseSettings, SaveFailures) {
    ScratchDir scratch;
    std::string error;
    // not built: the project file is still written
    const GameEntry unbuilt = make_game(scratch.path() / "a", {});
    EXPECT_FALSE(save_mouse(unbuilt, MouseSettings{}, error));
    EXPECT_EQ(error, "Vexmoor I no está compilado todavía.");
    EXPECT_TRUE(std::filesystem::exists(unbuilt.project / "game.toml"));

    // the project file cannot be written: no build folder is touched
    const GameEntry game = make_game(scratch.path() / "b", {"build-release", "build-debugtools"});
    // A directory that is not empty, standing where the file should go, makes the write fail
    // without relying on file permissions.
    std::filesystem::create_directories(game.project / "game.toml" / "in the way");
    EXPECT_FALSE(save_mouse(game, MouseSettings{}, error));
    EXPECT_EQ(error, "No se pudo escribir " + (game.project / "game.toml").string());
    EXPECT_FALSE(std::filesystem::exists(game.build_dir / "game.toml"));

    // the second build folder fails: project and first folder hold the new values
    std::filesystem::remove_all(game.project / "game.toml");
    // build-debugtools comes after build-release, so blocking it lets the project file and the
    // first folder succeed before the error.
    const std::filesystem::path second = game.project / "build-debugtools" / "game.toml";
    std::filesystem::create_directories(second / "in the way");
    MouseSettings mouse;
    // The default is false, so finding invert_y = true in a file shows that it was written by this
    // call and not by an earlier one.
    mouse.invert_y = true;
    EXPECT_FALSE(save_mouse(game, mouse, error));
    EXPECT_EQ(error, "No se pudo escribir " + second.string());
    EXPECT_NE(read_file(game.project / "game.toml").find("invert_y = true"), std::string::npos);
    EXPECT_NE(read_file(game.build_dir / "game.toml").find("invert_y = true"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(second / "in the way"));
}

}  // namespace
