// game.toml disc keys (byte for byte, and as Python's tomllib reads them) and the framework links of a
// project (checked with readlink).
#include "launcher/install/project_links.h"

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"
#include "launcher/install/installer.h"

namespace fs = std::filesystem;
using test_support::ScratchDir;

namespace {

// Each case holds the complete file text before and after, so a change to unrelated lines, blanks
// or line ends shows up too.
struct DiscCase {
    const char* name;
    std::string before;
    std::vector<std::string> discs;
    std::string after;
};

// One disc is written as a "disc" string; two or more, or none, as a "discs" array on one line.
// The new line takes the place of the first old key and further ones are dropped. Only the game
// table is touched, so a "disc" key in a later table survives. Backslashes become slashes before
// quotes are escaped, so /dir "q"\x.cue ends up as /dir \"q\"/x.cue in the file.
const DiscCase kDiscCases[] = {
    {"one disc line replaced",
     "[game]\nid = \"g\"\ndisc = \"old.cue\"\nname = 1\n",
     {"D:\\J\\a.cue"},
     "[game]\nid = \"g\"\ndisc = \"D:/J/a.cue\"\nname = 1\n"},
    {"multi-line array becomes one line",
     "[game]\ndiscs = [\n  \"a.cue\",\n  \"b.cue\"\n]\nid = \"g\"\n",
     {"/d/one.cue"},
     "[game]\ndisc = \"/d/one.cue\"\nid = \"g\"\n"},
    {"both keys: the first becomes the key line",
     "[game]\ndiscs = [\"x\"]\nid = 1\ndisc = \"y\" # old\n",
     {"/a.cue", "/b.cue"},
     "[game]\ndiscs = [\"/a.cue\", \"/b.cue\"]\nid = 1\n"},
    {"inserted before the next table, after its blank lines",
     "[game]\nid = \"g\"\n\n# mouse\n[controller.mouse_camera]\ndisc = \"kept\"\n",
     {"/a.cue"},
     "[game]\nid = \"g\"\n\n# mouse\ndisc = \"/a.cue\"\n[controller.mouse_camera]\ndisc = \"kept\"\n"},
    {"added at the end of a last game table",
     "title = \"t\"\n[game]\nid = \"g\"",
     {"/a.cue"},
     "title = \"t\"\n[game]\nid = \"g\"\ndisc = \"/a.cue\"\n"},
    {"no game table: unchanged", "[other]\ndisc = \"x\"\n", {"/a.cue"}, "[other]\ndisc = \"x\"\n"},
    {"quotes and backslashes escaped",
     "[game]\n",
     {"/dir \"q\"\\x.cue"},
     "[game]\ndisc = \"/dir \\\"q\\\"/x.cue\"\n"},
    {"no disc at all", "[game]\ndisc = \"a\"\n", {}, "[game]\ndiscs = []\n"},
    {"CR LF file keeps its line ends",
     "[game]\r\ndisc = \"a\"\r\nid = 1\r\n",
     {"/b.cue"},
     "[game]\r\ndisc = \"/b.cue\"\r\nid = 1\r\n"},
    {"header with a comment, key with blanks",
     "[game] # main\n  disc   =  \"a\"\n[x]\n",
     {"/b.cue"},
     "[game] # main\ndisc = \"/b.cue\"\n[x]\n"},
};

TEST(ProjectLinks, WriteGameDiscsByteForByte) {
    ScratchDir dir;
    for (const DiscCase& c : kDiscCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "game.toml";
        test_support::write_file(file, c.before);
        // The result is true even for the row without a game table, where the file stays as it
        // was; false is expected below for a file that does not exist.
        EXPECT_TRUE(write_game_discs(file, c.discs));
        EXPECT_EQ(test_support::read_file(file), c.after);
    }
    // A missing file is not created either, so a wrong path leaves no stray game.toml behind.
    EXPECT_FALSE(write_game_discs(dir / "missing.toml", {"/a.cue"}));
    EXPECT_FALSE(fs::exists(dir / "missing.toml"));
}

TEST(ProjectLinks, DiscKeysReadBackWithTomllib) {
    ScratchDir dir;
    std::vector<std::string> files;
    std::string expected;
    // The three lists cover one disc with letters outside ASCII, two discs with a quote and a
    // backslash, and no disc.
    const std::vector<std::vector<std::string>> kLists = {
        {"C:\\juegos\\ñandú\\disco 1.cue"}, {"/a/\"q\".cue", "/b/c\\d.cue"}, {}};
    for (size_t i = 0; i < kLists.size(); ++i) {
        const fs::path file = dir / ("game" + std::to_string(i) + ".toml");
        test_support::write_file(file, "[game]\nid = \"g\"\n\n[controller.mouse_camera]\nenabled = true\n");
        ASSERT_TRUE(write_game_discs(file, kLists[i]));
        files.push_back(file.string());
        std::vector<std::string> slashed = kLists[i];
        for (std::string& d : slashed)
            for (char& ch : d)
                if (ch == '\\') ch = '/';
        if (slashed.size() == 1) {
            expected += slashed[0] + "\n";
        } else {
            // The script ends every disc with "|" as well, so the second list reads
            // /a/"q".cue|/b/c/d.cue| and the empty list gives a blank line.
            for (const std::string& d : slashed) expected += d + "|";
            expected += "\n";
        }
    }
    // One Python run reads all files in the order of the arguments, which is why the expected text
    // can be built up in the same loop that writes them.
    const std::string out = test_support::python_output(
        "import sys, tomllib\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, 'rb') as f:\n"
        "        g = tomllib.load(f)['game']\n"
        "    assert g['id'] == 'g'\n"
        "    print(g['disc'] if 'disc' in g else ''.join(d + '|' for d in g['discs']))\n",
        files);
    EXPECT_EQ(out, expected);
}

TEST(ProjectLinks, LinksMadeKeptAndSetAside) {
    ScratchDir dir;
    Collection collection;
    collection.root = dir / "repo";
    fs::create_directories(collection.root / "quillfer");
    fs::create_directories(collection.root / "corvel-ui");
    GameEntry game;
    game.project = dir / "repo" / "games" / "g";
    fs::create_directories(game.project);
    const auto readlink = [](const fs::path& link) {
        // The output is the stored target, not the resolved one, with a line feed at the end that
        // the comparisons have to include.
        return test_support::run_to_end({"/usr/bin/readlink", link.string()}).output;
    };

    // quillfer already links elsewhere; corvel-ui is a real folder with an older set-aside one
    fs::create_directory_symlink(dir / "elsewhere", game.project / "quillfer");
    test_support::write_file(game.project / "corvel-ui" / "mine.txt", "keep me");
    test_support::write_file(game.project / "corvel-ui.viejo" / "old.txt", "old");
    Installer installer;
    ASSERT_TRUE(installer.link_framework(collection, game));
    EXPECT_EQ(readlink(game.project / "quillfer"), (dir / "elsewhere").string() + "\n");
    EXPECT_EQ(readlink(game.project / "corvel-ui"), (collection.root / "corvel-ui").string() + "\n");
    EXPECT_EQ(test_support::read_file(game.project / "corvel-ui.viejo" / "mine.txt"), "keep me");
    // The older set-aside folder is replaced and not merged: the user's current folder takes its
    // name, and the earlier content is gone.
    EXPECT_FALSE(fs::exists(game.project / "corvel-ui.viejo" / "old.txt"));
    // This is the complete tail, so neither keeping the quillfer link nor making the new one logs
    // a line.
    EXPECT_EQ(installer.snapshot().log_tail,
              (std::vector<std::string>{"Carpeta anterior apartada: " +
                                        (game.project / "corvel-ui.viejo").string()}));

    // a second project of a collection found through a relative root still links to absolute folders
    GameEntry second;
    second.project = dir / "repo" / "games" / "h";
    fs::create_directories(second.project);
    Collection relative = collection;
    // A relative link target is resolved from the folder of the link, not from the working folder,
    // so storing this root unchanged would make a link that leads nowhere.
    relative.root = fs::relative(collection.root);
    ASSERT_TRUE(installer.link_framework(relative, second));
    EXPECT_EQ(readlink(second.project / "quillfer"), (collection.root / "quillfer").string() + "\n");
    // Unlike readlink, this follows the link and so shows that the target can really be reached.
    EXPECT_TRUE(fs::is_directory(second.project / "corvel-ui"));

    // a project folder that does not exist cannot hold links
    GameEntry missing;
    missing.project = dir / "no-project";
    // The installer is the same one as above and its tail keeps growing, so only the last line is
    // looked at.
    EXPECT_FALSE(installer.link_framework(collection, missing));
    EXPECT_TRUE(installer.snapshot().log_tail.back().starts_with("No se pudo enlazar "));
}

}  // namespace
