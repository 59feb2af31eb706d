// The symbols merge: the exact text appended, what counts as known, the grade gate, and the rules that
// keep the developer's file whole (nothing new, unreadable, or a grown text that would not read back).
#include "analyze/report/symbols_merge.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "analyze/db/symbols_file.h"
#include "tests/analyze/report/sample_db.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

namespace fs = std::filesystem;
using analyze_test::read_bytes;
using Scratch = analyze_test::ScratchDir;
using report_test::sample_db;

// The first line carries the database's image name, game.exe in the sample. This header is
// expected only where the file was missing or empty.
constexpr const char* kHeader =
    "# game.exe — progressive symbol map\n"
    "# Discover → label here → manipulate via PSX_FN_* (sync_symbols.py).\n"
    "# See quillfer/docs/SYMBOLS.md and docs/FUNCTION_DISCOVERY.md.\n";

// For a BIOS thunk the note is built from the call text and the caller count, where the other
// blocks give grade, arguments, callers and leaf.
constexpr const char* kThunkBlock =
    "\n[[func]]\npc = 0x80010020\nname = \"bios_printf\"\nemit = false\nstatus = \"guessed\"\n"
    "note = \"kernel dispatch thunk A0:3F printf — 12 caller(s)\"\n";
constexpr const char* kHighBlock =
    "\n[[func]]\npc = 0x80010028\nname = \"func_80010028\"\nemit = false\nstatus = \"guessed\"\n"
    "note = \"high — 1 arg(s), 1 caller(s), leaf\"\n";
constexpr const char* kMainBlock =
    "\n[[func]]\npc = 0x80010000\nname = \"main\"\nemit = false\nstatus = \"guessed\"\n"
    "note = \"verified — 2 arg(s), 3 caller(s), non-leaf\"\n";
constexpr const char* kMediumBlock =
    "\n[[func]]\npc = 0x80010044\nname = \"func_80010044\"\nemit = false\nstatus = \"guessed\"\n"
    "note = \"medium — 0 arg(s), 0 caller(s), leaf\"\n";

// The grade named is the minimum asked for, not that of the entries below it. The leading line
// feed leaves an empty line after text that already ends with one.
std::string appended_by(const char* grade) {
    return fmt::format("\n# --- appended by `quillfer-analyze --emit-symbols` ({} or better) ---\n", grade);
}

// The merge with its summary line; the sample's low record has a name no TOML string holds unescaped,
// so the default database here leaves it out.
struct Merge {
    bool ok;
    std::string said;
    std::string error;
};

// Five records remain: main, the thunk, the high one, the medium one and the data record.
AnalysisDb mergeable_db() {
    AnalysisDb db = sample_db();
    std::erase_if(db.functions, [](const FunctionRecord& f) { return f.confidence == Confidence::low; });
    return db;
}

// Runs one merge with appending switched on and keeps what it printed. GoogleTest allows one
// capture of standard output at a time, so this must not be called while a test is capturing on
// its own.
Merge merge(const fs::path& path, Confidence minimum, const AnalysisDb& db = mergeable_db()) {
    Merge m;
    testing::internal::CaptureStdout();
    m.ok = write_symbols_toml(db, path, minimum, true, m.error);
    m.said = testing::internal::GetCapturedStdout();
    return m;
}

// A missing file and an empty one are treated alike: both get the header, then the comment, then
// the blocks in database order.
TEST(SymbolsMerge, NewFileGetsTheHeaderAndTheBlocks) {
    Scratch scratch;
    for (const char* name : {"missing.toml", "empty.toml"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "empty.toml") scratch.write(name, "");
        const fs::path path = scratch / name;
        const Merge m = merge(path, Confidence::high);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.said, "  symbols.toml: 0 existing entries kept, 3 appended\n");
        EXPECT_EQ(read_bytes(path),
                  std::string(kHeader) + appended_by("high") + kMainBlock + kThunkBlock + kHighBlock);
    }
}

// The gate takes the asked grade and better ones. Verified lets in main and the thunk, 2; medium
// adds the high and the medium record, 4; low stays at 4 because the database here has no low
// record and data does not pass.
TEST(SymbolsMerge, GradeGate) {
    struct Case {
        Confidence minimum;
        const char* grade;
        unsigned appended;
    };
    const Case cases[] = {{Confidence::verified, "verified", 2},
                          {Confidence::medium, "medium", 4},
                          {Confidence::low, "low", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        Scratch scratch;
        const Merge m = merge(scratch / "s.toml", c.minimum);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.said, fmt::format("  symbols.toml: 0 existing entries kept, {} appended\n", c.appended));
        const std::string text = read_bytes(scratch / "s.toml");
        EXPECT_NE(text.find(appended_by(c.grade)), std::string::npos);
        EXPECT_EQ(text.find("0x80010058"), std::string::npos);  // data is never appended
        // The grades are numbered from best to worst, so a larger value is a looser gate: medium
        // and low satisfy this comparison, verified does not.
        EXPECT_EQ(text.find(kMediumBlock) != std::string::npos, c.minimum >= Confidence::medium);
    }
}

// A function is known by its address: the entry called "start" at 0x80010000 keeps main out even
// though the names differ. An entry that lacks a name does not count, so main is then appended for
// the same address.
TEST(SymbolsMerge, ExistingTextKeptAndKnownAddressesSkipped) {
    struct Case {
        const char* name;
        std::string text;
        const char* joint;  // what comes between the old text and the comment
        std::string blocks;
    };
    const std::string listed = "[[func]]\npc = 0x80010000\nname = \"start\"\n";
    // 2147549184 is 0x80010000 in decimal, so the comparison works on the value and not on its
    // spelling. That text also lacks its last line feed, which the merge must add first, or the
    // comment would start on the line of the name. Its carriage returns stay as they were.
    const Case cases[] = {
        {"ends with a line feed", listed, "", std::string(kThunkBlock) + kHighBlock},
        {"no final line feed", "[[func]]\r\npc = 2147549184\r\nname = \"start\"", "\n",
         std::string(kThunkBlock) + kHighBlock},
        {"a table without a name knows nothing", "[[func]]\npc = 0x80010000\nstatus = \"x\"\n", "",
         std::string(kMainBlock) + kThunkBlock + kHighBlock},
        {"comments only", "# mine\n", "", std::string(kMainBlock) + kThunkBlock + kHighBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const fs::path path = scratch.write("symbols.toml", c.text);
        const Merge m = merge(path, Confidence::high);
        ASSERT_TRUE(m.ok) << m.error;
        // The old text has to come through byte for byte at the front, and no header is added to a
        // file that already holds something, even if only a comment.
        EXPECT_EQ(read_bytes(path), c.text + c.joint + appended_by("high") + c.blocks);
        std::vector<SymbolEntry> entries;
        std::string error;
        // Matching bytes are not enough: the grown file must also be accepted by the loader that
        // the next run uses.
        ASSERT_TRUE(load_symbols(path, entries, error)) << error;
    }
}

TEST(SymbolsMerge, NothingNewLeavesTheFileAlone) {
    Scratch scratch;
    const fs::path path = scratch / "symbols.toml";
    ASSERT_TRUE(merge(path, Confidence::high).ok);
    const std::string before = read_bytes(path);
    // Moving the time back an hour makes a rewrite visible. Without it, a second write with the
    // same bytes could fall within the clock's resolution and go unnoticed.
    const fs::file_time_type old_time = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, old_time);

    const Merge m = merge(path, Confidence::high);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.said, "  symbols.toml: 3 entries, none new\n");
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(fs::last_write_time(path), old_time);

    std::string error;
    testing::internal::CaptureStdout();
    // With the flag off nothing is appended, whatever the grade: the summary reports 0 entries and
    // the file is not even created.
    EXPECT_TRUE(write_symbols_toml(sample_db(), scratch / "off.toml", Confidence::low, false, error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  symbols.toml: 0 entries, none new\n");
    EXPECT_FALSE(fs::exists(scratch / "off.toml"));
}

// The analysis's reading is handed to the merge, which parses the file again only when it no longer
// holds the bytes read. The reading given here knows one start more than its file (the thunk), so an
// appended thunk shows that the file was read again.
TEST(SymbolsMerge, AnEarlierReadingStandsWhileTheFileIsUnchanged) {
    const std::string listed = "[[func]]\npc = 0x80010000\nname = \"start\"\n";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; the path
        // comes in as the argument.
        void (*change)(const fs::path& file);
        std::string text;  // the file afterwards
        const char* said;
    };
    // The summary shows which reading was used. Unchanged, the extra start counts, so there are 2
    // existing entries and only the high block is new. After a change the file itself counts,
    // giving 1 and 2. Replacing "start" with "stars" keeps the length, so comparing sizes would
    // miss it. The removed file is handled as a new one, with header and all three blocks.
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, listed + appended_by("high") + kHighBlock,
         "  symbols.toml: 2 existing entries kept, 1 appended\n"},
        {"same size, other bytes",
         [](const fs::path& file) {
             // The temporary stream is closed at the end of this statement, so the new bytes are
             // in the file before the merge looks at it.
             std::ofstream(file, std::ios::binary) << "[[func]]\npc = 0x80010000\nname = \"stars\"\n";
         },
         "[[func]]\npc = 0x80010000\nname = \"stars\"\n" + appended_by("high") + kThunkBlock + kHighBlock,
         "  symbols.toml: 1 existing entries kept, 2 appended\n"},
        {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "# more\n"; },
         listed + "# more\n" + appended_by("high") + kThunkBlock + kHighBlock,
         "  symbols.toml: 1 existing entries kept, 2 appended\n"},
        {"removed", [](const fs::path& file) { fs::remove(file); },
         kHeader + appended_by("high") + kMainBlock + kThunkBlock + kHighBlock,
         "  symbols.toml: 0 existing entries kept, 3 appended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const fs::path path = scratch.write("symbols.toml", listed);
        std::vector<SymbolEntry> entries;
        SymbolsSource earlier;
        std::string error;
        ASSERT_TRUE(load_symbols(path, entries, error, &earlier)) << error;
        // Makes sure the loader reported just the one start, so that the one added next is the
        // only difference from the file.
        ASSERT_EQ(earlier.starts, std::vector<std::uint32_t>{0x80010000});
        earlier.starts.push_back(0x80010020);
        c.change(path);

        testing::internal::CaptureStdout();
        // The result is stored and checked after the capture has ended; an assertion that returned
        // earlier would leave standard output captured for the tests that follow.
        const bool ok = write_symbols_toml(mergeable_db(), path, Confidence::high, true, error, &earlier);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(read_bytes(path), c.text);
    }

    // a file that turned into a folder fails as the first reading would have
    Scratch scratch;
    // A reading with no starts is handed over for a path that is now a folder, and the merge must
    // report the folder instead of going on from that reading.
    SymbolsSource earlier{"", true, {}};
    fs::create_directory(scratch / "symbols.toml");
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_symbols_toml(mergeable_db(), scratch / "symbols.toml", Confidence::high, true, error,
                                    &earlier));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error,
              "symbols.toml parse failed: " + (scratch / "symbols.toml").string() + " is not a regular file");
}

// The merge must refuse both files without writing. The second one can be seen to fail only once
// the blocks are joined on, so the grown text has to be tried before it replaces the file.
TEST(SymbolsMerge, FilesThatStayAsTheyWere) {
    struct Case {
        const char* name;
        std::string text;
        const char* error_start;
    };
    const Case cases[] = {
        {"does not parse", "func = [1, 2]\n", "symbols.toml parse failed: "},
        // valid TOML that reads, but a [[func]] after it redefines the array
        {"inline array", "func = [ { pc = 0x80010000, name = \"start\" } ]\n", "symbols.toml parse failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const fs::path path = scratch.write("symbols.toml", c.text);
        // The loosest gate makes sure there is something to append, so the merge cannot end early
        // with nothing new.
        const Merge m = merge(path, Confidence::low);
        EXPECT_FALSE(m.ok);
        EXPECT_TRUE(m.error.starts_with(c.error_start)) << m.error;
        EXPECT_EQ(m.said, "");
        EXPECT_EQ(read_bytes(path), c.text);
        // Exactly one entry in the folder means that no temporary file is left behind by a failed
        // merge.
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
    }
}

// The full sample is passed here, with the low record in it. Its name is written as it is, so the
// quote before hi closes the string early and the grown text no longer parses; the old file must
// survive that.
TEST(SymbolsMerge, ANameNoTomlStringHoldsFailsInsteadOfBreakingTheFile) {
    Scratch scratch;
    const fs::path path = scratch.write("symbols.toml", "# mine\n");
    const Merge m = merge(path, Confidence::low, sample_db());
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(m.error.starts_with("symbols.toml parse failed: ")) << m.error;
    EXPECT_EQ(read_bytes(path), "# mine\n");
}

// Renaming a new file onto the link's own path would turn the link into a regular file and leave
// the target old, so the link has to be resolved first.
TEST(SymbolsMerge, ThroughALinkTheTargetIsReplaced) {
    Scratch scratch;
    const fs::path target = scratch.write("real.toml", "# mine\n");
    fs::create_symlink(target, scratch / "link.toml");
    const Merge m = merge(scratch / "link.toml", Confidence::high);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(fs::is_symlink(scratch / "link.toml"));
    EXPECT_TRUE(read_bytes(target).starts_with("# mine\n" + appended_by("high")));
}

TEST(SymbolsMerge, AnImageNameCannotAddAnEntry) {
    Scratch scratch;
    AnalysisDb db = mergeable_db();
    // The line feeds try to end the header comment and start a table of their own. Each becomes a
    // question mark, as does the carriage return. The lone byte 85 and the pair c2 85, which is
    // the control character U+0085, give one mark each, while the valid e2 80 94 stays a dash.
    // That makes three marks before the dash.
    db.image = "x\n[[func]]\npc = 1\nname = \"evil\"\r\x85\xc2\x85\xe2\x80\x94.exe";
    const Merge m = merge(scratch / "s.toml", Confidence::verified, db);
    ASSERT_TRUE(m.ok) << m.error;
    const std::string text = read_bytes(scratch / "s.toml");
    EXPECT_TRUE(text.starts_with("# x?[[func]]?pc = 1?name = \"evil\"???—.exe — progressive symbol map\n"))
        << text;
    std::vector<SymbolEntry> entries;
    std::string error;
    ASSERT_TRUE(load_symbols(scratch / "s.toml", entries, error)) << error;
    // Main and the thunk are the two verified records; a third entry would be the one smuggled in
    // through the name.
    EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace Quillfer::Analysis
