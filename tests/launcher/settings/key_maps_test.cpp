// Controls: the pad button table, reading and writing keybinds.ini and input.ini, every SDL2 key and
// gamepad name through the files, the key map INI reader, and the config.ini host keys.
#include "launcher/settings/key_maps.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_map_ini.h"
#include "launcher/settings/mouse_settings.h"
#include "settings_test_helpers.h"

namespace {

using namespace settings_test;

// The keys are the names written to keybinds.ini and input.ini, so two rows with the same key
// would compete for one line. The remaining columns only have to be filled in.
TEST(PadButtons, TableRowsAreConsistent) {
    std::set<std::string> keys;
    for (const PadButton& b : kPadButtons) {
        SCOPED_TRACE(b.key);
        EXPECT_TRUE(keys.insert(b.key).second) << "duplicate key";
        EXPECT_STRNE(b.label, "");
        EXPECT_STRNE(b.action, "");
        EXPECT_STRNE(b.default_key, "");
        EXPECT_STRNE(b.default_pad, "");
    }
    // every mouse target but "none" is a pad button key
    for (std::string_view target : kMouseTargetKeys)
        if (target != "none") {
            // A mouse target that matches no row would name a button the pad does not have.
            EXPECT_TRUE(keys.contains(std::string(target))) << target;
        }
}

// Both lists run in the order of kPadButtons, and the same index means the same button in each:
// row 9 is r1, with Left Shift and rightshoulder. Moving a table row therefore shifts every index
// used in these tests. None in rows 12 and 13 is a stored value that means no key, not a missing
// entry.
TEST(PadButtons, DefaultControlsAreTheLaunchersBindings) {
    const ControlSettings c = default_controls();
    EXPECT_EQ(c.keys, (std::vector<std::string>{"W", "S", "Left", "Right", "Space", "C", "F", "E", "Q",
                                                "Left Shift", "A", "D", "None", "None", "Return", "Tab"}));
    EXPECT_EQ(c.pad, (std::vector<std::string>{"dpup", "dpdown", "dpleft", "dpright", "a", "b", "x", "y",
                                               "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
                                               "leftstick", "rightstick", "start", "back"}));
}

// Rows are indexes into kPadButtons: 0 is up, 4 cross, 9 r1 and 12 l3. Where W is expected, the
// line for up was not taken and the default stands. A hash starts a comment only after a blank and
// with text behind it, so "Q # aim" style comments are cut while "Keypad #" keeps its last
// character. An unquoted empty value falls back to the default, but two quotes give a real empty
// string.
TEST(ReadControls, ValueRules) {
    struct Case {
        const char* name;
        const char* keybinds;
        int row;
        const char* expected;
    };
    const Case cases[] = {
        {"empty value gives the default", "[player1]\nr1 =\n", 9, "Left Shift"},
        {"None is a value", "[player1]\nl3 = None\n", 12, "None"},
        {"two quotes read as empty", "[player1]\nl3 = \"\"\n", 12, ""},
        {"quoted value decoded", "[player1]\nup = \"Keypad #\"\n", 0, "Keypad #"},
        {"quoted value with comment", "[player1]\nup = \"Q\" # aim\n", 0, "Q"},
        {"comment after blanks", "[player1]\ncross = X  # jump\n", 4, "X"},
        {"comment after one blank", "[player1]\ncross = X #jump\n", 4, "X"},
        {"hash name then comment", "[player1]\nup = # # first row\n", 0, "#"},
        {"quoted name with hash and comment", "[player1]\nup = \"Keypad #\" # numpad\n", 0, "Keypad #"},
        {"hash that ends a name", "[player1]\nup = Keypad #\n", 0, "Keypad #"},
        {"bare hash", "[player1]\nup = #\n", 0, "#"},
        {"open bracket", "[player1]\nup = [\n", 0, "["},
        {"later key wins", "[player1]\nup = A\nup = B\n", 0, "B"},
        {"other section ignored", "[player2]\nup = I\n", 0, "W"},
        {"whole-line comment", "[player1]\n# up = I\n; down = K\n", 0, "W"},
        {"section with blanks and comment", "[ player1 ] # keys\nup = I\n", 0, "I"},
        {"CR LF lines", "[player1]\r\nup = I\r\n", 0, "I"},
        {"no section at all", "up = I\n", 0, "W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_file(scratch.path() / "keybinds.ini", c.keybinds);
        // Starts with whatever lists a fresh object has. read_controls must fill both to 16
        // entries, although no input.ini exists here, and the two size checks keep the index below
        // in range.
        ControlSettings controls;
        read_controls(scratch.path(), controls);
        ASSERT_EQ(controls.keys.size(), 16u);
        ASSERT_EQ(controls.pad.size(), 16u);
        EXPECT_EQ(controls.keys[c.row], c.expected);
    }
}

// With the TOML-lite rules, "[" opens an array that swallows the lines after it, so every later binding
// fell back to its default and the next save overwrote the player's choices.
TEST(ReadControls, OneOddNameLeavesTheOthersAlone) {
    // Each name contains something an INI or TOML reader could take for syntax: brackets, quotes,
    // a hash, a backslash or an equals sign. "Keypad = (AS400)", for one, must be split from its
    // key at the first equals sign and not at the second.
    const char* odd[] = {"[", "#", "Keypad #", "'", "\"", "\\", "]", "=", "Keypad = (AS400)", "[[", "'a"};
    for (const char* name : odd) {
        SCOPED_TRACE(name);
        ScratchDir scratch;
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        ControlSettings controls = default_controls();
        // K is no button's default, so a row that fell back to its default would show up as a
        // difference.
        for (std::string& key : controls.keys) key = "K";
        // The odd name goes into the first row so that all other lines come after it in the file
        // and would suffer if it were read wrongly.
        controls.keys[0] = name;
        controls.pad[0] = name;
        std::string error;
        ASSERT_TRUE(save_controls(game, controls, error)) << error;
        const ControlSettings back = load_game_settings(game).controls;
        EXPECT_EQ(back.keys, controls.keys);
        EXPECT_EQ(back.pad, controls.pad);
    }
}

// Python's configparser reads a written key map the same way.
std::vector<std::string> python_section(const std::filesystem::path& file, const std::string& section) {
    // The dump has one line per value, in the form section.key=value with the value as JSON text.
    // The lines of the wanted section are returned in dump order without the section name, so
    // "player1.up=..." comes back as "up=...".
    std::string dump;
    EXPECT_TRUE(python_parse("ini", file, dump)) << dump;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < dump.size()) {
        size_t end = dump.find('\n', start);
        // The last line may lack a newline; start then ends up past the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = dump.size();
        const std::string line = dump.substr(start, end - start);
        // rfind from position 0 can match only at the start of the line. The dot in the prefix
        // keeps player1 from matching a section such as player10.
        if (line.rfind(section + ".", 0) == 0) lines.push_back(line.substr(section.size() + 1));
        start = end + 1;
    }
    return lines;
}

// Builds the text that the Python dump is expected to show for a value. Only quotes and
// backslashes are escaped, so a name with control characters would not compare equal.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Every name SDL2 gives for a key and every gamepad button and axis name goes through save_controls and
// load_game_settings unchanged, 16 at a time, and configparser reads the same values.
TEST(SaveControls, EverySdlNameRoundTrips) {
    struct List {
        const char* file;
        bool keyboard;
    };
    for (const List list : {List{"sdl2_key_names.txt", true}, List{"sdl2_pad_names.txt", false}}) {
        const std::vector<std::string> names = read_name_list(fixture(list.file));
        // Without a lower limit, an empty or shortened name list would let the loop below pass
        // after testing little or nothing.
        ASSERT_GT(names.size(), list.keyboard ? 200u : 30u) << list.file;
        ScratchDir scratch;
        // One game serves the whole list, so every save after the first has to replace the values
        // in an existing file.
        const GameEntry game = make_game(scratch.path(), {"build-release"});
        for (size_t first = 0; first < names.size(); first += kPadButtonCount) {
            ControlSettings controls = default_controls();
            std::vector<std::string>& bindings = list.keyboard ? controls.keys : controls.pad;
            // The modulo fills up the last batch with names from the start of the list. With 250
            // names, the batch from 240 takes 240 to 249 for rows 0 to 9 and names 0 to 5 for rows
            // 10 to 15.
            for (size_t row = 0; row < bindings.size(); ++row)
                bindings[row] = names[(first + row) % names.size()];
            SCOPED_TRACE(list.file + std::string(" from ") + bindings[0]);
            std::string error;
            ASSERT_TRUE(save_controls(game, controls, error)) << error;
            const ControlSettings back = load_game_settings(game).controls;
            EXPECT_EQ(list.keyboard ? back.keys : back.pad, bindings);

            const char* file = list.keyboard ? "keybinds.ini" : "input.ini";
            const std::vector<std::string> seen =
                python_section(game.build_dir / file, list.keyboard ? "player1" : "mapping");
            ASSERT_EQ(seen.size(), 16u);
            // Comparing by position also checks that the file lists its keys in table order.
            for (size_t row = 0; row < 16; ++row)
                EXPECT_EQ(seen[row], std::string(kPadButtons[row].key) + "=" + json_text(bindings[row]));
        }
    }
}

// An empty entry means something different in each list. For keys it is written as None and so
// unbinds the button; for the pad it writes no line, which leaves an old binding in force or lets
// the default apply.
TEST(SaveControls, ListLengthsAndUnboundEntries) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release"});
    write_file(game.build_dir / "input.ini", "[mapping]\nl3 = paddle1\n");
    ControlSettings controls = default_controls();
    controls.keys[12] = "";  // no key: written as None
    controls.pad[12] = "";   // no pad binding: the old line stays
    std::string error;
    ASSERT_TRUE(save_controls(game, controls, error)) << error;
    ControlSettings back = load_game_settings(game).controls;
    EXPECT_EQ(back.keys[12], "None");
    EXPECT_EQ(back.pad[12], "paddle1");

    // no old line: the read gives the default
    std::filesystem::remove(game.build_dir / "input.ini");
    ASSERT_TRUE(save_controls(game, controls, error)) << error;
    EXPECT_EQ(load_game_settings(game).controls.pad[12], "leftstick");

    ControlSettings many = default_controls();
    // Makes 20 entries. The four beyond the last table row have no key to be written under and
    // must be dropped.
    for (int i = 0; i < 4; ++i) many.keys.push_back("Extra");
    ControlSettings few;
    few.keys = {"I", "K", "J"};
    ScratchDir other;
    const GameEntry second = make_game(other.path(), {"build-release"});
    ASSERT_TRUE(save_controls(second, many, error)) << error;
    EXPECT_EQ(read_file(second.build_dir / "keybinds.ini").find("Extra"), std::string::npos);
    // Removed so that the exact text checked below can come only from the short list.
    std::filesystem::remove(second.build_dir / "keybinds.ini");
    ASSERT_TRUE(save_controls(second, few, error)) << error;
    // Three entries give three lines. The other thirteen rows get no line at all and would read as
    // their defaults.
    EXPECT_EQ(read_file(second.build_dir / "keybinds.ini"), "[player1]\nup = I\ndown = K\nleft = J\n");
}

// Without a marked folder the save has no place to write, so it returns false with a message that
// carries the game's title. The wording is compared in full, so a new text in the program needs a
// change here.
TEST(SaveControls, NotBuiltWritesNothing) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {});
    std::string error;
    EXPECT_FALSE(save_controls(game, default_controls(), error));
    EXPECT_EQ(error, "Vexmoor I no está compilado todavía.");
    EXPECT_FALSE(std::filesystem::exists(game.project / "build-release"));
}

// All keybinds.ini files are written before any input.ini; a failing input.ini names itself.
TEST(SaveControls, KeybindsOfEveryFolderBeforeInput) {
    ScratchDir scratch;
    const GameEntry game = make_game(scratch.path(), {"build-release", "build-debugtools"});
    // A folder that is not empty takes the place of the file, so input.ini can be neither opened
    // for writing nor replaced.
    std::filesystem::create_directories(game.project / "build-release" / "input.ini" / "in the way");
    std::string error;
    EXPECT_FALSE(save_controls(game, default_controls(), error));
    EXPECT_EQ(error, "No se pudo escribir " + (game.project / "build-release" / "input.ini").string());
    EXPECT_TRUE(std::filesystem::exists(game.project / "build-debugtools" / "keybinds.ini"));
    // The save stops at the first failure, and the files written before it stay. After an error
    // the folders can therefore hold new keys next to old pad bindings.
    EXPECT_FALSE(std::filesystem::exists(game.project / "build-debugtools" / "input.ini"));
}

// Only a missing name is added, at the end of its section, so a choice made by the player is never
// replaced. A name with an empty value, such as "DisplayPerf =", counts as present, and turbo does
// not count as Turbo. If the section is missing, it is appended after a blank line. When both
// names are there the file is left untouched, line endings included.
TEST(HostKeymap, AddsOnlyMissingKeys) {
    struct Case {
        const char* name;
        const char* before;  // null: no config.ini
        const char* after;
    };
    const Case cases[] = {
        {"no file", nullptr, "[KeyMap]\nTurbo = None\nDisplayPerf = F3\n"},
        {"Turbo set by the player", "[KeyMap]\nTurbo = Q\n", "[KeyMap]\nTurbo = Q\nDisplayPerf = F3\n"},
        {"both present: not rewritten", "[KeyMap]\r\nTurbo = Q\nDisplayPerf =\n",
         "[KeyMap]\r\nTurbo = Q\nDisplayPerf =\n"},
        {"names compare exactly", "[KeyMap]\nturbo = Q\nDisplayPerf = F4\n",
         "[KeyMap]\nturbo = Q\nDisplayPerf = F4\nTurbo = None\n"},
        {"an open bracket before Turbo", "[KeyMap]\nScreenshot = [\nTurbo = Q\nDisplayPerf = F4\n",
         "[KeyMap]\nScreenshot = [\nTurbo = Q\nDisplayPerf = F4\n"},
        {"section elsewhere", "[Display]\nTurbo = Q\n",
         "[Display]\nTurbo = Q\n\n[KeyMap]\nTurbo = None\nDisplayPerf = F3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        if (c.before) write_file(scratch.path() / "config.ini", c.before);
        EXPECT_TRUE(ensure_host_keymap(scratch.path()));
        EXPECT_EQ(read_file(scratch.path() / "config.ini"), c.after);
    }
    ScratchDir scratch;
    // The folder is not created on demand, so config.ini cannot be written and the result is
    // false.
    EXPECT_FALSE(ensure_host_keymap(scratch.path() / "missing-folder"));
}

TEST(KeyMapIni, BadBytesNeverThrow) {
    // The string with a zero byte is built with its length, 7; built from the literal alone it
    // would end after "a = ".
    const std::string inputs[] = {"",
                                  "[",
                                  "[[",
                                  "=",
                                  "==\n[=]\n",
                                  std::string("a = \0b\n", 7),
                                  "\xff\xfe = \x80",
                                  "[player1\nup = \"",
                                  "up = '\n",
                                  "#\n;\n[]\n= x\n"};
    for (const std::string& input : inputs) {
        // The result is thrown away because only an exception would fail here. The lookup runs as
        // well, so that fetching a value from a damaged document is covered and not just the
        // parsing.
        const tl::Doc doc = parse_key_map(input);
        (void)key_map_value(doc, "player1", "up", "W");
    }
    // A header without its closing bracket still opens the section.
    EXPECT_EQ(key_map_value(parse_key_map("[player1\nup = I\n"), "player1", "up", "W"), "I");
    // Empty names are ordinary names: "[]" opens a section called "" and "= x" stores a value
    // under the key "". The fallback d would show that the pair was lost.
    EXPECT_EQ(key_map_value(parse_key_map("[]\n= x\n"), "", "", "d"), "x");
    ScratchDir scratch;
    std::filesystem::create_directories(scratch.path() / "keybinds.ini");
    // A folder in place of the file reads as an empty document, the same as having no bindings,
    // and not as an error.
    EXPECT_TRUE(read_key_map(scratch.path() / "keybinds.ini").empty());
}

}  // namespace
