// The search for collection.toml and the reading of its games, checked against Python's tomllib for the
// repository's own collection file.
#include "launcher/collection/collection_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "tests/launcher/collection/disc_fixture_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;
using namespace disc_test;

using test_support::run_python;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

// Tests load_collection from the outside: each case writes a collection.toml into a scratch
// folder, loads it and compares the games, the root, the error text and the warnings. The first
// tests fix how far up the folder tree the search goes, the middle ones how blocks and fields are
// read. The last one loads the repository's own file and compares it with a listing printed by a
// Python script. The messages are compared word for word, so a change of wording in the launcher
// has to be made here too.
constexpr const char* kNotFound = "No se encontró collection.toml (el launcher debe estar dentro del repo).";
constexpr const char* kNoGames = "collection.toml no tiene juegos ([[game]]).";
constexpr const char* kOneGame = "[[game]]\nid = \"a\"\n";

// dir/l1/l2/.../l<depth>
fs::path nested(const fs::path& dir, int depth) {
    // Depth 0 gives dir itself. Paths from the same dir lie on one chain, so nested(dir, 3) is the
    // seventh parent of nested(dir, 10).
    fs::path p = dir;
    for (int i = 1; i <= depth; ++i) p /= "l" + std::to_string(i);
    fs::create_directories(p);
    return p;
}

// Runs the body with the working folder set to `folder`, then restores it.
template <typename Body>
void in_folder(const fs::path& folder, Body body) {
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // run afterwards.
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    body();
    fs::current_path(saved);
}

TEST(CollectionFile, SearchReachesSevenParentsFromTheProgramFolder) {
    struct Case {
        const char* name;
        int parents_up;  // where collection.toml lies, counted from the start folder
        bool trailing;   // start given with a trailing separator, as the platform reports it
        bool dot;        // start given as "." from inside the start folder
        bool found;
    };
    // In std::filesystem the parent of "l10/" is "l10", so a trailing separator costs one step of
    // the climb. That is why the seventh parent is the last one found with it and the eighth
    // without it. A start of "." has to reach as far as the full path without a separator.
    const Case kCases[] = {
        {"in the program folder", 0, true, false, true},
        {"seventh parent, trailing separator", 7, true, false, true},
        {"eighth parent, trailing separator", 8, true, false, false},
        {"eighth parent, no trailing separator", 8, false, false, true},
        {"ninth parent, no trailing separator", 9, false, false, false},
        {"eighth parent from \".\"", 8, false, true, true},
        {"ninth parent from \".\"", 9, false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path start = nested(dir.path(), 10);
        // With 7 parents up the file lies in l3, with 9 in l1, so it is inside the scratch folder
        // in every case.
        const fs::path holder = nested(dir.path(), 10 - c.parents_up);
        write_file(holder / "collection.toml", kOneGame);
        Collection collection;
        // A marker that shows whether a successful load leaves the caller's error text alone.
        std::string error = "untouched";
        bool ok = false;
        if (c.dot) {
            in_folder(start, [&] { ok = load_collection(".", collection, error); });
        } else {
            // Appending an empty path adds the trailing separator and nothing else.
            ok = load_collection(c.trailing ? start / "" : start, collection, error);
        }
        EXPECT_EQ(ok, c.found);
        if (c.found) {
            EXPECT_EQ(error, "untouched");
            // The empty path on both sides evens out a trailing separator, so only the folder
            // itself is compared.
            EXPECT_EQ(collection.root / "", holder / "");
            EXPECT_EQ(collection.games.size(), 1u);
        } else {
            EXPECT_EQ(error, kNotFound);
            EXPECT_TRUE(collection.root.empty());
            EXPECT_TRUE(collection.games.empty());
        }
    }
}

TEST(CollectionFile, SearchStopsAtTheRoot) {
    Collection collection;
    std::string error;
    // The parent of "/" is "/" again, so a climb that waited for an empty path would not end. The
    // test relies on there being no collection.toml in the root folder.
    EXPECT_FALSE(load_collection("/", collection, error));
    EXPECT_EQ(error, kNotFound);
    error.clear();
    EXPECT_FALSE(load_collection("", collection, error));
    EXPECT_EQ(error, kNotFound);
}

TEST(CollectionFile, ReadsNameAndGames) {
    struct Case {
        const char* name;
        std::string toml;
        const char* collection_name;
        std::vector<std::string> ids;            // of the games read, in order; empty = no-games error
        std::vector<std::string> repeated = {};  // the ids named by the warnings, in order
    };
    // A block without keys ends the list, so a, empty, c gives only a. Any key makes a block
    // count, even one the launcher does not list, and such a game has an empty id. Repeats are
    // dropped with one warning each: a, b, a, a, b keeps a and b and warns about a, a, b.
    const Case kCases[] = {
        {"three games in file order",
         "[collection]\nname = \"Mine\"\n[[game]]\nid = \"c\"\n[[game]]\nid = \"a\"\n[[game]]\nid = \"b\"\n",
         "Mine",
         {"c", "a", "b"}},
        {"no name keeps the default", "[collection]\n[[game]]\nid = \"a\"\n", "Vexmoor Ashcrown", {"a"}},
        {"empty name keeps the default",
         "[collection]\nname = \"\"\n[[game]]\nid = \"a\"\n",
         "Vexmoor Ashcrown",
         {"a"}},
        {"an empty second block ends the list",
         "[[game]]\nid = \"a\"\n[[game]]\n[[game]]\nid = \"c\"\n",
         "Vexmoor Ashcrown",
         {"a"}},
        {"an empty first block: no games", "[[game]]\n[[game]]\nid = \"b\"\n", "Vexmoor Ashcrown", {}},
        {"no block at all", "[collection]\nname = \"Named\"\n", "Named", {}},
        {"a block of unlisted keys is a game", "[[game]]\ncolour = \"red\"\n", "Vexmoor Ashcrown", {""}},
        {"a repeated id keeps only the first game",
         "[[game]]\nid = \"a\"\ntitle = \"First\"\n[[game]]\nid = \"b\"\n[[game]]\nid = \"a\"\n"
         "[[game]]\nid = \"a\"\n[[game]]\nid = \"b\"\n",
         "Vexmoor Ashcrown",
         {"a", "b"},
         {"a", "a", "b"}},
        {"games without an id are no repeats",
         "[[game]]\ntitle = \"x\"\n[[game]]\ntitle = \"y\"\n",
         "Vexmoor Ashcrown",
         {"", ""}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "collection.toml", c.toml);
        Collection collection;
        std::string error;
        std::vector<std::string> warnings;
        // The list {""} is not empty, so a game without an id still counts as a successful load.
        EXPECT_EQ(load_collection(dir.path(), collection, error, &warnings), !c.ids.empty());
        EXPECT_EQ(error, c.ids.empty() ? kNoGames : "");
        // Root and name are filled in even when the load fails for lack of games, as the "Named"
        // case shows.
        EXPECT_EQ(collection.root, dir.path());
        EXPECT_EQ(collection.name, c.collection_name);
        std::vector<std::string> ids;
        for (const GameEntry& g : collection.games) ids.push_back(g.id);
        EXPECT_EQ(ids, c.ids);
        // Only the case with repeated ids gets here, and its first block carries this title.
        if (!c.repeated.empty()) {
            EXPECT_EQ(collection.games[0].title, "First");  // the first one stays
        }
        // Has to stop the test on a mismatch, because the loop indexes c.repeated by the number of
        // warnings.
        ASSERT_EQ(warnings.size(), c.repeated.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(warnings[i], "collection.toml: el id \"" + c.repeated[i] +
                                       "\" se repite; solo se usa el primer juego con ese id.");
        }
    }
}

TEST(CollectionFile, GameFields) {
    struct Case {
        const char* raw_year;
        int32_t year;
    };
    // The year is the leading integer of the raw value, so 12ab gives 12, while a quoted or wordy
    // value gives 0. A number outside the int32_t range also gives 0 and is not clamped:
    // 2147483647 is kept, 2147483648 is not.
    const Case kYears[] = {{"1998", 1998},
                           {"-3", -3},
                           {"+7", 7},
                           {"12ab", 12},
                           {"\"1998\"", 0},
                           {"abc", 0},
                           {"2147483647", 2147483647},
                           {"2147483648", 0},
                           {"-2147483648", -2147483647 - 1},
                           {"-2147483649", 0}};
    for (const Case& c : kYears) {
        SCOPED_TRACE(c.raw_year);
        ScratchDir dir;
        write_file(dir / "collection.toml", std::string("[[game]]\nyear = ") + c.raw_year + "\n");
        Collection collection;
        std::string error;
        ASSERT_TRUE(load_collection(dir.path(), collection, error));
        EXPECT_EQ(collection.games[0].year, c.year);
    }

    ScratchDir dir;
    // After C++ unescaping the file holds "p\\q", which TOML reads as p\q. The single-quoted title
    // keeps its #, and the disc list mixes quote styles, a bare number and a line break.
    write_file(dir / "collection.toml",
               "[[game]]\nid = \"x\"\ntitle = 'T # not a comment'\nregion = \"PAL\"\nrevision = \"1.1\"\n"
               "project_dir = \"p\\\\q\"\ndiscs = [\"A-1\", 2, 'B-2',\n  \"C-3\"]\nunknown = 1\n");
    Collection collection;
    std::string error;
    ASSERT_TRUE(load_collection(dir.path(), collection, error));
    const GameEntry& g = collection.games[0];
    EXPECT_EQ(g.id, "x");
    EXPECT_EQ(g.title, "T # not a comment");
    EXPECT_EQ(g.region, "PAL");
    EXPECT_EQ(g.revision, "1.1");
    EXPECT_EQ(g.project_dir, "p\\q");
    // The bare 2 is skipped because it is not a string, and the order of the others is kept.
    EXPECT_EQ(g.discs, (std::vector<std::string>{"A-1", "B-2", "C-3"}));
    // each game is refreshed while it is read
    EXPECT_EQ(g.project, dir / "p" / "q");
    // One status for each disc that was kept, so three and not four.
    EXPECT_EQ(g.disc_status.size(), 3u);
}

// The repository's own collection file reads as Python's TOML reader sees it.
TEST(CollectionFile, RepositoryCollectionMatchesTomllib) {
    Collection collection;
    std::string error;
    // The file lies in the start folder itself, so the search ends at once and root keeps the
    // trailing separator it was given.
    ASSERT_TRUE(load_collection(fs::path(QUILLFER_SOURCE_DIR) / "", collection, error)) << error;
    EXPECT_EQ(collection.root, fs::path(QUILLFER_SOURCE_DIR) / "");

    ScratchDir dir;
    std::string out;
    // Prints the collection's name and then one line per game, with fields joined by | and discs
    // by commas. Indexing with g['...'] raises an error on a missing key, so every game in the
    // file needs all of these fields.
    const std::string script =
        "import sys, tomllib\n"
        "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
        "print(d['collection']['name'])\n"
        "for g in d['game']:\n"
        "    print('|'.join([g['id'], g['title'], g['region'], g['revision'], str(g['year']), "
        "g['project_dir'],"
        " ','.join(g['discs'])]))\n";
    ASSERT_TRUE(run_python(dir, script, {utf8(fs::path(QUILLFER_SOURCE_DIR) / "collection.toml")}, out));
    // Has to follow the script's format exactly, with the same field order, separators and final
    // newline, as the two texts are compared whole.
    std::string ours = collection.name + "\n";
    for (const GameEntry& g : collection.games) {
        std::string discs;
        for (const std::string& d : g.discs) discs += (discs.empty() ? "" : ",") + d;
        ours += g.id + "|" + g.title + "|" + g.region + "|" + g.revision + "|" + std::to_string(g.year) +
                "|" + g.project_dir + "|" + discs + "\n";
    }
    EXPECT_EQ(ours, out);
    // Adding, removing or reordering games in collection.toml means changing these lines as well.
    // The count is asserted first so that the indexing below stays in range.
    ASSERT_EQ(collection.games.size(), 3u);
    EXPECT_EQ(collection.games[0].id, "vm1");
    EXPECT_EQ(collection.games[1].id, "vm2");
    EXPECT_EQ(collection.games[2].id, "vm3");
    EXPECT_EQ(collection.games[1].discs.size(), 2u);
}

}  // namespace
