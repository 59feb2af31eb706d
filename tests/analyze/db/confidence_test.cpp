// Passes 8 to 14: pointer tables, reachability, degrees, names from a symbols file, the grading table
// with its reasons, prototypes, counters and the final orders.
#include "analyze/db/confidence.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <fmt/format.h>

#include "tests/analyze/db/pass_runner.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

using namespace pass_runner;

// Defaults describe a plain leaf: no prologue, but a jr $ra exit. The exit flag is set after
// function() has built the rest.
Function code(std::uint32_t start, std::uint32_t end, bool prologue = false, bool jr_ra = true) {
    Function f = function(start, end, prologue);
    f.has_jr_ra = jr_ra;
    return f;
}

// Records with the flags a grade depends on, graded by pass 12 alone.
TEST(Confidence, GradingTable) {
    struct Case {
        const char* name;
        // The letters map to has_prologue, has_epilogue, ends_jr_ra, reachable and address_taken,
        // in that order, as the loop below assigns them.
        bool p, e, j, r, a;
        std::uint32_t in_degree;
        Confidence grade;
        const char* reason;
    };
    const char* verified = "prologue + epilogue + jr $ra, called from reachable code";
    const char* reachable_exit = "jr $ra exit, reachable from entry";
    const char* taken = "address taken but no call-graph path from entry";
    const char* prologue_only = "prologue-shaped, no proven call path";
    // The rows fix an order of precedence. An exit that is reachable gives high, raised to
    // verified when prologue, epilogue and a nonzero in_degree join it. Failing that, a taken
    // address gives medium, then a prologue gives medium, and the rest are low with a reason for
    // what is absent. A prologue whose address is also taken therefore reports the taken reason.
    const Case cases[] = {
        {"full shape, called", true, true, true, true, false, 1, Confidence::verified, verified},
        {"full shape, only reached through a table", true, true, true, true, true, 0, Confidence::high,
         reachable_exit},
        {"no epilogue word", true, false, true, true, false, 2, Confidence::high, reachable_exit},
        {"prologue, unreachable, taken", true, true, true, false, true, 0, Confidence::medium, taken},
        {"prologue, unreachable", true, true, true, false, false, 0, Confidence::medium, prologue_only},
        {"prologue, reachable, no exit, taken", true, false, false, true, true, 1, Confidence::medium, taken},
        {"prologue, reachable, no exit", true, false, false, true, false, 1, Confidence::medium,
         prologue_only},
        {"exit, reachable", false, true, true, true, false, 1, Confidence::high, reachable_exit},
        {"exit, unreachable, taken", false, true, true, false, true, 0, Confidence::medium, taken},
        {"exit, unreachable, not taken", false, true, true, false, false, 0, Confidence::low,
         "jr $ra exit, but unreachable from entry and its address is never taken"},
        {"no exit, taken", false, false, false, true, true, 0, Confidence::medium, taken},
        {"no exit, reachable", false, false, false, true, false, 1, Confidence::low,
         "reachable but no prologue and no jr $ra exit"},
        {"nothing", false, false, false, false, false, 0, Confidence::low,
         "no prologue, no jr $ra exit, unreachable from entry"},
    };
    // One nop is enough of an image, because the grades here come from flags set by hand and not
    // from decoded code.
    const std::optional<PS1Executable> exe = exe_builder::make_exe({kNop});
    ASSERT_TRUE(exe);
    const Options options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisDb db;
        FunctionRecord r;
        r.name = "f";
        r.has_prologue = c.p;
        r.has_epilogue = c.e;
        r.ends_jr_ra = c.j;
        r.reachable = c.r;
        r.address_taken = c.a;
        r.in_degree = c.in_degree;
        db.functions.push_back(r);
        // The state works on db itself, so the results are read back from db.functions after the
        // pass.
        BuildState state(*exe, options, db);
        pass_confidence(state);
        EXPECT_EQ(db.functions[0].confidence, c.grade);
        EXPECT_EQ(db.functions[0].confidence_reason, c.reason);
    }
}

TEST(Confidence, DataPartialThunksAndPrototypes) {
    const std::optional<PS1Executable> exe = exe_builder::make_exe({kNop});
    ASSERT_TRUE(exe);
    AnalysisDb db;
    FunctionRecord data;
    data.name = "func_80010100";
    // This record is both data and partial; the data grade must win over the partial one.
    data.is_data = true;
    data.partial = true;
    db.functions.push_back(data);
    FunctionRecord partial;
    partial.name = "broken";
    partial.partial = true;
    // With these flags and no epilogue a decoded function would grade high, so the expected low
    // shows that undecoded words override the shape.
    partial.has_prologue = partial.ends_jr_ra = partial.reachable = true;
    partial.undecoded.assign(kMaxUndecodedKept, 0);  // the first 64 of 100 undecodable words
    // Two arguments become "u32 a0, u32 a1", and a value in v1 alone is enough to make the return
    // type u32 instead of void.
    partial.args = 2;
    partial.returns_v1 = true;
    db.functions.push_back(partial);
    FunctionRecord thunk;
    thunk.name = "bios_A0_3F";
    thunk.bios_call = "A0:3F";
    // The thunk arrives with grade, reason and prototype filled in, and the pass must leave all
    // three as they are, though none of the shape flags is set.
    thunk.confidence = Confidence::verified;
    thunk.confidence_reason = "PSY-Q kernel dispatch thunk to A0(3Fh)";
    thunk.prototype = "/* kernel A0(3Fh) */ bios_A0_3F";
    db.functions.push_back(thunk);

    const Options options;
    BuildState state(*exe, options, db);
    pass_confidence(state);
    EXPECT_EQ(db.functions[0].confidence, Confidence::data);
    EXPECT_EQ(db.functions[0].confidence_reason, "classified as data");
    EXPECT_EQ(db.functions[0].prototype, "void func_80010100(void)");
    EXPECT_EQ(db.functions[1].confidence, Confidence::low);
    EXPECT_EQ(db.functions[1].confidence_reason, "64 word(s) did not decode");
    EXPECT_EQ(db.functions[1].prototype, "u32 broken(u32 a0, u32 a1)");
    EXPECT_EQ(db.functions[2].confidence, Confidence::verified);
    EXPECT_EQ(db.functions[2].confidence_reason, "PSY-Q kernel dispatch thunk to A0(3Fh)");
    EXPECT_EQ(db.functions[2].prototype, "/* kernel A0(3Fh) */ bios_A0_3F");
}

// w0 main: jal w4 / nop / jr $ra / nop; w4 called; w6 only in a pointer table; w8 alone in one word;
// w10 a prologue without exit; w12..13 the table (w6, w4); w14 no start; w15 w8 alone; w16 a thunk.
std::vector<std::uint32_t> graph_image() {
    // Each jump is followed by its delay slot. Word 7 sits in one and sets v0, which gives the
    // function at w6 a return value; word 18 loads 0x17 into t1 the same way, making the thunk
    // B0(17h). Word 14 keeps w15 from joining the table at w12 and w13.
    return {jal(at_word(4)),
            kNop,
            kJrRa,
            kNop,
            kJrRa,
            kNop,
            kJrRa,
            addiu(v0, zero, 1),
            kJrRa,
            kNop,
            prologue(8),
            kNop,
            at_word(6),
            at_word(4),
            0x12345678,
            at_word(8),
            addiu(t2, zero, 0xB0),
            jr(t2),
            addiu(t1, zero, 0x17),
            kNop};
}

// Ends are exclusive. Word 19 is left out of every record on purpose, which lets a test put the
// entry point there.
std::vector<Function> graph_functions() {
    return {code(kBase, at_word(4)),
            code(at_word(4), at_word(6)),
            code(at_word(6), at_word(8)),
            code(at_word(8), at_word(10)),
            code(at_word(10), at_word(12), true, false),
            function(at_word(12), at_word(16), false, true),
            code(at_word(16), at_word(19), false, false)};
}

TEST(Reachability, PointerTablesEntryAndDegrees) {
    Build b(graph_image(), graph_functions());
    ASSERT_TRUE(b.err.empty()) << b.err;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> table_edges;
    // Edges with from 0 belong to no calling function. Their pc is the address of the table word
    // and their to is the start stored in it.
    for (const CallEdge& e : b.db.edges) {
        if (e.from == 0) {
            EXPECT_EQ(e.kind, CallEdge::Kind::address_taken);
            table_edges.emplace_back(e.pc, e.to);
        }
    }
    // two adjacent starts form a table, the single one at w15 does not
    EXPECT_EQ(table_edges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{at_word(12), at_word(6)},
                                                                                 {at_word(13), at_word(4)}}));
    EXPECT_TRUE(b.at(at_word(6)).address_taken);
    EXPECT_TRUE(b.at(at_word(4)).address_taken);
    EXPECT_FALSE(b.at(at_word(8)).address_taken);

    // The walk starts at w0 and follows its jal to w4, while w6 is a root through the table.
    // Nothing leads to w8 or w10.
    EXPECT_TRUE(b.at(kBase).reachable);
    EXPECT_TRUE(b.at(at_word(4)).reachable);
    EXPECT_TRUE(b.at(at_word(6)).reachable);
    EXPECT_FALSE(b.at(at_word(8)).reachable);
    EXPECT_FALSE(b.at(at_word(10)).reachable);
    // The one caller is the jal in w0; the table entry that also names w4 adds nothing.
    EXPECT_EQ(b.at(at_word(4)).in_degree, 1u);
    EXPECT_EQ(b.at(at_word(6)).in_degree, 0u);  // table words count for no caller
    EXPECT_EQ(b.at(kBase).out_degree, 1u);

    // Reachable with an exit but no prologue, so high and not verified. The address in the
    // generated name is the base plus 6 words, 0x18 bytes.
    EXPECT_EQ(b.at(at_word(6)).confidence, Confidence::high);
    EXPECT_EQ(b.at(at_word(6)).prototype, "u32 func_80010018(void)");
    EXPECT_EQ(b.at(at_word(8)).confidence, Confidence::low);
    EXPECT_EQ(b.at(at_word(10)).confidence, Confidence::medium);
    EXPECT_EQ(b.at(at_word(10)).confidence_reason, "prologue-shaped, no proven call path");
    EXPECT_EQ(b.at(at_word(12)).confidence, Confidence::data);
    EXPECT_EQ(b.at(at_word(16)).confidence, Confidence::verified);  // an unreachable thunk stays verified
    EXPECT_FALSE(b.at(at_word(16)).reachable);
}

TEST(Reachability, EntryOutsideEveryRecord) {
    exe_builder::ImageSpec spec;
    spec.pc0 = at_word(19);  // inside the image, in no record
    Build b(graph_image(), graph_functions(), {}, spec);
    EXPECT_FALSE(b.at(kBase).reachable);
    EXPECT_TRUE(b.at(at_word(6)).reachable);  // table roots still seed the walk
    EXPECT_TRUE(b.at(at_word(4)).reachable);

    std::vector<std::uint32_t> words = graph_image();
    words[12] = words[13] = kNop;  // without tables every record is an orphan
    // The same spec keeps the entry at w19, and the lone pointer at w15 is too short a table to
    // seed anything.
    Build none(words, graph_functions(), {}, spec);
    EXPECT_EQ(none.db.reachable, 0u);
    EXPECT_EQ(none.db.orphans, none.db.total_functions);
}

TEST(Counters, AddUpAndListsAreOrdered) {
    exe_builder::ImageSpec spec;
    // 8 guard bytes match the two words appended below, so the image has 22 words but only 20
    // count, 80 bytes.
    spec.guard = 8;
    std::vector<std::uint32_t> words = graph_image();
    words.insert(words.end(), {0xAAAAAAAA, 0xBBBBBBBB});
    Build b(words, graph_functions(), {}, spec);
    const AnalysisDb& db = b.db;
    EXPECT_EQ(db.total_functions, db.functions.size());
    // The five grades split the records without overlap, as do reachable and orphans, so a record
    // counted twice or missed breaks a sum.
    EXPECT_EQ(db.verified + db.high + db.medium + db.low + db.data, db.total_functions);
    EXPECT_EQ(db.reachable + db.orphans, db.total_functions);
    EXPECT_EQ(db.bytes_image, 4u * 20);  // the guard's two words are not analysed
    std::uint32_t covered = 0;
    for (const FunctionRecord& f : db.functions) covered += f.is_data ? 0 : f.size;
    EXPECT_EQ(db.bytes_covered, covered);
    EXPECT_EQ(db.data, 1u);
    // Without a symbols file nothing counts as named, the kernel thunk included.
    EXPECT_EQ(db.named, 0u);
    // Edges with equal from and pc pass in either order, since the comparison leaves out the
    // target.
    EXPECT_TRUE(std::is_sorted(db.edges.begin(), db.edges.end(), [](const CallEdge& x, const CallEdge& y) {
        return std::pair(x.from, x.pc) < std::pair(y.from, y.pc);
    }));
    EXPECT_TRUE(std::is_sorted(db.indirect_sites.begin(), db.indirect_sites.end(),
                               [](const IndirectSite& x, const IndirectSite& y) { return x.pc < y.pc; }));
    EXPECT_TRUE(std::is_sorted(db.refs.begin(), db.refs.end(),
                               [](const DataRef& x, const DataRef& y) { return x.pc < y.pc; }));
}

struct SymbolsFile {
    // scratch must stay declared before path: members are initialised in declaration order, and
    // path comes from a call on scratch.
    analyze_test::ScratchDir scratch;
    std::filesystem::path path;
    explicit SymbolsFile(const std::string& text) : path(scratch.write("symbols.toml", text)) {}
};

TEST(Symbols, NamesFromTheFileLaterEntriesWin) {
    // The second entry gives the same pc as the first, but in decimal, so entries must match by
    // value and not by spelling. The third points 4 bytes into w4, where no record starts, and
    // names nothing.
    SymbolsFile file(
        fmt::format("[[func]]\npc = 0x{:08X}\nname = \"alpha\"\n"
                    "[[func]]\npc = {}\nname = \"beta\"\nstatus = \"named\"\nnote = \"two\"\n"
                    "[[func]]\npc = 0x{:08X}\nname = \"inside\"\n"
                    "[[func]]\npc = 0x{:08X}\nname = \"printf\"\n",
                    at_word(4), at_word(4), at_word(4) + 4, at_word(16)));
    Options options;
    options.symbols = file.path;
    Build b(graph_image(), graph_functions(), options);
    ASSERT_TRUE(b.err.empty()) << b.err;
    const FunctionRecord& f = b.at(at_word(4));
    EXPECT_EQ(f.name, "beta");
    EXPECT_TRUE(f.user_named);
    EXPECT_EQ(f.status, "named");
    EXPECT_EQ(f.note, "two");
    // The prototype carries the new name, so names must be applied before prototypes are built.
    EXPECT_EQ(f.prototype, "void beta(void)");
    const FunctionRecord& thunk = b.at(at_word(16));
    // A thunk takes the user's name, but its prototype still starts with bios_B0_17; rfind from
    // position 0 tests for that prefix.
    EXPECT_EQ(thunk.name, "printf");
    EXPECT_EQ(thunk.prototype.view().rfind("/* kernel B0(17h) */ bios_B0_17", 0),
              0u);  // keeps its BIOS prototype
    // Four entries give two named records: w4 counts once despite two entries, and "inside"
    // matches no start.
    EXPECT_EQ(b.db.named, 2u);
}

TEST(Symbols, AFileThatDoesNotParseStopsTheBuild) {
    // This is legal TOML, but func holds integers instead of tables, and the build reports that as
    // a parse failure too.
    SymbolsFile file("func = [1, 2]\n");
    Options options;
    options.symbols = file.path;
    Build b(graph_image(), graph_functions(), options);
    // Only the prefix is compared, which leaves the detail after it free to vary.
    EXPECT_EQ(b.err.rfind("symbols.toml parse failed: ", 0), 0u) << b.err;
    EXPECT_EQ(b.db.total_functions, 0u);  // passes 12 to 14 did not run
    // The record from the earlier passes is still there; its prototype is empty because grading,
    // which writes it, came after the failure.
    EXPECT_TRUE(b.at(at_word(4)).prototype.empty());

    // A path with no file behind it is not an error: the build finishes and simply names nothing.
    options.symbols = file.path.string() + ".missing";
    Build missing(graph_image(), graph_functions(), options);
    EXPECT_TRUE(missing.err.empty());
    EXPECT_EQ(missing.db.named, 0u);
}

}  // namespace
}  // namespace Quillfer::Analysis
