// settings.toml: the read rules of "video" and "audio", the value forms the writers use, and the
// failures of the write rule (not built, a build folder that cannot be written).
#include "launcher/settings/runtime_settings.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/settings_keys.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

// Runs the full load on a settings.toml with the given text. The scratch folder is local to the
// call, so two calls cannot see each other's files.
GameSettings load_with_settings(const std::string& settings_toml) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    write_file(game.build_dir / "settings.toml", settings_toml);
    return load_game_settings(game);
}

// Each case carries its own check, since the fields under test differ in type. The lambdas take
// auto& and receive the settings as const.
TEST(RuntimeSettings, ReadRules) {
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const GameSettings&)> holds;
    };
    // A name that is not known gives a fixed value for its key: opengl (1) for the renderer, raw
    // (0) for the crt filter, bilinear (1) for the fmv filter and nearest for textures. A number
    // or switch that cannot be read keeps its default instead: a quoted "3" leaves supersampling
    // at 4, 1e308 is beyond a float and leaves the strength at 0.5, and neither True nor 1 counts
    // as a switch value. A number that can be read may pass without a range check, as the width of
    // -5 does.
    const Case cases[] = {
        {"unknown renderer is opengl", "[video]\nrenderer = \"metal\"\n",
         [](auto& s) { return s.video.renderer == 1; }},
        {"bare renderer word", "[video]\nrenderer = vulkan\n", [](auto& s) { return s.video.renderer == 2; }},
        {"renderer case-sensitive", "[video]\nrenderer = \"Software\"\n",
         [](auto& s) { return s.video.renderer == 1; }},
        {"empty quoted renderer", "[video]\nrenderer = \"\"\n",
         [](auto& s) { return s.video.renderer == 1; }},
        {"fullscreen true is 1", "[video]\nfullscreen = true\n",
         [](auto& s) { return s.video.fullscreen == 1; }},
        {"fullscreen false is 0", "[video]\nfullscreen = false\n",
         [](auto& s) { return s.video.fullscreen == 0; }},
        {"fullscreen 2", "[video]\nfullscreen = 2\n", [](auto& s) { return s.video.fullscreen == 2; }},
        {"Bilinear with capital B is nearest", "[video]\ntexture_filtering = \"Bilinear\"\n",
         [](auto& s) { return !s.video.texture_bilinear; }},
        {"empty texture filter is nearest", "[video]\ntexture_filtering = \"\"\n",
         [](auto& s) { return !s.video.texture_bilinear; }},
        {"unknown crt filter is raw", "[video]\ncrt_filter = \"pvm\"\n",
         [](auto& s) { return s.video.crt_filter == 0; }},
        {"trinitron", "[video]\ncrt_filter = \"trinitron\"\n",
         [](auto& s) { return s.video.crt_filter == 3; }},
        {"unknown fmv filter is bilinear", "[video]\nfmv_filter = \"lanczos\"\n",
         [](auto& s) { return s.video.fmv_filter == 1; }},
        {"sharp fmv", "[video]\nfmv_filter = 'sharp'\n", [](auto& s) { return s.video.fmv_filter == 2; }},
        {"hex supersampling", "[video]\nsupersampling = 0x2\n",
         [](auto& s) { return s.video.supersampling == 2; }},
        {"quoted supersampling keeps default", "[video]\nsupersampling = \"3\"\n",
         [](auto& s) { return s.video.supersampling == 4; }},
        {"window width unchecked", "[video]\nwindow_width = -5\n",
         [](auto& s) { return s.video.window_width == -5; }},
        {"strength 0.33", "[video]\nscanline_strength = 0.33\n",
         [](auto& s) { return s.video.scanline_strength == 0.33f; }},
        {"strength out of float range keeps default", "[video]\nscanline_strength = 1e308\n",
         [](auto& s) { return s.video.scanline_strength == 0.5f; }},
        {"bool True is default", "[video]\nantialiasing = True\nscanlines = 1\n",
         [](auto& s) { return s.video.antialiasing && !s.video.scanlines; }},
        {"audio", "[audio]\nvolume = 35\nspu_hq = true\n",
         [](auto& s) { return s.audio.volume == 35 && s.audio.spu_hq; }},
        {"audio keys in video are not audio", "[video]\nvolume = 35\n",
         [](auto& s) { return s.audio.volume == 100; }},
        {"comfort switches in video", "[video]\nrewind = true\nauto_skip_fmv = true\n",
         [](auto& s) { return s.comfort.rewind && s.comfort.auto_skip_fmv; }},
        {"comfort switches elsewhere ignored", "[audio]\nrewind = true\n",
         [](auto& s) { return !s.comfort.rewind; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds(load_with_settings(c.file)));
    }
}

// What the next save_video writes after reading a file: unknown names are replaced by the read value.
TEST(RuntimeSettings, ReadThenWriteNormalises) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    write_file(game.build_dir / "settings.toml",
               "[video]\nrenderer = \"metal\"\nfullscreen = true\ntexture_filtering = \"Bilinear\"\n");
    const GameSettings settings = load_game_settings(game);
    std::string error;
    // The save gets what the read produced, so the original words are gone by now: "metal" became
    // 1 and goes out as "opengl", true became 1 and goes out as the number 1, and "Bilinear"
    // became false and goes out as "nearest".
    ASSERT_TRUE(save_video(game, settings.video, error)) << error;
    const std::string written = read_file(game.build_dir / "settings.toml");
    EXPECT_NE(written.find("renderer = \"opengl\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("fullscreen = 1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("texture_filtering = \"nearest\"\n"), std::string::npos) << written;
}

// FLT_MAX has 39 digits before the point, so with ".00" the text is 42 characters long, and 43
// with a minus sign. A buffer sized for everyday values would cut it. At the other end FLT_MIN,
// about 1.2e-38, rounds to 0.00.
TEST(RuntimeSettings, TwoDecimalsNeverCutsOrOverflows) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.333f, "0.33"},
        {0.5f, "0.50"},
        {1.0f, "1.00"},
        {0.755f, "0.75"},
        {-2.5f, "-2.50"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {FLT_MAX, "340282346638528859811704183484516925440.00"},
        {-FLT_MAX, "-340282346638528859811704183484516925440.00"},
        {FLT_MIN, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(two_decimals(c.value), c.text);
    }
    // The sign printed for a NaN depends on the C library, so both spellings are accepted. Both
    // are valid TOML floats too.
    const std::string nan = two_decimals(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;
}

// Whatever float a file held, the value is written whole and stays readable TOML.
TEST(RuntimeSettings, ExtremeStrengthWritesValidToml) {
    // The first five fit in a float, as an infinity, a NaN or a value at the edge of the range.
    // 1e308 does not, so the read keeps 0.5 and the save writes 0.50.
    const char* values[] = {"inf", "-inf", "nan", "3.4028234e38", "-3.4028234e38", "1e308"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        write_file(game.build_dir / "settings.toml",
                   std::string("[video]\nscanline_strength = ") + value + "\n");
        std::string error;
        ASSERT_TRUE(save_video(game, load_game_settings(game).video, error)) << error;
        std::string parsed;
        EXPECT_TRUE(python_parse("toml", game.build_dir / "settings.toml", parsed)) << parsed;
        const float back = load_game_settings(game).video.scanline_strength;
        // The save has already replaced the original text, so the value as first read has to come
        // from a second file in a scratch folder of its own.
        const float held = load_with_settings(std::string("[video]\nscanline_strength = ") + value + "\n")
                               .video.scanline_strength;
        // A NaN is not equal to itself, so EXPECT_EQ would fail even on a correct result. The
        // other values compare exactly because two decimals lose nothing of them: the large ones
        // are written with all their digits, and 0.5 needs only one decimal.
        if (std::isnan(held))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, held);
    }
}

// Covers two kinds of failure: no build folder at all, where the message names the game, and a
// folder whose settings.toml cannot be written, where the message names the path.
TEST(RuntimeSettings, WriteFailures) {
    ScratchDir scratch;
    std::string error;
    const GameEntry unbuilt = make_game(scratch.path() / "a", {});
    EXPECT_FALSE(save_audio(unbuilt, AudioSettings{}, error));
    EXPECT_EQ(error, "Vexmoor I no está compilado todavía.");
    EXPECT_FALSE(std::filesystem::exists(unbuilt.project / "build-release"));

    // The language is shared by the whole process and other tests compare Spanish text, so it has
    // to be set back below. The checks in between are EXPECT and not ASSERT, so a failing one
    // still reaches the reset.
    set_lang(Lang::English);
    error.clear();
    EXPECT_FALSE(save_video(unbuilt, VideoSettings{}, error));
    EXPECT_EQ(error, std::string("Vexmoor I") + T(" no está compilado todavía."));
    // Without this, a T that returned its argument unchanged would pass the check above.
    EXPECT_NE(error, "Vexmoor I no está compilado todavía.");
    set_lang(Lang::Spanish);

    // settings.toml cannot be put in place: comfort stops before mods/state.toml
    const GameEntry game = make_game(scratch.path() / "b", {"build-release"});
    std::filesystem::create_directories(game.build_dir / "settings.toml" / "in the way");
    // save_comfort spreads its values over two files, settings.toml first. The missing mods folder
    // shows that the state file was not started once the first write had failed.
    EXPECT_FALSE(save_comfort(game, ComfortSettings{true, 8, true, true}, error));
    EXPECT_EQ(error, "No se pudo escribir " + (game.build_dir / "settings.toml").string());
    EXPECT_FALSE(std::filesystem::exists(game.build_dir / "mods"));
}

// The first build folder that fails stops the rest: the second keeps its file untouched.
TEST(RuntimeSettings, FirstFailingBuildFolderStopsTheRest) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release", "build-debugtools"});
    const std::filesystem::path second = game.project / "build-debugtools" / "settings.toml";
    // A value of 7, which the save does not use, marks the file as untouched for the check after
    // the failure.
    write_file(second, "[audio]\nvolume = 7\n");
    std::filesystem::create_directories(game.build_dir / "settings.toml" / "in the way");
    std::string error;
    EXPECT_FALSE(save_audio(game, AudioSettings{50, true}, error));
    EXPECT_EQ(error, "No se pudo escribir " + (game.build_dir / "settings.toml").string());
    EXPECT_EQ(read_file(second), "[audio]\nvolume = 7\n");

    // both folders writable: both change, release first
    std::filesystem::remove_all(game.build_dir / "settings.toml");
    // Once the directory is gone, the same call succeeds. The release file is created from
    // nothing, while the second one has its volume changed from 7 to 50 and gains the spu_hq line,
    // so creating and updating have to end in the same text.
    ASSERT_TRUE(save_audio(game, AudioSettings{50, true}, error)) << error;
    EXPECT_EQ(read_file(game.build_dir / "settings.toml"), "[audio]\nvolume = 50\nspu_hq = true\n");
    EXPECT_EQ(read_file(second), "[audio]\nvolume = 50\nspu_hq = true\n");
}

}  // namespace
