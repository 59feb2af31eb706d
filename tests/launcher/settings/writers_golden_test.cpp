// Every writer of a game's runtime files against hand-written golden files, byte for byte: into a new
// file, into an existing file (other lines kept), and into the same file with CR LF line ends. Every
// written file must also parse with Python's own TOML or INI reader.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_maps.h"
#include "launcher/settings/mod_state.h"
#include "launcher/settings/mouse_settings.h"
#include "launcher/settings/runtime_settings.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

struct GoldenFile {
    const char* path;      // below the project folder
    const char* kind;      // "toml" or "ini": how Python parses it back
    const char* input;     // golden/ file that exists before the write; null: only the new-file case
    const char* existing;  // expected after writing into input
    const char* created;   // expected after writing into no file
};

// One call of a writer and the files it must produce. The writer returns false on failure, with
// the message in its second argument.
struct GoldenCase {
    const char* name;
    std::function<bool(const GameEntry&, std::string&)> write;
    std::vector<GoldenFile> files;
};

VideoSettings changed_video() {
    // Fields not set below keep the defaults of VideoSettings.
    VideoSettings video;
    video.renderer = 0;
    video.supersampling = 3;
    video.window_width = 1920;
    video.fullscreen = 1;
    video.antialiasing = false;
    video.texture_bilinear = false;
    video.fmv_filter = 3;
    video.geometry_correction = false;
    video.perspective_texturing = false;
    video.crt_filter = 2;
    video.scanlines = true;
    // 0.333 has no exact float, so the golden files also fix how the number is rounded to text.
    video.scanline_strength = 0.333f;
    video.frame_interpolation = true;
    return video;
}

// Names that the TOML-lite rules would cut ("#") or read as an open array ("[").
ControlSettings changed_controls() {
    // Starting from the defaults keeps the other bindings valid; only the entries replaced below
    // differ.
    ControlSettings controls = default_controls();
    controls.keys[0] = "[";
    controls.keys[1] = "#";
    controls.keys[2] = "Keypad #";
    controls.keys[3] = "'";
    controls.keys[4] = "\\";
    controls.keys[5] = "\"";
    controls.pad[0] = "leftx-";
    controls.pad[12] = "";  // l3 unbound: its line is left alone
    return controls;
}

MouseSettings changed_mouse() {
    MouseSettings mouse;
    mouse.chase_yaw_sensitivity = 1.234f;
    mouse.aim_yaw_sensitivity = 0.755f;  // the nearest float lies below 0.755
    mouse.aim_pitch_sensitivity = 2.0f;
    mouse.invert_y = false;
    // "Circle" is capitalised unlike the others, so the golden files also fix what the writer does
    // with letter case.
    mouse.buttons = {"square", "none", "select", "Circle", "triangle"};
    return mouse;
}

const std::vector<GoldenCase>& golden_cases() {
    // Built once and shared by the three tests. Where a case lists two files, a single call must
    // write both; save_mouse names the same golden files twice because the project's game.toml and
    // the build folder's copy must come out identical. The last two cases do not use the error
    // string, so their failures print no message.
    static const std::vector<GoldenCase> cases = {
        {"save_video",
         [](const GameEntry& g, std::string& e) { return save_video(g, changed_video(), e); },
         {{"build-release/settings.toml", "toml", "settings_existing.toml", "save_video_existing.toml",
           "save_video_new.toml"}}},
        {"save_audio",
         [](const GameEntry& g, std::string& e) {
             return save_audio(g, AudioSettings{35, true}, e);
         },
         {{"build-release/settings.toml", "toml", "settings_existing.toml", "save_audio_existing.toml",
           "save_audio_new.toml"}}},
        {"save_comfort",
         [](const GameEntry& g, std::string& e) {
             return save_comfort(g, ComfortSettings{true, 4, true, false}, e);
         },
         {{"build-release/settings.toml", "toml", "settings_existing.toml", "save_comfort_existing.toml",
           "save_comfort_new.toml"},
          {"build-release/mods/state.toml", "toml", "state_existing.toml", "save_comfort_state_existing.toml",
           "save_comfort_state_new.toml"}}},
        {"save_widescreen",
         [](const GameEntry& g, std::string& e) {
             return save_widescreen(g, WidescreenSettings{false, true, true}, e);
         },
         {{"build-release/mods/state.toml", "toml", "state_existing.toml",
           "save_widescreen_state_existing.toml", "save_widescreen_state_new.toml"}}},
        {"save_controls",
         [](const GameEntry& g, std::string& e) { return save_controls(g, changed_controls(), e); },
         {{"build-release/keybinds.ini", "ini", "keybinds_existing.ini",
           "save_controls_keybinds_existing.ini", "save_controls_keybinds_new.ini"},
          {"build-release/input.ini", "ini", "input_existing.ini", "save_controls_input_existing.ini",
           "save_controls_input_new.ini"}}},
        {"save_mouse",
         [](const GameEntry& g, std::string& e) { return save_mouse(g, changed_mouse(), e); },
         {{"game.toml", "toml", "game_existing.toml", "save_mouse_existing.toml", "save_mouse_new.toml"},
          {"build-release/game.toml", "toml", "game_existing.toml", "save_mouse_existing.toml",
           "save_mouse_new.toml"}}},
        {"ensure_host_keymap",
         [](const GameEntry& g, std::string&) { return ensure_host_keymap(g.build_dir); },
         {{"build-release/config.ini", "ini", "config_existing.ini", "ensure_host_keymap_existing.ini",
           "ensure_host_keymap_new.ini"}}},
        {"controls_marker",
         [](const GameEntry& g, std::string&) { return ensure_launcher_controls(g, nullptr); },
         {{"build-release/launcher_controls.txt", nullptr, nullptr, nullptr, "launcher_controls_new.txt"}}},
    };
    return cases;
}

// kNewFile starts with no file, kExisting with the input as stored, and kCrlf with the input's
// line ends changed to CR LF.
enum class Mode { kNewFile, kExisting, kCrlf };

// Runs one case in a fresh project: puts the input files in place, calls the writer once, then
// compares every listed file with its golden file and lets Python parse it. An ASSERT leaves only
// this function, so the calling loop goes on with the next case.
void run_golden(const GoldenCase& c, Mode mode) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    // All inputs are in place before the write, because one call may touch several files.
    for (const GoldenFile& f : c.files)
        if (mode != Mode::kNewFile) {
            // input must not be null here. The callers look only at a case's first file, so a case
            // has to give an input for all of its files or for none.
            const std::string input = read_file(fixture(std::string("golden/") + f.input));
            // The stored files have LF line ends; the CR LF variant is made here, so one set of
            // golden files serves both modes.
            write_file(game.project / f.path, mode == Mode::kCrlf ? crlf(input) : input);
        }
    std::string error;
    ASSERT_TRUE(c.write(game, error)) << error;
    for (const GoldenFile& f : c.files) {
        SCOPED_TRACE(f.path);
        const char* golden = mode == Mode::kNewFile ? f.created : f.existing;
        const std::string expected = read_file(fixture(std::string("golden/") + golden));
        // read_file returns an empty string for a missing file, so without this check a misspelt
        // golden name would match an output that was never written.
        ASSERT_FALSE(expected.empty()) << golden;
        const std::string written = read_file(game.project / f.path);
        // The whole text is compared, so in CR LF mode a single added line that ends in a bare LF
        // fails the test.
        EXPECT_EQ(written, mode == Mode::kCrlf ? crlf(expected) : expected);
        // A null kind marks a file that is neither TOML nor INI, such as the controls marker.
        if (!f.kind) continue;
        std::string parsed;
        // Matching the golden file does not prove valid syntax, since the golden file could hold
        // the same mistake; Python's reader is an independent check. It runs in CR LF mode as
        // well.
        EXPECT_TRUE(python_parse(f.kind, game.project / f.path, parsed)) << parsed;
    }
}

// Every case takes part here, as each one names a file for created.
TEST(WritersGolden, NewFileMatchesGolden) {
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        run_golden(c, Mode::kNewFile);
    }
}

TEST(WritersGolden, ExistingFileKeepsOtherLines) {
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        // controls_marker has no input, so it is covered by the new-file test alone.
        if (!c.files.front().input) continue;
        run_golden(c, Mode::kExisting);
    }
}

TEST(WritersGolden, CrlfFileStaysCrlf) {
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        // Skipped for the same reason: without an input there are no line ends to keep.
        if (!c.files.front().input) continue;
        run_golden(c, Mode::kCrlf);
    }
}

}  // namespace
