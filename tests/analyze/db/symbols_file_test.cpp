// The symbols file reader: a table of files read by load_symbols and, for the same files, by Python's
// tomllib with the reading rules of the format; both must agree entry for entry, or both must fail.
#include "analyze/db/symbols_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

using Scratch = analyze_test::ScratchDir;

// Hex keeps each entry on one line with fields split by spaces, whatever the text holds:
// "two\nlines" becomes 74776f0a6c696e6573. The loop variable is unsigned because a plain char may
// be signed, and a UTF-8 byte such as 0xC3 would then print as a negative number.
std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += fmt::format("{:02x}", c);
    return out;
}

// One line per entry, or "fail"; the same form the Python side prints.
std::string describe(bool ok, const std::vector<SymbolEntry>& entries) {
    // After a failure the entries are left out of the text, so this comparison says nothing about
    // what the vector then holds.
    if (!ok) return "fail\n";
    std::string out = "ok\n";
    for (const SymbolEntry& e : entries) {
        // Must stay in step with the '%08X %s %s %s %d' line of the Python script, where a bool
        // prints as 1 or 0. An empty note leaves two spaces in a row on both sides.
        out += fmt::format("{:08X} {} {} {} {}\n", e.pc, hex(e.name), hex(e.status), hex(e.note),
                           e.emit ? 1 : 0);
    }
    return out;
}

// The format's reading rules over tomllib's document.
constexpr const char* kTomllibReader = R"PY(
import sys, tomllib

def read(path):
    with open(path, 'rb') as f:
        doc = tomllib.load(f)
    funcs = doc.get('func')
    if not isinstance(funcs, list):
        return []
    def want(value, kind):
        if kind is int and isinstance(value, bool) or not isinstance(value, kind):
            raise TypeError(kind)
        return value
    out = []
    for table in funcs:
        if not isinstance(table, dict):
            raise TypeError('not a table')
        if 'pc' not in table:
            continue
        pc = want(table['pc'], int) & 0xFFFFFFFF
        name = want(table['name'], str) if 'name' in table else ''
        if not name:
            continue
        status = want(table['status'], str) if 'status' in table else 'guessed'
        note = want(table['note'], str) if 'note' in table else ''
        emit = want(table['emit'], bool) if 'emit' in table else False
        out.append('%08X %s %s %s %d' % (pc, name.encode().hex(), status.encode().hex(), note.encode().hex(), emit))
    return out

for path in sys.argv[1:]:
    try:
        lines = read(path)
        print('ok')
        for line in lines:
            print(line)
    except Exception:
        print('fail')
    print('=== end')
)PY";

// Runs one interpreter over all files and appends its output to out, one block per file in the
// order given. The script catches the exception of a file that does not read and prints "fail", so
// such a file still leaves exit status 0. False therefore means that the script itself did not run
// to its end, for instance because Python or tomllib is absent.
bool run_python(const Scratch& scratch, const std::vector<std::filesystem::path>& files, std::string& out) {
    const std::filesystem::path script = scratch.write("read.py", kTomllibReader);
    // every path lies in the scratch folder, whose name has no quote
    std::string command = "/usr/bin/python3 '" + script.string() + "'";
    for (const std::filesystem::path& f : files) command += " '" + f.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    // fread adds no terminating zero, so the append goes by the returned length.
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the child and returns its status; any status other than 0 makes the output
    // unusable as a reference.
    return pclose(pipe) == 0;
}

// States the outcome by hand beside what Python reports, so an error shared by both readers still
// shows up. For a failing case the entry count is not compared.
struct Case {
    const char* name;
    const char* text;
    std::size_t entries;  // expected count when it loads
    bool loads;
};

// FieldValues picks rows 0 and 2 by index, so new rows belong after them. 2147549184 is 0x80010000
// in decimal, so that case yields two entries with one pc. Of a pc only the low 32 bits count: -1
// becomes 0xFFFFFFFF and 0x1_8001_0000 becomes 0x80010000. A table without a pc or with an empty
// name is dropped before its later keys are checked, which is why a numeric status does no harm
// there.
const Case kCases[] = {
    {"two full entries",
     "[[func]]\npc = 0x80010000\nname = \"main\"\nstatus = \"named\"\nnote = \"entry\"\n"
     "emit = true\n\n[[func]]\npc = 0x80010010\nname = \"helper\"\n",
     2, true},
    {"decimal and hexadecimal pc",
     "[[func]]\npc = 0x80010000\nname = \"a\"\n[[func]]\npc = 2147549184\n"
     "name = \"b\"\n",
     2, true},
    {"negative pc keeps its low bits", "[[func]]\npc = -1\nname = \"top\"\n", 1, true},
    {"pc above 32 bits keeps its low bits", "[[func]]\npc = 0x1_8001_0000\nname = \"wide\"\n", 1, true},
    {"defaults", "[[func]]\npc = 0x80010000\nname = \"only\"\n", 1, true},
    {"no name is skipped even with a bad status",
     "[[func]]\npc = 1\nstatus = 5\n[[func]]\npc = 2\nname = \"\"\n"
     "note = false\n",
     0, true},
    {"no pc is skipped", "[[func]]\nname = \"nowhere\"\n", 0, true},
    {"no func key", "title = \"x\"\n[other]\nk = 1\n", 0, true},
    {"func is a string", "func = \"none\"\n", 0, true},
    {"empty file", "", 0, true},
    {"same pc twice in file order",
     "[[func]]\npc = 16\nname = \"first\"\n[[func]]\npc = 16\nname = \"second\"\n", 2, true},
    {"inline array of tables", "func = [{pc = 4, name = \"x\", emit = false}]\n", 1, true},
    {"escapes and UTF-8",
     "[[func]]\npc = 8\nname = \"caf\\u00e9\"\nnote = 'C:\\path'\nstatus = \"\"\"two\nlines\"\"\"\n", 1,
     true},
    {"other keys ignored", "[[func]]\npc = 8\nname = \"n\"\nsize = 12\nflags = [1, 2]\n", 1, true},
    {"pc as a string fails", "[[func]]\npc = \"0x80010000\"\nname = \"s\"\n", 0, false},
    {"func of integers fails", "func = [1, 2]\n", 0, false},
    {"name of another type fails", "[[func]]\npc = 1\nname = 7\n", 0, false},
    {"emit as a string fails", "[[func]]\npc = 1\nname = \"e\"\nemit = \"yes\"\n", 0, false},
    {"float pc fails", "[[func]]\npc = 1.5\nname = \"f\"\n", 0, false},
    {"syntax error fails", "[[func]\npc = 1\n", 0, false},
    {"duplicate key fails", "[[func]]\npc = 1\npc = 2\nname = \"d\"\n", 0, false},
    {"unterminated string fails", "[[func]]\npc = 1\nname = \"open\n", 0, false},
    {"invalid UTF-8 in a string fails", "[[func]]\npc = 1\nname = '''lit\xef\xef'''\n", 0, false},
    {"UTF-16 surrogate bytes fail", "[[func]]\npc = 1\nname = \"\xed\xa0\x80\"\n", 0, false},
};

// Checks each file three ways: against the outcome in the table, against the text Python printed,
// and for the form of the error message. Python runs once before the loop, and its blocks are then
// consumed in step with the cases.
TEST(LoadSymbols, AgreesWithTomllib) {
    Scratch scratch;
    std::vector<std::filesystem::path> files;
    // Files are named by index, and their order in the vector is what later ties each Python block
    // to its case.
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        files.push_back(scratch.write(fmt::format("case{}.toml", i), kCases[i].text));
    }
    std::string python;
    ASSERT_TRUE(run_python(scratch, files, python));
    // One stream serves the whole loop and keeps its position, so each case must read exactly its
    // own block.
    std::istringstream blocks(python);

    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        std::string expected;
        // Reads up to and including the end marker, which cannot be mistaken for an entry because
        // those lines start with eight hex digits. Should Python's output run short, expected
        // stays empty and matches neither "ok\n" nor "fail\n", so the case fails.
        for (std::string line; std::getline(blocks, line) && line != "=== end";) expected += line + "\n";

        // Starts with a leftover entry, so a reader that appends without clearing would show one
        // line and one entry too many.
        std::vector<SymbolEntry> entries{SymbolEntry{}};
        std::string error;
        const bool ok = load_symbols(files[i], entries, error);
        EXPECT_EQ(ok, c.loads) << error;
        EXPECT_EQ(describe(ok, entries), expected);
        if (ok) {
            EXPECT_EQ(entries.size(), c.entries);
            EXPECT_TRUE(error.empty()) << error;
        } else {
            // rfind with position 0 tests for a prefix. The next check asks for more text behind
            // it, so a bare prefix with no reason does not pass.
            EXPECT_EQ(error.rfind("symbols.toml parse failed: ", 0), 0u) << error;
            EXPECT_GT(error.size(), std::string("symbols.toml parse failed: ").size());
        }
    }
}

// Pins the actual field values, including the defaults that the second table gets because it names
// only pc and name.
TEST(LoadSymbols, FieldValues) {
    Scratch scratch;
    std::vector<SymbolEntry> entries;
    std::string error;
    ASSERT_TRUE(load_symbols(scratch.write("s.toml", kCases[0].text), entries, error));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].pc, 0x80010000u);
    EXPECT_EQ(entries[0].name, "main");
    EXPECT_EQ(entries[0].status, "named");
    EXPECT_EQ(entries[0].note, "entry");
    EXPECT_TRUE(entries[0].emit);
    EXPECT_EQ(entries[1].status, "guessed");
    EXPECT_EQ(entries[1].note, "");
    EXPECT_FALSE(entries[1].emit);

    // Reuses the vector that still holds two entries, so a size of 1 also proves that a new load
    // replaces the old content.
    ASSERT_TRUE(load_symbols(scratch.write("n.toml", kCases[2].text), entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pc, 0xFFFFFFFFu);
}

// A missing symbols file counts as an empty one, not as an error. The three paths are an empty
// path, a missing file in an existing folder, and a file whose parent folders are missing too.
TEST(LoadSymbols, NoFileIsNoEntries) {
    Scratch scratch;
    for (const std::filesystem::path& path : {std::filesystem::path(), scratch.path() / "missing.toml",
                                              scratch.path() / "no" / "such" / "folder.toml"}) {
        SCOPED_TRACE(path.string());
        std::vector<SymbolEntry> entries{SymbolEntry{}};
        // A successful load must leave the message as it was, so a caller cannot take a non-empty
        // string alone as a sign of failure from this call.
        std::string error = "untouched";
        EXPECT_TRUE(load_symbols(path, entries, error));
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(error, "untouched");
    }
}

// The path exists in each case but is the wrong kind, which is an error, unlike a path where
// nothing exists. /dev/null would read as zero bytes, and an empty file loads, so only a check of
// the file type can turn it down.
TEST(LoadSymbols, WhatIsNoRegularFileFails) {
    Scratch scratch;
    std::filesystem::create_directory(scratch.path() / "folder.toml");
    const std::filesystem::path fifo = scratch.path() / "pipe.toml";
    const std::string make_fifo = "mkfifo '" + fifo.string() + "'";
    // An assertion, because without the FIFO its path would count as missing and load
    // successfully, which the loop below would report misleadingly.
    ASSERT_EQ(std::system(make_fifo.c_str()), 0);
    // A FIFO with no writer would block a reader for ever; a folder or device is no text.
    for (const std::filesystem::path& path :
         {scratch.path() / "folder.toml", fifo, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        std::vector<SymbolEntry> entries{SymbolEntry{}};
        std::string error;
        EXPECT_FALSE(load_symbols(path, entries, error));
        // The seeded entry must be gone after a failure as well, so no stale symbols stay behind.
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(error, "symbols.toml parse failed: " + path.string() + " is not a regular file");
    }
}

// Both texts are well-formed, with as many closing brackets as opening ones, so the depth limit
// alone can refuse them. Arrays and inline tables are tried separately, at 100000 and 50000
// levels. The message is compared whole, limit included.
TEST(LoadSymbols, DeepNestingFailsInsteadOfExhaustingTheStack) {
    Scratch scratch;
    const std::string deep_array = "x = " + std::string(100000, '[') + std::string(100000, ']') + "\n";
    std::string deep_table = "x = ";
    for (int i = 0; i < 50000; ++i) deep_table += "{a = ";
    deep_table += "1" + std::string(50000, '}') + "\n";
    for (const std::string& text : {deep_array, deep_table}) {
        std::vector<SymbolEntry> entries;
        std::string error;
        const std::filesystem::path path = scratch.write("deep.toml", text);
        EXPECT_FALSE(load_symbols(path, entries, error));
        EXPECT_EQ(error,
                  "symbols.toml parse failed: " + path.string() + ": brackets nested deeper than 128 levels");
    }
    // Brackets inside strings and comments are no nesting; moderate real nesting still loads.
    const std::string quoted = "# " + std::string(500, '[') + "\nnote = \"" + std::string(500, '{') +
                               "\"\nlit = '''" + std::string(500, '[') +
                               "'''\nok = " + std::string(100, '[') + std::string(100, ']') +
                               "\n[[func]]\npc = 1\nname = \"kept\"\n";
    std::vector<SymbolEntry> entries;
    std::string error;
    EXPECT_TRUE(load_symbols(scratch.write("quoted.toml", quoted), entries, error)) << error;
    // The func table comes after all the brackets, so finding it shows that reading went on past
    // them. The 100 real levels stay below the limit of 128.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "kept");
}

// An error message may quote the faulty line and end up on a terminal, where a raw escape sequence
// would act as a command.
TEST(LoadSymbols, ControlBytesQuotedInAParseErrorAreEscaped) {
    Scratch scratch;
    // The C++ escape \x1B ends at '[', which is no hex digit, so the file holds byte 0x1B followed
    // by "[2Jb". TOML forbids that byte in a string, so parsing fails at it.
    const std::filesystem::path path = scratch.write("esc.toml", "[[func]]\npc = 1\nname = \"a\x1B[2Jb\"\n");
    std::vector<SymbolEntry> entries;
    std::string error;
    EXPECT_FALSE(load_symbols(path, entries, error));
    EXPECT_TRUE(error.starts_with("symbols.toml parse failed: ")) << error;
    // Looks for the four visible characters \x1B followed by [2J, while the next check makes sure
    // the raw byte occurs nowhere in the message.
    EXPECT_NE(error.find("\\x1B[2J"), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1B'), std::string::npos);
}

// The merge's quick check of appended text: where it says the grown text reads back, the whole read
// must agree; the merge's own blocks after an ordinary file are judged safe.
TEST(AppendedReadsBack, NeverSafeWhereTheWholeReadFails) {
    const std::string block =
        "\n[[func]]\npc = 0x80010000\nname = \"func_80010000\"\nemit = false\n"
        "status = \"guessed\"\nnote = \"low \xE2\x80\x94 1 arg(s), 0 caller(s), leaf\"\n";
    const std::string banner = "\n# --- appended by `quillfer-analyze --emit-symbols` (low or better) ---\n";
    struct Case {
        const char* name;
        const char* existing;  // nullptr: no file
        std::string added;
        bool safe;
    };
    // False is no claim that the whole read would fail; the check may be stricter than the reader.
    // A size key is ignored by the reader, and a missing final line end is valid TOML, yet both
    // are expected to be refused. After an inline array or a plain [func] table, however, TOML
    // itself forbids [[func]]. This table and its Case hide the ones of the same name at namespace
    // level.
    const Case kCases[] = {
        {"new file", nullptr, "# image \xE2\x80\x94 map\n" + banner + block + block, true},
        {"after [[func]] tables", "[[func]]\npc = 1\nname = \"a\"\n", banner + block, true},
        {"last line without its end", "[[func]]\npc = 1\nname = \"a\"\n# end", "\n" + banner + block, true},
        {"CRLF file", "t = 1\r\n[[func]]\r\npc = 1\r\nname = \"a\"\r\n", banner + block, true},
        {"sub-table of the last func", "[[func]]\npc = 1\nname = \"a\"\n[func.more]\nx = 1\n", block, true},
        {"inline array of tables", "func = [{pc = 1, name = \"a\"}]\n", block, false},
        {"func is a table", "[func]\npc = 1\n", block, false},
        {"func is a number", "func = 1\n", block, false},
        {"func is dotted keys", "func.pc = 1\n", block, false},
        {"appended text runs on the last line", "[[func]]\npc = 1\nname = \"a\"", "[[func]]\npc = 0x10\n",
         false},
        {"key before any header", "[other]\n", "pc = 0x10\n" + block, false},
        {"quote in a name", "", "[[func]]\npc = 0x10\nname = \"a\"b\"\n", false},
        {"backslash in a name", "", "[[func]]\npc = 0x10\nname = \"a\\q\"\n", false},
        {"escape byte in a note", "", "[[func]]\npc = 0x10\nnote = \"a\x1B\"\n", false},
        {"invalid UTF-8 in a note", "", "[[func]]\npc = 0x10\nnote = \"a\xFF\"\n", false},
        {"DEL in a comment", "", "# a\x7F\n", false},
        {"same key twice", "", "[[func]]\npc = 0x10\npc = 0x20\n", false},
        {"pc as a string", "", "[[func]]\npc = \"0x10\"\n", false},
        {"emit as a number", "", "[[func]]\npc = 0x10\nemit = 1\n", false},
        {"unknown key", "", "[[func]]\nsize = 0x10\n", false},
        {"no final line end", "", "[[func]]\npc = 0x10", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // nullptr leaves the file unwritten, while "" writes an empty one; both load without
        // entries.
        const std::filesystem::path path =
            c.existing != nullptr ? scratch.write("s.toml", c.existing) : scratch.path() / "none.toml";
        std::vector<SymbolEntry> entries;
        std::string error;
        SymbolsSource source;
        // The existing text must load by itself in every case, so a later refusal is due to what
        // is added or to how the two fit together.
        ASSERT_TRUE(load_symbols(path, entries, error, &source)) << error;
        const std::string grown = source.text + c.added;
        const bool safe = appended_reads_back(source, grown);
        EXPECT_EQ(safe, c.safe);
        // Checked in one direction only, since a refusal promises nothing about the whole read.
        if (safe) {
            EXPECT_TRUE(read_symbols_text(grown, "grown", entries, error)) << error;
        }
    }
}

TEST(AppendedReadsBack, TextThatIsNotTheSourceIsNotJudged) {
    SymbolsSource source{"[[func]]\npc = 1\nname = \"a\"\n", true, {}};
    // The grown text is valid TOML but has pc = 2 where the source has pc = 1, so it does not
    // begin with the source text. The next line appends the same table to the real source and is
    // accepted, which leaves the changed start as the reason for this refusal.
    EXPECT_FALSE(appended_reads_back(source, "[[func]]\npc = 2\nname = \"a\"\n[[func]]\npc = 0x10\n"));
    EXPECT_TRUE(appended_reads_back(source, source.text + "[[func]]\npc = 0x10\n"));
}

}  // namespace
}  // namespace Quillfer::Analysis
