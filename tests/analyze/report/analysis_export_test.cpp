// Output helpers and the JSON documents: escaping, register names, the output file rules (folders made,
// failures named, nothing reported written that did not reach the disc) and the documents byte for byte.
#include "analyze/report/analysis_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

using Scratch = analyze_test::ScratchDir;
using analyze_test::read_bytes;

// Checks the export layer from the small helpers up to whole documents on disc. The string helpers
// are compared with tables, then the open_out, stream and close_out sequence is run through
// success, failure and abandonment. The bundle tests feed a hand-filled database to
// write_json_bundle and compare the files it leaves. Tests that touch ordinary files work in a
// scratch folder of their own, where the number of entries shows whether a temporary file was left
// behind.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Counts direct children of any type, folders included, without descending into them.
std::size_t entries_in(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST(JsonEscape, Table) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain", "func_80010000", "func_80010000"},
        {"named escapes", "a\tb\nc\rd\"e\\f", "a\\tb\\nc\\rd\\\"e\\\\f"},
        {"other control bytes", std::string("\x01\x08\x0c\x1f", 4), "\\u0001\\u0008\\u000c\\u001f"},
        {"NUL byte", std::string("a\0b", 3), "a\\u0000b"},
        {"DEL and UTF-8 unchanged",
         "\x7f"
         "caf\xc3\xa9 \xe2\x80\x94",
         "\x7f"
         "caf\xc3\xa9 \xe2\x80\x94"},
        {"slash unchanged", "a/b", "a/b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_escape(c.text), c.escaped);
        // The quoted form must be the escaped text between two quotes, with no escaping rule of
        // its own.
        EXPECT_EQ(q(c.text), "\"" + c.escaped + "\"");
    }
}

TEST(SavedRegsStr, Table) {
    struct Case {
        std::uint32_t mask;
        const char* names;
    };
    // Bit n stands for register n and names come out in rising bit order: 0x80010000 has bits 16
    // and 31 set, which gives "s0|ra".
    const Case cases[] = {
        {0, ""},
        {0x80000000u, "ra"},
        {0x80010000u, "s0|ra"},
        {0xC0FF0000u, "s0|s1|s2|s3|s4|s5|s6|s7|fp|ra"},
        {0x0000000Fu, "zero|at|v0|v1"},
        {0x3F000F00u, "t0|t1|t2|t3|t8|t9|k0|k1|gp|sp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(saved_regs_str(c.mask), c.names);
    }
}

TEST(OpenOut, MakesTheFolderChainAndReplacesAWholeFile) {
    Scratch scratch;
    const std::filesystem::path path = scratch.path() / "a" / "b" / "out.txt";
    std::string err;
    {
        // The first file is closed and destroyed before the same path is opened again. Its text is
        // the longer one, so bytes surviving the replacement would show in the comparison below.
        OutFile out;
        ASSERT_TRUE(open_out(path, out, err)) << err;
        out.stream() << "a much longer first text\n";
        ASSERT_TRUE(close_out(out, err)) << err;
    }
    OutFile out;
    ASSERT_TRUE(open_out(path, out, err)) << err;
    out.stream() << "short\r\n";
    ASSERT_TRUE(close_out(out, err)) << err;
    EXPECT_EQ(read_bytes(path), "short\r\n");  // binary: no newline translation, nothing of the old text
    // A single entry means that no working file stays beside the result.
    EXPECT_EQ(entries_in(path.parent_path()), 1u);
    EXPECT_TRUE(err.empty());
}

TEST(OpenOut, AReplacedFileKeepsItsPermissions) {
    namespace fs = std::filesystem;
    Scratch scratch;
    const fs::path path = scratch.path() / "private.toml";
    std::string err;
    // Two different modes are tried, so a fixed default mode could not pass both rounds.
    for (const fs::perms perms :
         {fs::perms::owner_read | fs::perms::owner_write, fs::perms::owner_all | fs::perms::group_read}) {
        std::ofstream(path) << "old\n";
        // The mode is set after the old text is written and before open_out, so it belongs to the
        // file that is about to be replaced.
        fs::permissions(path, perms);
        OutFile out;
        ASSERT_TRUE(open_out(path, out, err)) << err;
        out.stream() << "new\n";
        ASSERT_TRUE(close_out(out, err)) << err;
        EXPECT_EQ(read_bytes(path), "new\n");
        EXPECT_EQ(fs::status(path).permissions(), perms);
    }
}

TEST(OpenOut, FailuresNameThePath) {
    Scratch scratch;
    write(scratch.path() / "file", "x");
    std::filesystem::create_directory(scratch.path() / "folder");
    // The first path has a regular file where a folder is needed, so the folder chain cannot be
    // made; the second is itself a folder and cannot be replaced by a file.
    for (const std::filesystem::path& path :
         {scratch.path() / "file" / "out.json", scratch.path() / "folder"}) {
        SCOPED_TRACE(path.string());
        OutFile out;
        std::string err;
        EXPECT_FALSE(open_out(path, out, err));
        EXPECT_EQ(err, "cannot write " + path.string());
    }
    // A refused open must leave the surroundings as they were: the blocking file keeps its byte,
    // and nothing is added beside the two entries.
    EXPECT_EQ(read_bytes(scratch.path() / "file"), "x");
    EXPECT_EQ(entries_in(scratch.path()), 2u);
}

TEST(CloseOut, BytesThatDoNotArriveAreAFailure) {
    // On Linux this device accepts an open but fails writes as if the disc were full. Systems
    // without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    OutFile out;
    std::string err;
    // Opening has to succeed here, so that the lost bytes are reported by close_out and not by
    // open_out.
    ASSERT_TRUE(open_out("/dev/full", out, err)) << err;
    out.stream() << "lost";
    EXPECT_FALSE(close_out(out, err));
    EXPECT_EQ(err, "cannot write /dev/full");
}

TEST(CloseOut, AnUnfinishedFileLeavesTheEarlierOneWhole) {
    Scratch scratch;
    const std::filesystem::path path = scratch.path() / "analysis.json";
    write(path, "complete earlier run\n");
    {
        // The inner scope destroys the OutFile without close_out. Only a successful close may put
        // new text in place of the old, so destruction must drop the half-written text.
        OutFile out;
        std::string err;
        ASSERT_TRUE(open_out(path, out, err)) << err;
        out.stream() << "half of a new";
        // the writer gives up without closing
    }
    EXPECT_EQ(read_bytes(path), "complete earlier run\n");
    // The abandoned text must not stay in the folder under another name either.
    EXPECT_EQ(entries_in(scratch.path()), 1u);
}

// Fills a database by hand so that the expected documents can be worked out without running an
// analysis. The totals are set directly and not computed from the records. Quotes, a tab and a
// backslash are placed in the image name, function name and note so that escaping is also tested
// inside whole documents.
AnalysisDb small_db() {
    AnalysisDb db;
    db.image = "game \"1\".exe";
    db.load_address = 0x80010000;
    db.entry_point = 0x80010000;
    db.initial_gp = 0x80020000;
    db.image_size = 0x800;
    db.total_functions = 2;
    db.total_instructions = 10;
    db.bytes_covered = 40;
    db.bytes_image = 2048;
    db.verified = 1;
    db.data = 1;
    db.reachable = 1;
    db.orphans = 1;
    db.named = 1;
    db.direct_edges = 1;
    db.indirect_unresolved = 1;
    db.undecoded_words = 3;

    FunctionRecord f;
    f.addr = 0x80010000;
    f.end = 0x80010028;
    f.size = 40;
    f.instructions = 10;
    f.name = "main\tloop";
    f.user_named = true;
    f.status = "named";
    f.note = "C:\\src";
    f.confidence = Confidence::verified;
    f.confidence_reason = "prologue + epilogue + jr $ra, called from reachable code";
    f.has_prologue = f.has_epilogue = f.ends_jr_ra = f.reachable = true;
    // Mask 5 has bits 0 and 2 set, while the count is 3 because the prototype runs from a0 to a2.
    // The document carries both numbers as they are stored.
    f.arg_mask = 5;
    f.args = 3;
    // Setting this flag alone is enough for "returns": true in the expected signature.
    f.returns_v1 = true;
    f.saved = 0x80010000u;
    f.leaf = false;
    f.stack_frame = 24;
    f.prototype = "u32 main\tloop(u32 a0, u32 a1, u32 a2)";
    // The document gives the number of blocks, here 2, and not their addresses.
    f.blocks = {0x80010000, 0x80010010};
    f.in_degree = 2;
    f.out_degree = 1;
    f.unresolved_indirect = 1;
    db.functions.push_back(f);

    // Fields left unset on this record pin the defaults in the output, such as "leaf": true,
    // "status": "" and a size of 0.
    FunctionRecord d;
    d.addr = 0x80010100;
    d.end = 0x80010100;
    d.name = "func_80010100";
    d.confidence = Confidence::data;
    d.confidence_reason = "classified as data";
    d.is_data = true;
    d.alias_of = 0x80010000;
    d.bios_call = "A0:3F printf";
    d.prototype = "void func_80010100(void)";
    db.functions.push_back(d);

    db.edges.push_back({0x80010000, 0x80010008, 0x80010100, CallEdge::Kind::direct});
    // The raw kind value 7 is expected to come out as "direct", the same as the edge before it.
    db.edges.push_back({0x80010000, 0x8001000C, 0x80010100, static_cast<CallEdge::Kind>(7)});

    IndirectSite jt;
    jt.func = 0x80010000;
    jt.pc = 0x80010010;
    jt.reg = 2;
    jt.kind = "jr";
    jt.classification = "jump_table:guarded";
    jt.targets = {0x80010018, 0x80010020};
    jt.table_base = 0x80010200;
    jt.table_count = 2;
    db.indirect_sites.push_back(jt);
    // No classification, table or targets are set, so the expected row shows the defaults:
    // "unresolved", zeros and an empty list. The context lines contain quotes, which need
    // escaping.
    IndirectSite open;
    open.func = 0x80010000;
    open.pc = 0x80010014;
    open.reg = 31;
    open.kind = "jalr";
    open.context = {"80010014  0060F809  jalr    $ra, \"$v1\"", "80010018  00000000  nop"};
    db.indirect_sites.push_back(open);

    // Addresses are written in decimal, so this target, 0x1F801070, appears as 528486512.
    db.refs.push_back({0x80010000, 0x80010004, 0x1F801070, true, 4, "mmio"});
    db.refs.push_back({0x80010000, 0x80010008, 0x80010100, false, 0, "addr"});
    return db;
}

TEST(WriteJsonBundle, DocumentsByteForByte) {
    Scratch scratch;
    std::string err;
    ASSERT_TRUE(write_json_bundle(small_db(), scratch.path() / "out", true, err)) << err;
    // The raw string needs its J delimiter because the prototypes contain a closing parenthesis
    // followed by a quote, which would end a plain raw string early. The statistics repeat the
    // stored counters: jump_tables_resolved is 0 although the site list holds a jump table.
    EXPECT_EQ(read_bytes(scratch.path() / "out" / "analysis.json"),
              R"J({
  "schema": "quillfer static analysis v1",
  "image": "game \"1\".exe",
  "load_address": 2147549184,
  "entry_point": 2147549184,
  "initial_gp": 2147614720,
  "image_size": 2048,
  "static_only": true,
  "stats": {
    "total_functions": 2,
    "total_instructions": 10,
    "bytes_covered": 40,
    "bytes_image": 2048,
    "verified": 1,
    "high": 0,
    "medium": 0,
    "low": 0,
    "data": 1,
    "reachable": 1,
    "orphans": 1,
    "named": 1,
    "direct_edges": 1,
    "jump_tables_resolved": 0,
    "jump_table_targets": 0,
    "indirect_unresolved": 1,
    "partial_functions": 0,
    "undecoded_words": 3
  },
  "functions": [
    {"addr": 2147549184, "end": 2147549224, "size": 40, "instructions": 10, "name": "main\tloop", "user_named": true, "status": "named", "note": "C:\\src", "confidence": "verified", "confidence_reason": "prologue + epilogue + jr $ra, called from reachable code", "reachable": true, "address_taken": false, "partial": false, "is_data": false, "has_prologue": true, "has_epilogue": true, "ends_jr_ra": true, "alias_of": 0, "bios_call": "", "in_degree": 2, "out_degree": 1, "unresolved_indirect": 1, "blocks": 2, "sig": {"args": 3, "arg_mask": 5, "returns": true, "leaf": false, "gte": false, "syscall": false, "mmio": false, "stack_frame": 24, "saved": "s0|ra", "confident": true, "prototype": "u32 main\tloop(u32 a0, u32 a1, u32 a2)"}},
    {"addr": 2147549440, "end": 2147549440, "size": 0, "instructions": 0, "name": "func_80010100", "user_named": false, "status": "", "note": "", "confidence": "data", "confidence_reason": "classified as data", "reachable": false, "address_taken": false, "partial": false, "is_data": true, "has_prologue": false, "has_epilogue": false, "ends_jr_ra": false, "alias_of": 2147549184, "bios_call": "A0:3F printf", "in_degree": 0, "out_degree": 0, "unresolved_indirect": 0, "blocks": 0, "sig": {"args": 0, "arg_mask": 0, "returns": false, "leaf": true, "gte": false, "syscall": false, "mmio": false, "stack_frame": 0, "saved": "", "confident": true, "prototype": "void func_80010100(void)"}}
  ]
}
)J");
    EXPECT_EQ(read_bytes(scratch.path() / "out" / "edges.json"),
              R"J({
  "schema": "quillfer call edges v1",
  "edges": [
    {"from": 2147549184, "pc": 2147549192, "to": 2147549440, "kind": "direct"},
    {"from": 2147549184, "pc": 2147549196, "to": 2147549440, "kind": "direct"}
  ]
}
)J");
    // Target addresses are joined by a bare comma, unlike the fields around them. A space added
    // there would fail this comparison.
    EXPECT_EQ(read_bytes(scratch.path() / "out" / "indirect.json"),
              R"J({
  "schema": "quillfer indirect sites v1",
  "sites": [
    {"func": 2147549184, "pc": 2147549200, "reg": 2, "kind": "jr", "classification": "jump_table:guarded", "table_base": 2147549696, "table_count": 2, "targets": [2147549208,2147549216], "context": []},
    {"func": 2147549184, "pc": 2147549204, "reg": 31, "kind": "jalr", "classification": "unresolved", "table_base": 0, "table_count": 0, "targets": [], "context": ["80010014  0060F809  jalr    $ra, \"$v1\"", "80010018  00000000  nop"]}
  ]
}
)J");
    EXPECT_EQ(read_bytes(scratch.path() / "out" / "refs.json"),
              R"J({
  "schema": "quillfer data refs v1",
  "refs": [
    {"func": 2147549184, "pc": 2147549188, "target": 528486512, "write": true, "width": 4, "kind": "mmio"},
    {"func": 2147549184, "pc": 2147549192, "target": 2147549440, "write": false, "width": 0, "kind": "addr"}
  ]
}
)J");
    // The four documents are the whole output; no temporary files may remain.
    EXPECT_EQ(entries_in(scratch.path() / "out"), 4u);
}

TEST(WriteJsonBundle, EmptyDatabaseGivesEmptyLists) {
    Scratch scratch;
    std::string err;
    ASSERT_TRUE(write_json_bundle(AnalysisDb{}, scratch.path(), true, err)) << err;
    // An empty list still spans two lines, with the closing bracket on its own line.
    EXPECT_EQ(read_bytes(scratch.path() / "edges.json"),
              "{\n  \"schema\": \"quillfer call edges v1\",\n  \"edges\": [\n  ]\n}\n");
    EXPECT_EQ(read_bytes(scratch.path() / "indirect.json"),
              "{\n  \"schema\": \"quillfer indirect sites v1\",\n  \"sites\": [\n  ]\n}\n");
    EXPECT_EQ(read_bytes(scratch.path() / "refs.json"),
              "{\n  \"schema\": \"quillfer data refs v1\",\n  \"refs\": [\n  ]\n}\n");
    // The main document is checked at two places only: the empty image name, and the tail from the
    // last counter through the empty function list.
    const std::string analysis = read_bytes(scratch.path() / "analysis.json");
    EXPECT_NE(analysis.find("  \"image\": \"\",\n"), std::string::npos);
    EXPECT_TRUE(analysis.ends_with("    \"undecoded_words\": 0\n  },\n  \"functions\": [\n  ]\n}\n"));
}

TEST(WriteJsonBundle, WithoutRefsAnExistingRefsFileStays) {
    Scratch scratch;
    write(scratch.path() / "refs.json", "earlier");
    std::string err;
    // With the refs flag false, refs.json is neither rewritten nor deleted, so an earlier one can
    // describe a different run from the files beside it.
    ASSERT_TRUE(write_json_bundle(small_db(), scratch.path(), false, err)) << err;
    EXPECT_EQ(read_bytes(scratch.path() / "refs.json"), "earlier");
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "indirect.json"));
}

TEST(WriteJsonBundle, StopsAtTheFirstFileThatCannotBeWritten) {
    Scratch scratch;
    // A folder under the name of the third document makes that one unwritable. The files are
    // written in the order analysis, edges, indirect, refs.
    std::filesystem::create_directory(scratch.path() / "indirect.json");
    std::string err;
    EXPECT_FALSE(write_json_bundle(small_db(), scratch.path(), true, err));
    EXPECT_EQ(err, "cannot write " + (scratch.path() / "indirect.json").string());
    // Documents finished before the failure stay complete on disc; there is no rollback. The
    // writer stops before refs.json, so the three entries are two files and the blocking folder.
    EXPECT_TRUE(read_bytes(scratch.path() / "analysis.json").ends_with("  ]\n}\n"));
    EXPECT_TRUE(read_bytes(scratch.path() / "edges.json").ends_with("  ]\n}\n"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "refs.json"));
    EXPECT_EQ(entries_in(scratch.path()), 3u);
}

}  // namespace
}  // namespace Quillfer::Analysis
