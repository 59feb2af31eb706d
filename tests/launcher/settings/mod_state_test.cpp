// mods/state.toml: finding a package's feature block, the fast-loading and widescreen read rules, and
// the in-place feature update (block found, values table missing, block missing, file unreadable).
#include "launcher/settings/mod_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/settings/game_settings.h"
#include "launcher/settings/runtime_settings.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

// Shared by the fixtures and the lookups, so a block built by fast_block is the same one that
// find_mod_feature is asked for.
constexpr const char* kFast = "psx.enhancement.fast-loading";

// Cuts text at each '\n' and drops the newline, so positions in the result are the zero-based line
// numbers that the find tests compare. A blank line inside the text becomes an empty string, but a
// final newline adds no extra line: "a\n\nb\n" gives "a", "", "b", and empty text gives no lines
// at all.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Without a final newline the rest of the text is the last line. start then becomes size +
        // 1, which still ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Both arguments are pasted in as they are. The caller supplies any quotes around enabled_value,
// and values has to end its own lines with '\n'. That lets the cases write forms such as "true" in
// quotes, a bare yes, or the same key twice.
std::string fast_block(const std::string& enabled_value, const std::string& values) {
    return std::string("[[feature]]\npackage_id = \"") + kFast +
           "\"\nid = \"fast-loading\"\nenabled = " + enabled_value + "\n[feature.values]\n" + values;
}

TEST(ModState, FindFeatureBlock) {
    const std::vector<std::string> lines = split_lines(
        "format_version = 2\n"                             // 0
        "[[feature]]\n"                                    // 1
        "package_id = \"other\"\n"                         // 2
        "enabled = true\n"                                 // 3
        "[[feature]]\n"                                    // 4
        "id = \"fast-loading\"   # comment\n"              // 5
        "package_id = 'psx.enhancement.fast-loading'\n"    // 6
        "  enabled = false # off\n"                        // 7
        "\n"                                               // 8
        "[feature.values]\n"                               // 9
        "multiplier = 3\n"                                 // 10
        "package_id = \"other\"\n"                         // 11
        "multiplier = 5\n"                                 // 12
        "\n"                                               // 13
        "[[feature]]\n"                                    // 14
        "package_id = \"psx.enhancement.fast-loading\"\n"  // 15
        "enabled = true\n");                               // 16
    const FeatureLines found = find_mod_feature(lines, kFast);
    EXPECT_EQ(found.enabled_line, 7);
    EXPECT_EQ(found.values_line, 9);
    EXPECT_EQ(found.end_line, 14);
    // Pairs of key and line index in file order, with duplicates kept. The update needs both
    // multiplier entries, 10 and 12, because it rewrites each multiplier line it finds.
    const std::vector<std::pair<std::string, int32_t>> values = {
        {"multiplier", 10}, {"package_id", 11}, {"multiplier", 12}};
    EXPECT_EQ(found.values, values);

    const FeatureLines none = find_mod_feature(lines, "absent");
    EXPECT_EQ(none.enabled_line, -1);
    EXPECT_EQ(none.end_line, -1);
}

TEST(ModState, FindWidescreenBlock) {
    const std::vector<std::string> lines = split_lines(
        "[[feature]]\n"                                   // 0
        "package_id = \"vm1.presentation.widescreen\"\n"  // 1
        "aspect = \"16:9\"\n"                             // 2
        "enabled = false\n"                               // 3
        "[feature.values]\n"                              // 4
        "enabled = true\n"                                // 5: a later line replaces the earlier index
        "[[package]]\n");                                 // 6
    const WidescreenLines found = find_widescreen(lines, "vm1.presentation.widescreen");
    EXPECT_EQ(found.enabled_line, 5);
    EXPECT_EQ(found.aspect_line, 2);
    EXPECT_EQ(found.values_line, 4);
    EXPECT_EQ(found.end_line, 6);
}

// The multiplier is read as a leading whole number and held within 2 to 16, so 40 gives 16, -3
// gives 2 and 8x gives 8. Text that gives no 32-bit number is skipped instead of clamped:
// 99999999999 leaves the default 4, and an x after a good 6 leaves the 6. The switch and the
// number are separate, so yes reads as off while its 9 is kept. A block with no enabled line
// counts as missing as a whole, and its 9 is lost.
TEST(ModState, FastLoadingReadRules) {
    struct Case {
        const char* name;
        std::string file;
        bool enabled;
        int32_t multiplier;
    };
    const Case cases[] = {
        {"40 clamps to 16", fast_block("true", "multiplier = 40\n"), true, 16},
        {"1 clamps to 2", fast_block("true", "multiplier = 1\n"), true, 2},
        {"8x reads 8", fast_block("true", "multiplier = 8x\n"), true, 8},
        {"quoted 12", fast_block("true", "multiplier = \"12\"\n"), true, 12},
        {"no digits", fast_block("true", "multiplier = fast\n"), true, 4},
        {"past 32 bits", fast_block("true", "multiplier = 99999999999\n"), true, 4},
        {"negative clamps to 2", fast_block("true", "multiplier = -3\n"), true, 2},
        {"last convertible wins", fast_block("true", "multiplier = 6\nmultiplier = x\n"), true, 6},
        {"quoted true is on", fast_block("\"true\"", "multiplier = 4\n"), true, 4},
        {"yes is off", fast_block("yes", "multiplier = 9\n"), false, 9},
        {"block without enabled is missing",
         std::string("[[feature]]\npackage_id = \"") + kFast + "\"\n[feature.values]\nmultiplier = 9\n",
         false, 4},
        {"no file", "", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        // An empty string stands for no state file at all, so the "no file" case writes nothing
        // and expects the defaults.
        if (!c.file.empty()) write_file(game.build_dir / "mods" / "state.toml", c.file);
        const ComfortSettings comfort = load_game_settings(game).comfort;
        EXPECT_EQ(comfort.fast_loading, c.enabled);
        EXPECT_EQ(comfort.fast_loading_multiplier, c.multiplier);
    }
}

// Unlike the fast-loading block, this one is still read when enabled is missing: the aspect line
// alone sets ultrawide. Only "21:9" in these cases gives ultrawide. The package id carries the
// game's own prefix, so a vm2 block has no effect on the vm1 game.
TEST(ModState, WidescreenReadRules) {
    struct Case {
        const char* name;
        const char* file;
        bool enabled;
        bool ultrawide;
    };
    const Case cases[] = {
        {"comment with true turns it on",
         "[[feature]]\npackage_id = \"vm1.presentation.widescreen\"\nenabled = false # true once\n", true,
         false},
        {"21:9",
         "[[feature]]\npackage_id = \"vm1.presentation.widescreen\"\nenabled = true\naspect = \"21:9\"\n",
         true, true},
        {"16:9",
         "[[feature]]\npackage_id = \"vm1.presentation.widescreen\"\nenabled = false\naspect = \"16:9\"\n",
         false, false},
        {"aspect without enabled still read",
         "[[feature]]\npackage_id = \"vm1.presentation.widescreen\"\naspect = \"21:9\"\n", false, true},
        {"another game's block",
         "[[feature]]\npackage_id = \"vm2.presentation.widescreen\"\nenabled = true\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        write_file(game.build_dir / "mods" / "state.toml", c.file);
        const WidescreenSettings widescreen = load_game_settings(game).widescreen;
        EXPECT_EQ(widescreen.enabled, c.enabled);
        EXPECT_EQ(widescreen.ultrawide, c.ultrawide);
        // A block in state.toml does not make the option available, whatever it holds. That flag
        // depends on the package folder, which these cases do not create.
        EXPECT_FALSE(widescreen.available);
    }
}

// The same GameEntry is loaded before and after the folder appears, so the flag has to come from
// the disk on each load and not from the entry. No build folder exists here, and an empty package
// directory is enough.
TEST(ModState, WidescreenAvailableFromProjectPackage) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {});
    EXPECT_FALSE(load_game_settings(game).widescreen.available);
    std::filesystem::create_directories(game.project / "mods" / "preloaded" / "packages" /
                                        "vm1.presentation.widescreen");
    EXPECT_TRUE(load_game_settings(game).widescreen.available);
}

// Each case compares the whole file after the save, so a moved blank line or a touched neighbour
// fails as surely as a wrong value.
TEST(ModState, FeatureUpdateInPlace) {
    struct Case {
        const char* name;
        std::string before;
        std::function<bool(const GameEntry&, std::string&)> save;
        std::string after;
    };
    // The two savers take different settings types, so these helpers wrap them in the one
    // signature that Case::save holds. The inner lambda captures by value because the arguments of
    // the outer call are gone by the time the save runs.
    const auto fast = [](bool on, int32_t multiplier) {
        return [=](const GameEntry& g, std::string& e) {
            return save_fast_loading(g, ComfortSettings{on, multiplier, false, false}, e);
        };
    };
    const auto wide = [](bool on, bool ultra) {
        return [=](const GameEntry& g, std::string& e) {
            return save_widescreen(g, WidescreenSettings{true, on, ultra}, e);
        };
    };
    // head already has its enabled line but no values table, while wide_head stops before enabled.
    // The widescreen cases can so place aspect and enabled in either order.
    const std::string head = std::string("[[feature]]\npackage_id = \"") + kFast + "\"\nenabled = true\n";
    const std::string wide_head = "[[feature]]\npackage_id = \"vm1.presentation.widescreen\"\n";
    // What a save adds when it finds no usable block: ten lines, a package entry, a blank line and
    // then the feature block. The cases put only the text that comes before it in front.
    const std::string fast_appended =
        std::string("[[package]]\nid = \"") + kFast +
        "\"\nversion = \"1.0.0\"\n\n[[feature]]\npackage_id = \"" + kFast +
        "\"\nid = \"fast-loading\"\nenabled = true\n[feature.values]\nmultiplier = 6\n";
    // A missing values table goes directly before the next header, after any blank lines, or at
    // the end when no header follows. A missing key goes directly below the values header, ahead
    // of keys such as turbo. A replaced line is written afresh, so "multiplier = 2 # slow" loses
    // its comment. The 40 is stored as given, since the limit of 16 is applied on reading. An
    // appended block is set off by one blank line, and a blank line already at the end of the file
    // is used for that.
    const Case cases[] = {
        {"values table inserted before the next header", head + "\n\n[[feature]]\nid = \"x\"\n",
         fast(false, 40),
         std::string("[[feature]]\npackage_id = \"") + kFast +
             "\"\nenabled = false\n\n\n[feature.values]\nmultiplier = 40\n[[feature]]\nid = \"x\"\n"},
        {"values table at the end of the file", head, fast(true, 6),
         head + "[feature.values]\nmultiplier = 6\n"},
        {"multiplier added first in an existing values table", head + "[feature.values]\nturbo = 1\n",
         fast(true, 6), head + "[feature.values]\nmultiplier = 6\nturbo = 1\n"},
        {"every multiplier line replaced", head + "[feature.values]\nmultiplier = 2 # slow\nmultiplier = 3\n",
         fast(true, 6), head + "[feature.values]\nmultiplier = 6\nmultiplier = 6\n"},
        {"block without enabled: a full block appended",
         std::string("[[feature]]\npackage_id = \"") + kFast + "\"\n", fast(true, 6),
         std::string("[[feature]]\npackage_id = \"") + kFast + "\"\n\n" + fast_appended},
        {"empty file gets no format line", "", fast(true, 6), fast_appended},
        {"last blank line reused", "# mine\n\n", fast(true, 6), "# mine\n\n" + fast_appended},
        {"aspect before values updated in place",
         wide_head + "aspect = \"16:9\"\nenabled = false\n[feature.values]\n", wide(true, true),
         wide_head + "aspect = \"21:9\"\nenabled = true\n[feature.values]\n"},
        {"aspect inserted after values line", wide_head + "enabled = true\n[feature.values]\nscale = 1\n",
         wide(false, false), wide_head + "enabled = false\n[feature.values]\naspect = \"16:9\"\nscale = 1\n"},
        {"values and aspect inserted", wide_head + "enabled = true\n\n[[package]]\n", wide(true, false),
         wide_head + "enabled = true\n\n[feature.values]\naspect = \"16:9\"\n[[package]]\n"},
        // the enabled line is found, then a later package_id switches the scan off the block: no end line
        {"block switched off after enabled", wide_head + "enabled = false\npackage_id = \"other\"\n",
         wide(true, true),
         wide_head + "enabled = true\npackage_id = \"other\"\n[feature.values]\naspect = \"21:9\"\n"},
        {"other blocks untouched",
         "[[feature]]\npackage_id = \"vm2.presentation.widescreen\"\nenabled = false # keep\n\n" + wide_head +
             "enabled = false\naspect = \"16:9\"\n",
         wide(true, false),
         "[[feature]]\npackage_id = \"vm2.presentation.widescreen\"\nenabled = false # keep\n\n" + wide_head +
             "enabled = true\naspect = \"16:9\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        const std::filesystem::path file = game.build_dir / "mods" / "state.toml";
        write_file(file, c.before);
        std::string parsed;
        // Parsed before the save, because the save overwrites the only copy. A case that starts
        // with a duplicate key is not valid TOML to begin with, so only its exact text is checked
        // afterwards.
        const bool valid_before = python_parse("toml", file, parsed);
        std::string error;
        // A failed save leaves the whole test here, so the cases after it do not run. The checks
        // below would have nothing new to compare.
        ASSERT_TRUE(c.save(game, error)) << error;
        EXPECT_EQ(read_file(file), c.after);
        // a file that was valid TOML stays valid (some cases start from duplicate keys on purpose)
        if (valid_before) {
            EXPECT_TRUE(python_parse("toml", file, parsed)) << parsed;
        }
    }
}

// The new twelve-line file reads back as written; a block without enabled is appended again on every save.
TEST(ModState, SavedStateReadsBack) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    std::string error;
    ASSERT_TRUE(save_fast_loading(game, ComfortSettings{true, 4, false, false}, error)) << error;
    const std::vector<std::string> lines = split_lines(read_file(game.build_dir / "mods" / "state.toml"));
    // Two lines more than the ten that an existing but empty file receives: only a file that did
    // not exist gets the opening lines.
    EXPECT_EQ(lines.size(), 12u);
    ComfortSettings comfort = load_game_settings(game).comfort;
    EXPECT_TRUE(comfort.fast_loading);
    EXPECT_EQ(comfort.fast_loading_multiplier, 4);

    // The second save finds the block of the first and updates it. 40 reads back as 16 although
    // the file keeps 40, so the file has to be searched as text to see the stored number.
    ASSERT_TRUE(save_fast_loading(game, ComfortSettings{false, 40, false, false}, error)) << error;
    comfort = load_game_settings(game).comfort;
    EXPECT_FALSE(comfort.fast_loading);
    EXPECT_EQ(comfort.fast_loading_multiplier, 16);
    EXPECT_NE(read_file(game.build_dir / "mods" / "state.toml").find("multiplier = 40\n"), std::string::npos);

    // The first field, available, is false here and the save still goes through: it does not guard
    // the write. The file holds only the fast-loading block at this point, so the widescreen block
    // has to be added.
    ASSERT_TRUE(save_widescreen(game, WidescreenSettings{false, true, true}, error)) << error;
    const WidescreenSettings widescreen = load_game_settings(game).widescreen;
    EXPECT_TRUE(widescreen.enabled);
    EXPECT_TRUE(widescreen.ultrawide);
}

// A state file that exists but cannot be read is the player's mod list: it is never replaced by a fresh
// one, and the write reports the file.
TEST(ModState, UnreadableStateIsNeverReplaced) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    const std::filesystem::path file = game.build_dir / "mods" / "state.toml";
    // A directory in the place of state.toml exists but cannot be read as a file, and its child
    // keeps it from being replaced as an empty directory could be. The child also shows afterwards
    // that nothing was removed.
    std::filesystem::create_directories(file / "keep");
    std::string error;
    EXPECT_FALSE(save_widescreen(game, WidescreenSettings{true, true, false}, error));
    EXPECT_EQ(error, "No se pudo escribir " + file.string());
    EXPECT_TRUE(std::filesystem::is_directory(file / "keep"));
    // Cleared so that the next check cannot pass on the message left by the first save.
    error.clear();
    // save_comfort writes settings.toml before the state file. The error names state.toml, so the
    // first write went through and the second one stopped.
    EXPECT_FALSE(save_comfort(game, ComfortSettings{}, error));
    EXPECT_EQ(error, "No se pudo escribir " + file.string());
    // A failed write must not leave its temporary file beside the state file.
    EXPECT_TRUE(temporary_files(file.parent_path()).empty());
}

// With no build folder there is no place for mods/state.toml. The save has to report that and not
// create build-release itself, since a folder made here could pass for a finished build.
TEST(ModState, NotBuiltCreatesNothing) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {});
    std::string error;
    EXPECT_FALSE(save_widescreen(game, WidescreenSettings{true, true, false}, error));
    EXPECT_EQ(error, "Vexmoor I no está compilado todavía.");
    EXPECT_FALSE(std::filesystem::exists(game.project / "build-release"));
}

}  // namespace
