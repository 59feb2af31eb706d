// Passes 1-6 of the database build on small hand-assembled images with known function bounds, the
// register-effect table, and whole builds of the fixture programs checked against their ELF symbols.
#include "analyze/db/analysis_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "analyze/db/build_state.h"
#include "analyze/db/reachability.h"
#include "analyze/exe/bios_call_names.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "tests/analyze/db/exe_builder.h"
#include "tests/analyze/db/pass_runner.h"

namespace Quillfer::Analysis {
namespace {

using namespace pass_runner;

// These three are raw instruction words. The first two differ only in the function field of opcode
// 0, and the third has opcode 18 with bit 25 set, which marks a coprocessor 2 command rather than
// a register move.
constexpr std::uint32_t kSyscall = 0x0000000C;
constexpr std::uint32_t kBreak = 0x0000000D;
constexpr std::uint32_t kGteCommand = 0x4A000000;

// Runs passes 1 and 4-6 with the given bounds in place of discovery, keeping the working state.
struct Passes : Build {
    // The defaulted arguments let a test give just words and bounds. A test about header fields
    // passes a partial spec such as {.gp0 = ...}, and the fields it leaves out keep their
    // defaults.
    Passes(const std::vector<std::uint32_t>& words, const std::vector<Function>& functions,
           Options build_options = {}, exe_builder::ImageSpec spec = {})
        : Build(words, functions, std::move(build_options), spec, 6) {}
};

// The image has four words but the record covers three, so image_size is 16 while size is 12 and
// three instructions are counted. The jr $ra at +4 with its delay slot at +8 closes the record,
// which is what ends_jr_ra reports. Confidence, reason and prototype must still be at their
// defaults, because nothing in this body gives the passes grounds to raise them.
TEST(BuildHeader, HeaderValuesAndRecordDefaults) {
    Passes p({addiu(sp, sp, -8), kJrRa, addiu(sp, sp, 8), kNop}, {function(kBase, kBase + 12)}, {},
             {.pc0 = kBase + 4, .gp0 = 0x80090000});
    EXPECT_EQ(p.db.image, "test.exe");
    EXPECT_EQ(p.db.load_address, kBase);
    EXPECT_EQ(p.db.entry_point, kBase + 4);
    EXPECT_EQ(p.db.initial_gp, 0x80090000u);
    EXPECT_EQ(p.db.image_size, 16u);
    const FunctionRecord& f = p.at(kBase);
    EXPECT_EQ(f.name, "func_80010000");
    EXPECT_EQ(f.size, 12u);
    EXPECT_EQ(f.instructions, 3u);
    EXPECT_EQ(f.confidence, Confidence::low);
    EXPECT_TRUE(f.confidence_reason.empty());
    EXPECT_TRUE(f.prototype.empty());
    EXPECT_TRUE(f.ends_jr_ra);
    EXPECT_TRUE(f.leaf);
    EXPECT_TRUE(f.confident);
    EXPECT_EQ(p.db.total_instructions, 3u);
}

// The bounds go in unsorted and with one start twice: +8, +0, +8, +16. Three records must come out
// in address order, so index 0 is the data record and index 1 is the code record whose flags and
// frame size are compared.
TEST(BuildRecords, DuplicateStartsCollapseAndBoundsCopied) {
    Function a = function(kBase + 8, kBase + 16);
    a.has_prologue = true;
    a.has_jr_ra = true;
    a.stack_frame = 24;
    a.alias_of = 0;
    Function data = function(kBase, kBase + 8);
    data.is_likely_data = true;
    Function empty = function(kBase + 16, kBase + 16);
    Passes p(std::vector<std::uint32_t>(6, kNop), {a, data, a, empty});
    ASSERT_EQ(p.db.functions.size(), 3u);
    EXPECT_EQ(p.db.functions[0].addr, kBase);
    EXPECT_TRUE(p.db.functions[0].is_data);
    EXPECT_TRUE(p.db.functions[1].has_prologue);
    EXPECT_TRUE(p.db.functions[1].has_epilogue);
    EXPECT_EQ(p.db.functions[1].stack_frame, 24);
    // data and size-0 records keep their defaults and get no blocks
    for (std::uint32_t addr : {kBase, kBase + 16}) {
        SCOPED_TRACE(addr);
        const FunctionRecord& f = p.at(addr);
        EXPECT_TRUE(f.leaf);
        EXPECT_TRUE(f.confident);
        EXPECT_TRUE(f.blocks.empty());
        EXPECT_FALSE(f.ends_jr_ra);
    }
    // Data and empty records count as starts too. Only their bodies are left out of the walk.
    EXPECT_EQ(p.state->starts, (std::vector<std::uint32_t>{kBase, kBase + 8, kBase + 16}));
    EXPECT_EQ(p.db.total_instructions, 2u);  // only the code record is walked
}

// The start lookups answer from word slots when every start is word-aligned and by search otherwise;
// both must agree with a plain scan, also at the ends of the address space.
TEST(BuildRecords, StartLookupsAgreeWithAScan) {
    // 0x400 words make an image of 0x1000 bytes, so the starts given relative to kBase, up to
    // kBase + 0x400, lie inside it. The starts at the ends of the address space lie outside.
    const std::optional<PS1Executable> exe = exe_builder::make_exe(std::vector<std::uint32_t>(0x400, kNop));
    ASSERT_TRUE(exe);
    const Options options;
    const struct {
        const char* name;
        std::vector<std::uint32_t> starts;
    } cases[] = {
        {"none", {}},
        {"one", {kBase}},
        {"aligned with gaps", {kBase, kBase + 8, kBase + 12, kBase + 0x400}},
        {"one unaligned start", {kBase, kBase + 6, kBase + 16}},
        {"address space ends", {0, 4, 0xFFFFFFF8u, 0xFFFFFFFCu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisDb db;
        BuildState state(*exe, options, db);
        pass_header_values(state, "test.exe");  // the text bounds the slots: all but the last case use them
        state.index_starts(c.starts);
        EXPECT_EQ(state.starts, c.starts);
        // The fixed probes are asked in every case, so the case without starts is tested too. They
        // mix aligned and unaligned addresses near both ends of the address space.
        std::vector<std::uint32_t> probes{0, 1, 2, 3, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFEu};
        for (std::uint32_t start : c.starts) {
            for (std::uint32_t delta = 0; delta <= 9; ++delta) {
                // Nine bytes either way reach past the neighbouring words, and past unaligned
                // addresses in between. The arithmetic is unsigned and wraps: start 0 minus 1
                // probes 0xFFFFFFFF, and 0xFFFFFFFC plus 4 probes 0, which is itself a start in
                // that case.
                probes.push_back(start + delta);
                probes.push_back(start - delta);
            }
        }
        for (std::uint32_t probe : probes) {
            SCOPED_TRACE(fmt::format("{:#x}", probe));
            const auto it = std::find(c.starts.begin(), c.starts.end(), probe);
            ASSERT_EQ(state.is_function_start(probe), it != c.starts.end());
            // index_of is asked only about addresses the scan found, and its answer must be the
            // position in the sorted list of starts. The assertion before it is fatal, so a wrong
            // is_function_start ends the test at the first bad probe.
            if (it != c.starts.end()) {
                EXPECT_EQ(state.index_of(probe), static_cast<std::size_t>(it - c.starts.begin()));
            }
        }
    }
}

// The lui puts 0x80010000 in $a0 and the addiu makes it 0x80011234, which is recorded at the addiu
// as an address of width 0. The load then adds 8 to the tracked value and records 0x8001123C with
// width 4.
TEST(BuildRefs, ConstantsFormAddressesAndAccesses) {
    // lui/addiu then a load through the result; a lui to $zero, an ori and a gp load without gp0 form
    // nothing.
    const std::vector<std::uint32_t> words = {
        lui(a0, 0x8001),
        addiu(a0, a0, 0x1234),
        lw(v0, 8, a0),  // 0x80010000..08
        lui(zero, 0x8001),
        addiu(a0, zero, 4),  // 0c, 10
        lui(a1, 0x8001),
        ori(a1, a1, 0x1234),
        lw(v1, 0, a1),   // 14..1c
        lw(t0, 16, gp),  // 20
        kJrRa,
        kNop,
    };
    Passes p(words, {function(kBase, kBase + 4 * words.size())});
    // The exact count is what shows that the other instruction groups recorded nothing. It is
    // fatal because the lines below index both entries.
    ASSERT_EQ(p.db.refs.size(), 2u);
    const DataRef& constant = p.db.refs[0];
    EXPECT_EQ(constant.pc, kBase + 4);
    EXPECT_EQ(constant.target, 0x80011234u);
    EXPECT_EQ(constant.width, 0);
    EXPECT_EQ(constant.kind, "addr");
    EXPECT_FALSE(constant.write);
    const DataRef& load = p.db.refs[1];
    EXPECT_EQ(load.pc, kBase + 8);
    EXPECT_EQ(load.target, 0x8001123Cu);
    EXPECT_EQ(load.width, 4);
    EXPECT_EQ(load.kind, "ram");
    EXPECT_EQ(load.func, kBase);
}

// The addiu moves $gp to 0x80090100, yet the store is resolved from the header's value: 0x80090000
// - 4 = 0x8008FFFC. The addiu itself must leave no reference, hence the count of one.
TEST(BuildRefs, GlobalPointerUsesHeaderValueEvenAfterChange) {
    const std::vector<std::uint32_t> words = {addiu(gp, gp, 0x100), sh(a0, -4, gp), kJrRa, kNop};
    Passes p(words, {function(kBase, kBase + 16)}, {}, {.gp0 = 0x80090000});
    ASSERT_EQ(p.db.refs.size(), 1u);
    EXPECT_EQ(p.db.refs[0].target, 0x8008FFFCu);
    EXPECT_TRUE(p.db.refs[0].write);
    EXPECT_EQ(p.db.refs[0].width, 2);
    EXPECT_TRUE(p.at(kBase).uses_gp);
}

TEST(BuildRefs, KindsByPhysicalAddress) {
    struct Case {
        const char* name;
        std::uint32_t target;
        const char* kind;
    };
    // The count sizes the table and also fixes where the guard begins, so a new row needs a higher
    // count; without it the table does not compile. With ten cases the code is 22 words, or 0x58
    // bytes, and the guard starts at kBase + 0x58.
    constexpr std::uint32_t kCaseCount = 10;
    // code: one lui/lbu pair per case, then jr $ra and its delay slot; then four guard words
    constexpr std::uint32_t kGuardStart = kBase + 4 * (2 * kCaseCount + 2);
    // The targets sit on both sides of each limit, since an off-by-one in a range check shows only
    // there. The guard row expects "ram" although its bytes are loaded with the image, and
    // 0x80800000 is the first address past 8 MiB.
    const Case kCases[kCaseCount] = {
        {"scratchpad end", 0x1F800FFF, "other"},         {"first hardware register", 0x1F801000, "mmio"},
        {"last hardware register", 0x1F802FFF, "mmio"},  {"past the registers", 0x1F803000, "other"},
        {"registers through KSEG1", 0xBF801070, "mmio"}, {"main memory", 0x80100000, "ram"},
        {"uncached main memory", 0xA0100000, "ram"},     {"inside the image", kBase + 4, "image"},
        {"in the guard", kGuardStart + 4, "ram"},        {"above 8 MiB", 0x80800000, "other"},
    };
    std::vector<std::uint32_t> words;
    for (const Case& c : kCases) {
        // lbu's offset is signed, so the upper half is rounded for it
        words.push_back(lui(at, (c.target + 0x8000) >> 16));
        // The cast reads the low half as signed. A target such as 0x80018000 would become an upper
        // half of 0x8002 with offset -0x8000. The low halves in the table are all below 0x8000, so
        // no carry happens for them.
        words.push_back(lbu(v0, static_cast<std::int16_t>(c.target & 0xFFFF), at));
    }
    // The jr and its delay slot end the record. The last four words are the 16 guard bytes, so
    // their number has to match the .guard value passed below.
    words.insert(words.end(), {kJrRa, kNop, kNop, kNop, kNop, kNop});
    Passes p(words, {function(kBase, kGuardStart)}, {}, {.guard = 16});
    // One reference per lui/lbu pair: the lui alone must not add one. This also keeps the indexing
    // in the loop inside the list and in step with the table.
    ASSERT_EQ(p.db.refs.size(), kCaseCount);
    for (std::size_t i = 0; i < kCaseCount; ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(p.db.refs[i].target, kCases[i].target);
        EXPECT_EQ(p.db.refs[i].kind, kCases[i].kind);
        EXPECT_EQ(p.db.refs[i].width, 1);
    }
    EXPECT_TRUE(p.at(kBase).mmio);
}

// The count of three edges covers one call to a start, one call into the middle of f1, and the
// address 0x80010000 + 0x28 formed at +0x14. The call to f1 + 4 still counts as direct, although
// no function begins there.
TEST(BuildEdges, CallsAndAddressConstants) {
    // f0 calls f1 and a non-start, takes f2's address; f2's start is also formed with collect_refs off.
    const std::uint32_t f1 = kBase + 0x20, f2 = kBase + 0x28;
    std::vector<std::uint32_t> words = {
        jal(f1),         kNop,                 // 00
        jal(f1 + 4),     kNop,                 // 08: inside f1, no start
        lui(a0, 0x8001), addiu(a0, a0, 0x28),  // 10: f2's address
        kJrRa,           kNop,                 // 18
        kJrRa,           kNop,                 // 20: f1
        kJrRa,           kNop,                 // 28: f2
    };
    // Turning collect_refs off may only empty the reference list. The address-taken edge and flag
    // come from the same constant and have to survive in both rounds.
    for (bool collect : {true, false}) {
        SCOPED_TRACE(collect ? "collecting refs" : "no refs");
        Options options;
        options.collect_refs = collect;
        Passes p(words, {function(kBase, kBase + 0x20), function(f1, f1 + 8), function(f2, f2 + 8)}, options);
        ASSERT_EQ(p.db.edges.size(), 3u);
        EXPECT_EQ(p.db.direct_edges, 2u);
        EXPECT_EQ(p.db.edges[0].kind, CallEdge::Kind::direct);
        EXPECT_EQ(p.db.edges[0].to, f1);
        EXPECT_EQ(p.db.edges[1].to, f1 + 4);
        EXPECT_EQ(p.db.edges[2].kind, CallEdge::Kind::address_taken);
        EXPECT_EQ(p.db.edges[2].pc, kBase + 0x14);
        EXPECT_EQ(p.db.edges[2].to, f2);
        EXPECT_TRUE(p.at(f2).address_taken);
        EXPECT_FALSE(p.at(f1).address_taken);
        EXPECT_FALSE(p.at(kBase).leaf);
        // The single reference is the formed address of f2. The two jal targets are recorded as
        // edges and not as references.
        EXPECT_EQ(p.db.refs.size(), collect ? 1u : 0u);
        // callees count every target; callers only arrive at function starts
        pass_degrees(*p.state);
        // The three distinct targets f1, f1 + 4 and f2 give out-degree 3. f1 has in-degree 1
        // because the call to f1 + 4 is not credited to the function around it.
        EXPECT_EQ(p.at(kBase).out_degree, 3u);
        EXPECT_EQ(p.at(f1).in_degree, 1u);
        EXPECT_EQ(p.at(f2).in_degree, 1u);
        EXPECT_EQ(p.at(kBase).in_degree, 0u);
    }
}

// The branch at +4 with offset 1 goes to 4 + 4 + 4 = +12, which is also where it falls through, so
// it adds just one block. If $a0 were still known there, the addiu would wrongly record
// 0x80010010.
TEST(BuildWalk, KnownConstantsEndAtBlockStarts) {
    // The addiu sits at a branch target: its $a0 may come from either path, so nothing is formed.
    const std::vector<std::uint32_t> words = {
        lui(a0, 0x8001), beq(a1, zero, 1), kNop, addiu(a0, a0, 0x10), kJrRa, kNop};
    Passes p(words, {function(kBase, kBase + 24)});
    EXPECT_TRUE(p.db.refs.empty());
    const std::vector<std::uint32_t> blocks = {kBase, kBase + 12};
    EXPECT_EQ(p.at(kBase).blocks, blocks);
}

// Some starts are reached twice: 0x10 is a branch target and also follows the jump, and 0x18 is
// the jump's target and also follows the call. Each has to appear once, in address order. The
// branch at 0x18 aims at 0x1C + 400 = 0x1AC, beyond the record's end at 0x28, so it adds only its
// fall-through.
TEST(BuildWalk, BlockStarts) {
    const std::vector<std::uint32_t> words = {
        beq(a0, zero, 3),   kNop,  // 00: target 0x10, fall-through 0x08
        j(kBase + 0x18),    kNop,  // 08: target 0x18, next 0x10
        jal(0x80020000),    kNop,  // 10: next 0x18
        beq(a0, zero, 100), kNop,  // 18: target outside; next 0x20
        jalr(ra, t0),       kNop,  // 20: next 0x28 is the end: no block
    };
    Passes p(words, {function(kBase, kBase + 0x28)});
    const std::vector<std::uint32_t> expected = {kBase, kBase + 0x08, kBase + 0x10, kBase + 0x18,
                                                 kBase + 0x20};
    EXPECT_EQ(p.at(kBase).blocks, expected);
    EXPECT_FALSE(p.at(kBase).ends_jr_ra);
}

// Each row is a whole function body with its own checks. In arg_mask, bit n stands for $a0 + n,
// while args is the highest argument read plus one: a body that reads only $a2 has mask 4 but
// three arguments.
TEST(BuildWalk, FunctionFacts) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> body;
        // A plain function pointer is enough because the lambdas capture nothing. A row that needs
        // a value from the test's scope would have to change this type.
        void (*check)(const FunctionRecord&);
    };
    const Case kCases[] = {
        {"reads only $a2",
         {addu(v0, a2, zero), kJrRa, kNop},
         [](const FunctionRecord& f) {
             EXPECT_EQ(f.arg_mask, 4);
             EXPECT_EQ(f.args, 3);
             EXPECT_TRUE(f.returns_v0);
             EXPECT_FALSE(f.returns_v1);
         }},
        {"reads $a0 before writing it",
         {addiu(a0, a0, 4), addu(a1, zero, zero), addu(v1, a1, zero), kJrRa, kNop},
         [](const FunctionRecord& f) {
             // $a1 is read by the second addu, but the first one has already written it, so it is
             // a local value and not an argument. $a0 is read by the same instruction that
             // overwrites it, and that read counts.
             EXPECT_EQ(f.arg_mask, 1);
             EXPECT_EQ(f.args, 1);
             EXPECT_TRUE(f.returns_v1);
         }},
        {"saved registers",
         {addiu(sp, sp, -32), sw(s0, 16, sp), sw(fp, 20, sp), sw(ra, 24, sp), sw(a0, 28, sp), sw(s1, 0, a0),
          kJrRa, kNop},
         [](const FunctionRecord& f) {
             // Only stores of callee-saved registers and $ra relative to $sp count. The store of
             // $a0 to the stack and the store of $s1 through $a0 are there to be ignored.
             EXPECT_EQ(f.saved, (1u << s0) | (1u << fp) | (1u << ra));
             EXPECT_TRUE(f.leaf);
         }},
        {"branch to itself",
         {beq(zero, zero, -1), kNop, kJrRa, kNop},
         [](const FunctionRecord& f) {
             // An offset of -1 is counted from the delay slot, so the branch lands on itself. That
             // lowers confidence without marking the record partial, because every word was
             // decoded.
             EXPECT_FALSE(f.confident);
             EXPECT_FALSE(f.partial);
         }},
        {"forward branch",
         {beq(a0, zero, 1), kNop, kJrRa, kNop},
         [](const FunctionRecord& f) { EXPECT_TRUE(f.confident); }},
        {"gte, syscall, break, jalr",
         {kGteCommand, kSyscall, kBreak, jalr(ra, t0), kNop, kJrRa, kNop},
         [](const FunctionRecord& f) {
             EXPECT_TRUE(f.gte);
             EXPECT_TRUE(f.syscall);
             EXPECT_TRUE(f.uses_break);
             EXPECT_FALSE(f.leaf);
             EXPECT_FALSE(f.uses_gp);
         }},
        {"gte load is not gte use",
         {itype(50, a0, 0, 0), kJrRa, kNop},
         [](const FunctionRecord& f) { EXPECT_FALSE(f.gte); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The record's size is taken from the body, so a row can gain or lose instructions without
        // any other number changing.
        Passes p(c.body, {function(kBase, kBase + 4 * static_cast<std::uint32_t>(c.body.size()))});
        c.check(p.at(kBase));
    }
}

// The list of addresses is capped per record while the database total is not. Of 100 bad words,
// the list keeps those from kBase to kBase + 4 * 63 = kBase + 0xFC, and undecoded_words still says
// 100.
TEST(BuildWalk, UndecodableWordsKeepFirst64AndCountAll) {
    std::vector<std::uint32_t> words(100, kUndefined);
    words.insert(words.end(), {kJrRa, kNop});
    Passes p(words, {function(kBase, kBase + 4 * 102)});
    const FunctionRecord& f = p.at(kBase);
    EXPECT_TRUE(f.partial);
    EXPECT_FALSE(f.confident);
    // This check is fatal because front() and back() on an empty list would be undefined.
    ASSERT_EQ(f.undecoded.size(), 64u);
    EXPECT_EQ(f.undecoded.front(), kBase);
    EXPECT_EQ(f.undecoded.back(), kBase + 4 * 63);
    EXPECT_EQ(p.db.undecoded_words, 100u);
}

// The five words are 20 bytes and the guard takes the last 8, which leaves 12 bytes or three
// instructions, although the record claims 0x100 bytes. The guard holds undefined words on
// purpose: decoding even one would set partial.
TEST(BuildWalk, WalkStopsAtImageEndAndGuard) {
    // The record claims more than the image holds; the guard's words are never decoded.
    const std::vector<std::uint32_t> words = {kNop, kJrRa, kNop, kUndefined, kUndefined};
    Passes p(words, {function(kBase, kBase + 0x100)}, {}, {.guard = 8});
    EXPECT_EQ(p.db.total_instructions, 3u);
    EXPECT_FALSE(p.at(kBase).partial);
}

// The accepted rows vary the order of the two constants and the instruction that loads them. Each
// rejected row changes one thing that must matter: the record's size, when the table register is
// set, or the register jumped through.
TEST(BuildBiosThunks, PackedDispatchIsNamed) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> body;
        std::uint32_t record_bytes;
        const char* bios_call;  // nullptr: no thunk
        const char* function_name;
    };
    // The expected name comes from the lookup the build can use as well, so the test checks how
    // the text is put together and not the table's spelling. Without the check for an empty name,
    // the expected strings could lose their last part unnoticed.
    const std::string b017(bios_call_name(0xB0, 0x17));
    ASSERT_FALSE(b017.empty());
    // Both strings must outlive the table below, which keeps only their c_str() pointers.
    const std::string b017_call = "B0:17 " + b017;
    const std::string b017_name = "bios_B0_17_" + b017;
    const Case kCases[] = {
        {"number in the delay slot",
         {addiu(t2, zero, 0xB0), jr(t2), addiu(t1, zero, 0x17)},
         12,
         b017_call.c_str(),
         b017_name.c_str()},
        {"number first, ori table",
         {ori(t1, zero, 0x17), ori(t2, zero, 0xB0), jr(t2), kNop},
         16,
         b017_call.c_str(),
         b017_name.c_str()},
        {"unnamed number", {addiu(t2, zero, 0xA0), jr(t2), addiu(t1, zero, 0x57)}, 12, "A0:57", "bios_A0_57"},
        {"same words in a 36-byte record",
         {addiu(t2, zero, 0xB0), jr(t2), addiu(t1, zero, 0x17), kNop, kNop, kNop, kNop, kNop, kNop},
         36,
         nullptr,
         "func_80010000"},
        {"jump before the table is set",
         {jr(t2), addiu(t2, zero, 0xB0), addiu(t1, zero, 0x17)},
         12,
         nullptr,
         "func_80010000"},
        {"jump through another register",
         {addiu(t2, zero, 0xB0), jr(t3), addiu(t1, zero, 0x17)},
         12,
         nullptr,
         "func_80010000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Passes p(c.body, {function(kBase, kBase + c.record_bytes)});
        const FunctionRecord& f = p.at(kBase);
        EXPECT_EQ(f.name, c.function_name);
        // A body that is not a thunk must look like any ordinary function, with the default name
        // and low confidence. The texts checked further down exist only for thunks.
        if (c.bios_call == nullptr) {
            EXPECT_TRUE(f.bios_call.empty());
            EXPECT_EQ(f.confidence, Confidence::low);
            continue;
        }
        EXPECT_EQ(f.bios_call, c.bios_call);
        EXPECT_EQ(f.confidence, Confidence::verified);
        // The expected texts are cut out of the call string by position: "B0:17 ..." gives table
        // "B0" and number "17", and so "B0(17h)". The row without a known name works too, because
        // it has the same first five characters.
        const std::string table = std::string(c.bios_call).substr(0, 2);
        const std::string number = std::string(c.bios_call).substr(3, 2);
        EXPECT_EQ(f.confidence_reason, "PSY-Q kernel dispatch thunk to " + table + "(" + number + "h)");
        EXPECT_EQ(f.prototype, "/* kernel " + table + "(" + number + "h) */ " + c.function_name);
    }
}

// Only the 32 general registers are in the masks. So mfhi reads nothing and mult writes nothing
// here, lwc2 leaves its target out because that is a coprocessor register, and a write to $zero is
// dropped. The lwl row reads its target because the instruction replaces only some of its bytes.
TEST(RegEffect, ReadAndWrittenMasks) {
    auto mask = [](std::initializer_list<std::uint32_t> regs) {
        std::uint32_t m = 0;
        for (std::uint32_t r : regs) m |= 1u << r;
        return m;
    };
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t read;
        std::uint32_t written;
    };
    const Case kCases[] = {
        {"sll reads rt only", 0x00042080 /* sll a0,a0,2 */, mask({a0}), mask({a0})},
        {"sllv reads both", 0x00A42004 /* sllv a0,a0,a1 */, mask({a0, a1}), mask({a0})},
        {"jr", jr(t0), mask({t0}), 0},
        {"jalr writes rd", jalr(ra, t0), mask({t0}), mask({ra})},
        {"mfhi", 0x00001010 /* mfhi v0 */, 0, mask({v0})},
        {"mtlo", 0x00800013 /* mtlo a0 */, mask({a0}), 0},
        {"mult", 0x00850018, mask({a0, a1}), 0},
        {"addu to $zero writes nothing", addu(zero, a0, a1), mask({a0, a1}), 0},
        {"syscall", kSyscall, 0, 0},
        {"bltzal writes $ra", itype(1, a0, 16, 1), mask({a0}), mask({ra})},
        {"bgez", itype(1, a0, 1, 1), mask({a0}), 0},
        {"j", j(kBase), 0, 0},
        {"jal", jal(kBase), 0, mask({ra})},
        {"beq", beq(a0, a1, 1), mask({a0, a1}), 0},
        {"blez", itype(6, a0, 0, 1), mask({a0}), 0},
        {"ori", ori(a0, a1, 1), mask({a1}), mask({a0})},
        {"lui", lui(a0, 1), 0, mask({a0})},
        {"mfc0", 0x40026000 /* mfc0 v0,$12 */, 0, mask({v0})},
        {"mtc0", 0x40826000, mask({v0}), 0},
        {"rfe", 0x42000010, 0, 0},
        {"cfc2", 0x48420000 | (1u << 11), 0, mask({v0})},
        {"ctc2", 0x48C20000, mask({v0}), 0},
        {"gte command", kGteCommand, 0, 0},
        {"lw", lw(v0, 4, a0), mask({a0}), mask({v0})},
        {"lwl reads its target", itype(34, a0, v0, 0), mask({a0, v0}), mask({v0})},
        {"sw", sw(v0, 4, a0), mask({a0, v0}), 0},
        {"lwc2", itype(50, a0, 5, 0), mask({a0}), 0},
        {"undefined opcode", kUndefined, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t effect = reg_effect(MipsDecoder::decode(c.word, kBase));
        // One 64-bit value carries both masks, the registers read in the low half and those
        // written in the high half. For sll a0,a0,2 register 4 is in both, which makes
        // 0x0000001000000010.
        EXPECT_EQ(static_cast<std::uint32_t>(effect), c.read);
        EXPECT_EQ(static_cast<std::uint32_t>(effect >> 32), c.written);
    }
}

// ---------------------------------------------------------------------------------------------------
// Whole builds of the fixture programs, checked against the ELF relocations the linker resolved.

struct Relocation {
    // The offset is used directly as an address in the program, for finding the function around it
    // and for reading the instruction word there.
    std::uint32_t offset;
    std::string type;
    std::uint32_t value;
    std::string symbol;
};

// The list keeps the file's order, and the HI16/LO16 check depends on that, since it looks only at
// the entry just before. A file that cannot be opened gives an empty list and no error.
std::vector<Relocation> read_relocations(const std::string& path) {
    std::vector<Relocation> relocations;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Relocation r;
        std::string info;
        // Lines that do not start with these five fields, such as titles and blank lines, are
        // skipped. The hex setting stays on for the whole line, so the value is read as
        // hexadecimal too. Whatever follows the symbol is ignored.
        if (!(fields >> std::hex >> r.offset >> info >> r.type >> r.value >> r.symbol)) continue;
        if (r.type.starts_with("R_MIPS_")) relocations.push_back(r);
    }
    return relocations;
}

std::vector<std::string> fixture_stems() {
    std::vector<std::string> stems;
    const std::filesystem::path dir = std::filesystem::path(QUILLFER_FIXTURES) / "exe";
    std::error_code ec;
    // With the error code overload, a missing directory gives an empty loop instead of an
    // exception. The caller's minimum number of programs then turns that into a failure.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".exe") continue;
        std::filesystem::path stem = entry.path();
        stem.replace_extension();
        if (std::filesystem::exists(stem.string() + ".relocs.txt")) stems.push_back(stem.string());
    }
    // Directory order is unspecified; sorting keeps the programs in the same order on every run.
    std::sort(stems.begin(), stems.end());
    return stems;
}

AnalysisDb build_quietly(const PS1Executable& exe, const std::string& name, const Options& options,
                         std::string& err) {
    // GoogleTest allows one capture of standard output at a time, so this must not be called while
    // another capture is open. The captured text is thrown away.
    testing::internal::CaptureStdout();  // discovery announces its phases
    AnalysisDb db = build_analysis_db(exe, name, options, err);
    testing::internal::GetCapturedStdout();
    return db;
}

TEST(BuildFixtures, EdgesAndReferencesAgreeWithTheElfRelocations) {
    const std::vector<std::string> stems = fixture_stems();
    ASSERT_GE(stems.size(), 5u);
    int calls_checked = 0;
    int refs_checked = 0;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        std::string err;
        std::optional<PS1Executable> exe = PS1ExeParser::parse_file(stem + ".exe", err);
        ASSERT_TRUE(exe) << err;
        err.clear();
        const AnalysisDb db = build_quietly(*exe, "fixture.exe", Options{}, err);
        ASSERT_EQ(err, "");

        // Strictly ascending addresses also rule out two records with the same start.
        for (std::size_t i = 1; i < db.functions.size(); ++i)
            EXPECT_LT(db.functions[i - 1].addr, db.functions[i].addr);
        std::uint32_t direct = 0;
        for (const CallEdge& e : db.edges) direct += e.kind == CallEdge::Kind::direct ? 1 : 0;
        EXPECT_EQ(direct, db.direct_edges);

        const std::vector<Relocation> relocations = read_relocations(stem + ".relocs.txt");
        for (std::size_t k = 0; k < relocations.size(); ++k) {
            const Relocation& r = relocations[k];
            const FunctionRecord* holder = db.containing(r.offset);
            // Relocations outside any record, inside data, or against a symbol whose name starts
            // with a dot are left out of the comparison.
            if (holder == nullptr || holder->is_data || r.symbol.starts_with(".")) continue;
            const DecodedInstruction d = MipsDecoder::decode(exe->read_word(r.offset).value_or(0), r.offset);
            SCOPED_TRACE(fmt::format("{} at {:08X} for {}", r.type, r.offset, r.symbol));
            // The same relocation type also serves plain jumps, so the opcode is checked: 3 is
            // jal.
            if (r.type == "R_MIPS_26" && d.opcode == 3) {
                // every call the linker resolved is a direct edge to the symbol
                ++calls_checked;
                const bool found = std::any_of(db.edges.begin(), db.edges.end(), [&](const CallEdge& e) {
                    return e.pc == r.offset && e.to == r.value && e.kind == CallEdge::Kind::direct &&
                           e.from == holder->addr;
                });
                EXPECT_TRUE(found);
            } else if (r.type == "R_MIPS_LO16" && k > 0 && relocations[k - 1].type == "R_MIPS_HI16" &&
                       relocations[k - 1].symbol == r.symbol) {
                // The linker's %hi/%lo pair is an address the tracking must form, when the lui feeds
                // this instruction's base within one block (a lui in a delay slot ends its block).
                const std::uint32_t hi_pc = relocations[k - 1].offset;
                const DecodedInstruction hi = MipsDecoder::decode(exe->read_word(hi_pc).value_or(0), hi_pc);
                // A block start after the lui and up to the low half's own address breaks the
                // pair. With the lui at 0x10 and the low half at 0x18, a block starting at 0x18
                // rules the pair out, and one starting at 0x10 does not.
                const bool same_block =
                    hi_pc >= holder->addr &&
                    std::none_of(holder->blocks.begin(), holder->blocks.end(),
                                 [&](std::uint32_t b) { return hi_pc < b && b <= r.offset; });
                if (hi.opcode != 15 || hi.rt != d.rs || !same_block) continue;
                ++refs_checked;
                // The low half is signed, so the sum may fall below the upper half's address:
                // 0x80020000 with -0x8000 gives 0x80018000.
                const std::uint32_t target = (static_cast<std::uint32_t>(hi.imm16) << 16) + d.simm;
                EXPECT_GE(target, r.value);  // symbol plus a non-negative offset into it
                const bool found = std::any_of(db.refs.begin(), db.refs.end(), [&](const DataRef& ref) {
                    return ref.pc == r.offset && ref.target == target && ref.func == holder->addr;
                });
                EXPECT_TRUE(found);
            }
        }
    }
    // The loop skips whatever does not fit its conditions. These minimum counts make the test fail
    // if so much is skipped that almost nothing was compared.
    EXPECT_GT(calls_checked, 20);
    EXPECT_GT(refs_checked, 5);
}

TEST(BuildFixtures, BiosThunksOfTheBiosProgram) {
    std::string err;
    std::optional<PS1Executable> exe =
        PS1ExeParser::parse_file(std::string(QUILLFER_FIXTURES) + "/exe/bios.exe", err);
    ASSERT_TRUE(exe) << err;
    err.clear();
    const AnalysisDb db = build_quietly(*exe, "bios.exe", Options{}, err);
    struct Case {
        std::uint32_t addr;
        const char* bios_call;
        const char* name;
    };
    // The addresses belong to this fixture as it was linked. If the program is rebuilt with
    // another layout, they have to be updated together with the one looked up after the loop.
    const Case kCases[] = {
        {0x80010034, "A0:3C std_out_putchar", "bios_A0_3C_std_out_putchar"},
        {0x80010040, "B0:32 FileOpen", "bios_B0_32_FileOpen"},
        {0x80010050, "C0:0A ChangeClearRCnt", "bios_C0_0A_ChangeClearRCnt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FunctionRecord* f = db.find(c.addr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->bios_call, c.bios_call);
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->confidence, Confidence::verified);
    }
    // a BIOS call made through jalr inside an ordinary function is no thunk
    const FunctionRecord* indirect = db.find(0x80010060);
    ASSERT_NE(indirect, nullptr);
    EXPECT_TRUE(indirect->bios_call.empty());
    // The call through jalr still makes the function a non-leaf, even though it gets no BIOS name.
    EXPECT_FALSE(indirect->leaf);
}

// --exact: the records are the exact analysis's functions from the entry point and the seeds, whatever
// the heuristic discovery would find.
TEST(BuildFixtures, ExactOptionBuildsFromTheExactFunctions) {
    std::string err;
    std::optional<PS1Executable> exe =
        PS1ExeParser::parse_file(std::string(QUILLFER_FIXTURES) + "/exe/exact_reach.exe", err);
    ASSERT_TRUE(exe) << err;
    for (const std::vector<std::uint32_t>& seeds :
         {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{0x8001003C}}) {  // unused()
        Options options;
        options.exact = true;
        options.seeds = seeds;
        // The entry point comes first and the seeds after it. The exact analysis is run directly
        // on these roots to get the expected list, and the build has to arrive at the same one
        // from its options alone.
        std::vector<std::uint32_t> roots{exe->header.pc0};
        roots.insert(roots.end(), seeds.begin(), seeds.end());
        testing::internal::CaptureStdout();
        const FunctionAnalysisResult exact = FunctionAnalyzer(*exe).analyze_exact_entries(roots, {}, {});
        const AnalysisDb db = build_analysis_db(*exe, "exact_reach.exe", options, err);
        // The capture covers the direct analysis and the build together, and it ends before the
        // first assertion, because a fatal one leaves the test at once.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(err.empty()) << err;
        ASSERT_EQ(db.functions.size(), exact.functions.size());
        for (std::size_t i = 0; i < exact.functions.size(); ++i) {
            EXPECT_EQ(db.functions[i].addr, exact.functions[i].start);
            EXPECT_EQ(db.functions[i].end, exact.functions[i].end);
        }
        // the seed is a root of its own and brings its callee along
        EXPECT_EQ(db.find(0x8001003C) != nullptr, !seeds.empty());
        EXPECT_EQ(db.find(0x80010028) != nullptr, !seeds.empty());
    }
}

TEST(BuildFixtures, OptionsThatLaterPassesServeFailClearly) {
    std::string err;
    std::optional<PS1Executable> exe =
        PS1ExeParser::parse_file(std::string(QUILLFER_FIXTURES) + "/exe/calls.exe", err);
    ASSERT_TRUE(exe) << err;
    Options exact;
    exact.exact = true;
    Options symbols;
    symbols.symbols = "symbols.toml";
    // The options are tried one at a time, so each has to succeed or refuse by itself. The message
    // is cleared every round so that one option's refusal is not taken for the next one's.
    for (const Options* options : {&exact, &symbols}) {
        err.clear();
        build_quietly(*exe, "calls.exe", *options, err);
        // either the pass exists and succeeds, or the build refuses with a message; never silence
        if (!err.empty()) {
            EXPECT_NE(err.find("not available"), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace Quillfer::Analysis
