// Heuristic function discovery: the fixture programs against their ELF truth (call targets, leaf
// bounds, census counts), the announced output byte for byte, and small images for each phase's rules.
#include "analyze/exe/function_analysis.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "analyze/exe/function_analysis_internal.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "discovery_helpers.h"

namespace {

using namespace discovery_test;
using Quillfer::Function;
using Quillfer::FunctionAnalysisResult;
using Quillfer::FunctionAnalyzer;
using Quillfer::PS1Executable;

constexpr std::uint32_t kA0 = 4, kT0 = 8, kT1 = 9, kT2 = 10, kSp = 29, kRa = 31;
// Ordinary code for these tests: no transfer, no stack adjustment, a defined word and not zero, so
// it is not skipped as padding after a return.
const std::uint32_t kFiller = r_type(16, 17, 16, 0, 0x21);  // addu $s0, $s0, $s1
const std::uint32_t kInvalid = 0xFC000000;                  // opcode 63
// Takes the frame size as a positive number and encodes addiu $sp, $sp, -frame; prologue(24) is
// the word whose immediate is -24.
std::uint32_t prologue(std::int32_t frame) {
    return i_type(9, kSp, kSp, -frame);
}
std::uint32_t epilogue(std::int32_t frame) {
    return i_type(9, kSp, kSp, frame);
}
// sw $ra, offset($sp): the store that tells a strong prologue from a mere stack adjustment.
std::uint32_t save_ra(std::int32_t offset) {
    return i_type(43, kSp, kRa, offset);
}
std::uint32_t load_ra(std::int32_t offset) {
    return i_type(35, kSp, kRa, offset);
}

// analyze() with its announcements captured.
FunctionAnalysisResult run(const PS1Executable& exe, const std::vector<std::uint32_t>& forced = {},
                           std::string* printed = nullptr) {
    FunctionAnalyzer analyzer(exe);
    for (std::uint32_t entry : forced) analyzer.add_forced_entry(entry);
    testing::internal::CaptureStdout();
    FunctionAnalysisResult result = analyzer.analyze();
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return result;
}

// Keeps the order of the result, so comparing with an ascending list also checks the sorting.
std::vector<std::uint32_t> starts_of(const FunctionAnalysisResult& r) {
    std::vector<std::uint32_t> starts;
    for (const Function& f : r.functions) starts.push_back(f.start);
    return starts;
}

// The pointer leads into the result passed in, which must therefore be a named object that
// outlives it; nullptr means that no function starts exactly there.
const Function* function_at(const FunctionAnalysisResult& r, std::uint32_t start) {
    for (const Function& f : r.functions) {
        if (f.start == start) return &f;
    }
    return nullptr;
}

// ---- ground truth from the fixture programs ----

TEST(FunctionAnalysisFixtures, EveryCallTargetIsAStart) {
    for (const std::string& name : fixture_names()) {
        SCOPED_TRACE(name);
        const PS1Executable exe = load_fixture(name);
        const FunctionAnalysisResult r = run(exe);
        const std::vector<std::uint32_t> starts = starts_of(r);
        // The binary search below relies on this order, and so does the duplicate check, which
        // compares neighbours only.
        ASSERT_TRUE(std::is_sorted(starts.begin(), starts.end()));
        ASSERT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end()) << "duplicate start";
        for (const ObjdumpLine& line : read_objdump(name)) {
            if (line.mnemonic != "jal") continue;
            // objdump prints the target in hexadecimal; the conversion stops before a symbol name
            // that follows it.
            const std::uint32_t target = static_cast<std::uint32_t>(std::stoul(line.operands, nullptr, 16));
            EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), target))
                << "jal at " << std::hex << line.address << " to " << target;
        }
    }
}

// A function whose first word is its prologue and whose only return is its last instruction pair is
// found with exactly the ELF symbol's bounds.
TEST(FunctionAnalysisFixtures, FramedFunctionsWithOneReturnHaveTheSymbolBounds) {
    int checked = 0;
    for (const std::string& name : fixture_names()) {
        const PS1Executable exe = load_fixture(name);
        const FunctionAnalysisResult r = run(exe);
        for (const auto& [symbol, sym] : read_elf_symbols(name)) {
            // The shortest shape that fits is three words: the prologue, the jr $ra and its delay
            // slot.
            if (!sym.is_function || sym.size < 12) continue;
            std::int32_t frame = 0;
            const auto first = exe.read_word(sym.value);
            // Also fills `frame` with the size that the found function must report further down.
            if (!first || !FunctionAnalyzer::is_prologue(*first, frame)) continue;
            std::vector<std::uint32_t> returns;
            for (std::uint32_t a = sym.value; a < sym.value + sym.size; a += 4) {
                if (exe.read_word(a) == kJrRa) returns.push_back(a);
            }
            // Accepts a single return in the second-last word, so that its delay slot closes the
            // symbol. For a symbol at 0x100 of size 0x20 that is a return at 0x118. Functions with
            // an early return or a tail after the return are passed over, since the symbol's end
            // is not promised for them here.
            if (returns != std::vector<std::uint32_t>{sym.value + sym.size - 8}) continue;
            SCOPED_TRACE(name + ":" + symbol);
            const Function* f = function_at(r, sym.value);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->end, sym.value + sym.size);
            EXPECT_EQ(f->size, sym.size);
            EXPECT_TRUE(f->has_prologue);
            EXPECT_EQ(f->stack_frame, frame);
            EXPECT_TRUE(f->has_jr_ra);
            EXPECT_FALSE(f->is_likely_data);
            ++checked;
        }
    }
    // The filters above could skip everything without a failure; this makes sure that some
    // functions were compared.
    EXPECT_GE(checked, 5);
}

// The census counts what objdump lists in the text; the guard's code-like trailer is not counted.
TEST(FunctionAnalysisFixtures, CensusMatchesObjdump) {
    for (const std::string& name : fixture_names()) {
        SCOPED_TRACE(name);
        const PS1Executable exe = load_fixture(name);
        const FunctionAnalysisResult r = run(exe);
        std::uint32_t returns = 0;
        std::uint32_t prologues = 0;
        for (const ObjdumpLine& line : read_objdump(name)) {
            // The comparison gives 0 or 1, so the sum counts the matching lines. A jr through
            // another register is no return.
            returns += line.mnemonic == "jr" && line.operands == "ra";
            // rfind with position 0 tests for a prefix: the minus sign separates a frame being
            // opened from one being released, whatever its size.
            prologues += line.mnemonic == "addiu" && line.operands.rfind("sp,sp,-", 0) == 0;
        }
        EXPECT_EQ(r.jr_ra_count, returns);
        EXPECT_EQ(r.prologue_count, prologues);
        // The guard bytes belong to the loaded size but are not scanned, so they are taken off
        // before the bytes are turned into words.
        EXPECT_EQ(r.total_instructions, (exe.header.t_size - exe.analysis_guard_bytes) / 4);
    }
}

// Three forced entries show three outcomes: _start is already known and is reported as skipped,
// the second word of a thunk is added, and an address below the load address is dropped without a
// line of its own. That is why the text announces 2 entries and not 3.
TEST(FunctionAnalysisFixtures, StandardOutputOfASmallProgram) {
    const PS1Executable exe = load_fixture("bios");
    const auto symbols = read_elf_symbols("bios");
    std::string printed;
    const FunctionAnalysisResult r =
        run(exe, {symbols.at("_start").value, symbols.at("bios_open").value + 4, exe.header.t_addr - 4},
            &printed);
    // 128 program bytes: _start, three thunks (the first has its number in the jr's delay slot, so only it
    // is a packed thunk), and a framed function calling through jalr.
    EXPECT_EQ(printed,
              "\n=== Function Boundary Detection ===\n\n"
              "Scanning 0 KB of code for function returns...\n"
              "✓ Found 2 jr $ra instructions\n"
              "✓ Found 2 function prologues\n"
              "✓ Scanned 32 total instructions\n\n"
              "Analyzing function boundaries...\n"
              "✓ Identified 2 unique functions from jr $ra scan\n"
              "Following JAL call targets to discover additional functions...\n"
              "✓ Identified 5 unique functions (3 call-discovered)\n\n"
              "Finding strong standalone prologue entries...\n"
              "Identified 0 strong prologue entries\n\n"
              "Finding packed BIOS dispatch thunk entries...\n"
              "Identified 0 packed BIOS dispatch thunk entries (1 candidates skipped: already discovered / "
              "inside a function)\n\n"
              "Finding SaveState-style continuation entries...\n"
              "Identified 0 SaveState continuation entries\n\n"
              "Finding executable pointer-table function entries...\n"
              "Identified 0 pointer-table function entries\n\n"
              "Adding 2 forced entry point(s)...\n"
              "  Forced entry 0x80010000 already present (skipped)\n"
              "  Forced entry 0x80010044 added\n\n");
    // Five functions from the scan and the calls, plus the one forced entry that was new.
    EXPECT_EQ(r.functions.size(), 6u);
}

// ---- phases on small images ----

TEST(FunctionAnalysis, NoCodeShapesGiveNoFunctionsButForcedEntriesDo) {
    // Filler has no return, call, prologue or pointer, so none of the discovery phases finds
    // anything to start from.
    const PS1Executable exe = make_exe(std::vector<std::uint32_t>(8, kFiller));
    EXPECT_TRUE(run(exe).functions.empty());

    std::string printed;
    // Given out of order on purpose, with +32 just past the image and -4 just below it. The result
    // is sorted, and with no return in sight each function runs to the next start or to the end of
    // the image: +8 to +20 and +20 to +32.
    const FunctionAnalysisResult r = run(exe, {kBase + 20, kBase + 8, kBase + 32, kBase - 4}, &printed);
    ASSERT_EQ(r.functions.size(), 2u);
    EXPECT_EQ(r.functions[0].start, kBase + 8);
    EXPECT_EQ(r.functions[0].end, kBase + 20);
    EXPECT_EQ(r.functions[0].name, "func_80010008");
    EXPECT_EQ(r.functions[1].start, kBase + 20);
    EXPECT_EQ(r.functions[1].end, kBase + 32);
    EXPECT_NE(printed.find("Adding 2 forced entry point(s)...\n"), std::string::npos)
        << "out-of-range entries are dropped";
}

TEST(FunctionAnalysis, ForcedEntriesBeforeAGuardAreKeptAndPastItDropped) {
    // Eight words with the last 8 bytes as guard leave 24 bytes to analyse. +24 is therefore
    // outside, although the image still has words there, and the function at +20 ends at +24.
    const PS1Executable exe = make_exe(std::vector<std::uint32_t>(8, kFiller), kBase, 8);
    const FunctionAnalysisResult r = run(exe, {kBase + 20, kBase + 24});
    ASSERT_EQ(r.functions.size(), 1u);
    EXPECT_EQ(r.functions[0].end, kBase + 24);
    EXPECT_EQ(r.total_instructions, 6u);
}

struct StartsCase {
    const char* name;
    std::vector<std::uint32_t> words;
    // The complete list: a case fails on an extra start as well as on a missing one.
    std::vector<std::uint32_t> expected_starts;  // offsets from kBase
};

TEST(FunctionAnalysis, DiscoveredStarts) {
    // 0x8001 << 16 is kBase, so lui and load together read from the image. This pair is the setup
    // code that may stand in front of a prologue.
    const std::uint32_t lui_a0 = i_type(15, 0, kA0, 0x8001);
    const std::uint32_t lw_a0 = i_type(35, kA0, kA0, 0x10);
    const std::uint32_t addiu_a0 = i_type(9, kA0, kA0, 0x10);
    // A thunk that jumps through $ra. Its second word is the same as a plain return, so the return
    // scan takes it for the end of a function, and the thunk phase must not split that function.
    const std::uint32_t thunk_ra[] = {i_type(9, 0, kRa, 0xA0), r_type(kRa, 0, 0, 0, 8),
                                      i_type(9, 0, kT1, 0x3C)};
    // In the first case the return ends at +8, the zeros at +8 and +12 are skipped, and the next
    // start is +0x10. A setup run moves a start back: the jal to +0x18 yields +0x10, where the lui
    // stands. In the $a0 case the routine at +0x10 stores $ra, so the address after the call, +8,
    // can be entered again later and becomes a start. The pointer cases end in a jump, so the
    // words behind it are not run into as code.
    const StartsCase cases[] = {
        {"padding zeros after a return are skipped",
         {kJrRa, kNop, 0, 0, kFiller, kFiller, kJrRa, kNop},
         {0x00, 0x10}},
        {"a prologue in a delay slot is no start",
         {kJrRa, kNop, i_type(4, kT0, kT1, 0x40), prologue(24), save_ra(16), kJrRa, kNop},
         {0x00, 0x08}},
        {"setup code in front of a prologue starts the function",
         {kJrRa, kNop, lui_a0, lw_a0, prologue(32), save_ra(28), kJrRa, epilogue(32)},
         {0x00, 0x08}},
        {"without a load the prologue itself starts it",
         {kJrRa, kNop, lui_a0, addiu_a0, prologue(32), save_ra(28), kJrRa, epilogue(32)},
         {0x00, 0x10}},
        {"call targets", {j_type(3, kBase + 0x10), kNop, kJrRa, kNop, kFiller, kFiller}, {0x00, 0x10}},
        {"a call target behind setup code is moved to the setup",
         {j_type(3, kBase + 0x18), kNop, kJrRa, kNop, lui_a0, lw_a0, prologue(8), kFiller},
         {0x00, 0x10}},
        {"a strong prologue saves $ra before any transfer",
         {kJrRa, kNop, kFiller, kFiller, prologue(24), kFiller, save_ra(16), kFiller},
         {0x00, 0x10}},
        {"a transfer before the save makes it weak",
         {kJrRa, kNop, kFiller, kFiller, prologue(24), i_type(4, kT0, kT1, 8), kNop, save_ra(16)},
         {0x00}},
        {"a prologue the return scan found is not added again",
         {kJrRa, kNop, prologue(24), save_ra(16), load_ra(16), kJrRa, epilogue(24), kFiller},
         {0x00, 0x08}},
        {"a packed BIOS thunk",
         {kJrRa, kNop, i_type(9, 0, kT2, 0xB0), r_type(kT2, 0, 0, 0, 8), i_type(13, 0, kT1, 0x32), kFiller},
         {0x00, 0x08}},
        {"a thunk through $ra inside the function of its return is skipped",
         {kFiller, kFiller, thunk_ra[0], thunk_ra[1], thunk_ra[2], kFiller},
         {0x00}},
        {"execution continues after a call to a routine storing $ra through $a0",
         {j_type(3, kBase + 0x10), kNop, kFiller, kFiller, i_type(43, kA0, kRa, 0), kJrRa, kNop, kFiller},
         {0x00, 0x08, 0x10}},
        {"a pointer to a prologue",
         {kJrRa, kNop, prologue(8), epilogue(8), j_type(2, kBase), kNop, kBase + 8},
         {0x00, 0x08}},
        {"a pointer to setup code in front of a prologue; not to the middle of it",
         {kJrRa, kNop, lui_a0, lw_a0, prologue(8), epilogue(8), j_type(2, kBase), kNop, kBase + 8,
          kBase + 12},
         {0x00, 0x08}},
        {"a pointer to a word without a prologue nearby",
         {kJrRa, kNop, kFiller, kFiller, j_type(2, kBase), kNop, kBase + 8},
         {0x00}},
    };
    for (const StartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t offset : c.expected_starts) expected.push_back(kBase + offset);
        EXPECT_EQ(starts_of(run(make_exe(c.words))), expected);
    }
}

// One image with something for each of the phases, laid out so that the features can be told
// apart. The prologue at 0x40 saves $ra and is pointed at by nothing; the one at 0x50 saves
// nothing, so the pointer at 0x60 is what makes it an entry.
TEST(FunctionAnalysis, PhaseCounters) {
    const std::vector<std::uint32_t> words = {
        j_type(3, kBase + 0x20),
        kNop,  // 0x00 call -> 0x20
        j_type(3, kBase + 0x30),
        kNop,  // 0x08 call -> 0x30 (stores $ra via $a0)
        kJrRa,
        kNop,  // 0x10
        i_type(9, 0, kT2, 0xC0),
        r_type(kT2, 0, 0, 0, 8),  // 0x18 thunk
        i_type(9, 0, kT1, 0x0A),
        kJrRa,
        kNop,
        kFiller,  // 0x20
        i_type(43, kA0, kRa, 0),
        kJrRa,
        kNop,
        kFiller,  // 0x30
        prologue(16),
        save_ra(8),
        kFiller,
        kFiller,  // 0x40 strong prologue
        prologue(16),
        epilogue(16),
        j_type(2, kBase),
        kNop,
        kBase + 0x50,  // 0x50 pointed at from 0x60
    };
    std::string printed;
    const FunctionAnalysisResult r = run(make_exe(words), {}, &printed);
    EXPECT_EQ(r.total_instructions, words.size());
    // The returns at 0x10, 0x24 and 0x34. The jr $t2 of the thunk at 0x1C is not one of them.
    EXPECT_EQ(r.jr_ra_count, 3u);
    EXPECT_EQ(r.prologue_count, 2u);
    EXPECT_EQ(r.call_discovered, 2u);
    EXPECT_EQ(r.strong_prologue_entries, 1u);
    EXPECT_EQ(r.bios_thunk_entries, 1u);
    // The call at 0x08 goes to the routine that stores $ra through $a0, so its return address 0x10
    // is an entry. The call at 0x00 goes to a routine without that store and gives none.
    EXPECT_EQ(r.savestate_entries, 1u);
    EXPECT_EQ(r.pointer_table_entries, 1u);
}

TEST(FunctionAnalysis, ReturnWithoutBoundaryWithin16KiB) {
    // 0x5000 bytes of filler in front of the return: more than the backward search covers, and
    // without a boundary to stop at.
    std::vector<std::uint32_t> words(0x5000 / 4, kFiller);
    words.push_back(kJrRa);
    words.push_back(kNop);
    const PS1Executable exe = make_exe(words);
    const FunctionAnalyzer analyzer(exe);
    const std::uint32_t ret = kBase + 0x5000;
    // The search gives up 0x4000 bytes before the return and answers with that address, here kBase
    // + 0x1000, rather than going on to the start of the text.
    EXPECT_EQ(analyzer.find_function_start(ret), ret - 0x4000);

    // With less than 16 KiB in front, the first word of the text is the answer.
    const PS1Executable near = make_exe(std::vector<std::uint32_t>{kFiller, kFiller, kFiller, kJrRa, kNop});
    EXPECT_EQ(FunctionAnalyzer(near).find_function_start(kBase + 12), kBase);
}

// ---- predicates ----

TEST(FunctionAnalysisPredicates, WordPredicates) {
    std::int32_t frame = 0;
    EXPECT_TRUE(FunctionAnalyzer::is_prologue(prologue(24), frame));
    EXPECT_EQ(frame, 24);
    // The most negative immediate: its magnitude 32768 does not fit a signed 16-bit value, so the
    // negation has to be done in a wider type.
    EXPECT_TRUE(FunctionAnalyzer::is_prologue(i_type(9, kSp, kSp, -32768), frame));
    EXPECT_EQ(frame, 32768);
    EXPECT_FALSE(FunctionAnalyzer::is_prologue(epilogue(24), frame));
    // Both registers must be $sp; computing the address of a stack object in another register
    // opens no frame.
    EXPECT_FALSE(FunctionAnalyzer::is_prologue(i_type(9, kSp, kT0, -24), frame));
    EXPECT_TRUE(FunctionAnalyzer::is_epilogue(epilogue(40), frame));
    EXPECT_EQ(frame, 40);
    // An adjustment by zero releases nothing and must not count as an epilogue.
    EXPECT_FALSE(FunctionAnalyzer::is_epilogue(i_type(9, kSp, kSp, 0), frame));
    EXPECT_TRUE(FunctionAnalyzer::is_jr_ra(kJrRa));
    // Sets the lowest bit of the destination field. The register and function number still say jr
    // $ra, but the match is on the whole word.
    EXPECT_FALSE(FunctionAnalyzer::is_jr_ra(kJrRa | (1u << 11)));

    struct Case {
        const char* name;
        std::uint32_t word;
        // The two answers are independent. A word can have the shape of a transfer and be invalid,
        // as REGIMM with rt 2, or be valid without counting as a transfer, as bc0f.
        bool branch_or_jump;
        bool valid;
    };
    // Coprocessors 0 and 2 are accepted and 1 is not, as the lwc1 and bc1t rows show against lwc0,
    // swc2 and bc2f. The function number of a SPECIAL word is checked as well: 39 is defined, 1
    // and 40 are not. beql is neither valid nor a transfer for these predicates.
    const Case cases[] = {
        {"beq", i_type(4, kT0, kT1, 4), true, true},
        {"bgtz", i_type(7, kT0, 0, 4), true, true},
        {"bltzal", i_type(1, kT0, 16, 4), true, true},
        {"REGIMM rt 2", i_type(1, kT0, 2, 4), true, false},
        {"j", j_type(2, kBase), true, true},
        {"jal", j_type(3, kBase), true, true},
        {"jr", r_type(kT0, 0, 0, 0, 8), true, true},
        {"jalr", r_type(kT0, 0, kRa, 0, 9), true, true},
        {"bc1t", i_type(17, 8, 1, 4), true, false},
        {"bc2f", i_type(18, 8, 0, 4), true, true},
        {"bc0f", i_type(16, 8, 0, 4), false, true},
        {"beql", i_type(20, kT0, kT1, 4), false, false},
        {"nop", kNop, false, true},
        {"SPECIAL funct 1", r_type(kT0, kT1, kT2, 0, 1), false, false},
        {"SPECIAL funct 39 (nor)", r_type(kT0, kT1, kT2, 0, 39), false, true},
        {"SPECIAL funct 40", r_type(kT0, kT1, kT2, 0, 40), false, false},
        {"sltu", r_type(kT0, kT1, kT2, 0, 43), false, true},
        {"lwc0", i_type(48, kSp, kT0, 0), false, true},
        {"swc0", i_type(56, kSp, kT0, 0), false, true},
        {"lwc1", i_type(49, kSp, kT0, 0), false, false},
        {"swc2", i_type(58, kSp, kT0, 0), false, true},
        {"opcode 39", i_type(39, kSp, kT0, 0), false, false},
        {"0xFFFFFFFF", 0xFFFFFFFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FunctionAnalyzer::is_branch_or_jump(c.word), c.branch_or_jump);
        EXPECT_EQ(FunctionAnalyzer::is_valid_mips_word(c.word), c.valid);
    }
}

TEST(FunctionAnalysisPredicates, BiosDispatchThunk) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        bool thunk;
    };
    // A thunk is three words: a constant 0xA0, 0xB0 or 0xC0 built from $zero, a jr through that
    // same register, and a constant into $t1 in the delay slot. The failing rows each break one of
    // these conditions. The last row ends the image after the third word, so the check must not
    // need a fourth.
    const Case cases[] = {
        {"addiu / jr / addiu",
         {i_type(9, 0, kT2, 0xA0), r_type(kT2, 0, 0, 0, 8), i_type(9, 0, kT1, 0x3C), kNop},
         true},
        {"ori forms", {i_type(13, 0, kT0, 0xC0), r_type(kT0, 0, 0, 0, 8), i_type(13, 0, kT1, 1), kNop}, true},
        {"vector 0xD0",
         {i_type(9, 0, kT2, 0xD0), r_type(kT2, 0, 0, 0, 8), i_type(9, 0, kT1, 0x3C), kNop},
         false},
        {"jr through another register",
         {i_type(9, 0, kT2, 0xB0), r_type(kT0, 0, 0, 0, 8), i_type(9, 0, kT1, 1), kNop},
         false},
        {"number not in $t1",
         {i_type(9, 0, kT2, 0xB0), r_type(kT2, 0, 0, 0, 8), i_type(9, 0, kT0, 1), kNop},
         false},
        {"base register not $zero",
         {i_type(9, kT0, kT2, 0xB0), r_type(kT2, 0, 0, 0, 8), i_type(9, 0, kT1, 1), kNop},
         false},
        {"third word is the last of the text",
         {i_type(9, 0, kT2, 0xA0), r_type(kT2, 0, 0, 0, 8), i_type(9, 0, kT1, 1)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PS1Executable exe = make_exe(c.words);
        // Receives the address of the jr, the second word. It is compared for real thunks alone;
        // the test asks nothing of it otherwise.
        std::uint32_t jr = 0;
        EXPECT_EQ(FunctionAnalyzer(exe).is_bios_dispatch_thunk(kBase, jr), c.thunk);
        if (c.thunk) {
            EXPECT_EQ(jr, kBase + 4);
        }
    }
}

TEST(FunctionAnalysisPredicates, LikelyDataSection) {
    // Puts the undefined words at the front and the far calls at the back, so the two do not
    // overlap as long as their sum is at most the number of words. The remainder is valid filler.
    const auto image = [](std::size_t words, std::size_t invalid, std::size_t far_calls) {
        std::vector<std::uint32_t> w(words, kFiller);
        for (std::size_t i = 0; i < invalid; ++i) w[i] = kInvalid;
        // The target field 0x80000 times 4 is 0x200000, which in the segment of the image gives
        // 0x80200000, far behind its last word.
        for (std::size_t i = 0; i < far_calls; ++i) w[words - 1 - i] = 0x0C080000;  // jal 0x80200000
        return make_exe(w);
    };
    struct Case {
        const char* name;
        // Need not be a multiple of 4; the image is rounded up to whole words, so 99 bytes still
        // give 25.
        std::size_t bytes;  // of the range tested
        std::size_t invalid;
        std::size_t far_calls;
        bool data;
    };
    // The share is taken over the words of the range: 1000 bytes are 250 words, so 18 undefined
    // ones are 7.2 % and pass as code, while 20 are 8 % and mark data. Far calls must exceed their
    // share: 15 of 25 words are exactly 60 % and are not enough. Under 100 bytes the answer is no,
    // even with all 25 words undefined.
    const Case cases[] = {
        {"99 bytes of undefined words", 99, 25, 0, false},
        {"1000 bytes, 18 undefined (7 %)", 1000, 18, 0, false},
        {"1000 bytes, 20 undefined (8 %)", 1000, 20, 0, true},
        {"400 bytes, 51 % undefined", 400, 51, 0, true},
        {"100 bytes, 61 % far calls", 100, 0, 16, true},
        {"100 bytes, 60 % far calls", 100, 0, 15, false},
        {"1000 bytes, 31 % far calls", 1000, 0, 78, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PS1Executable exe = image((c.bytes + 3) / 4, c.invalid, c.far_calls);
        EXPECT_EQ(
            FunctionAnalyzer(exe).is_likely_data_section(kBase, kBase + static_cast<std::uint32_t>(c.bytes)),
            c.data);
    }
    // All words are undefined, so it can only be the reversed range that makes the answer false.
    // An unsigned difference of these bounds would wrap to a huge size.
    const PS1Executable exe = image(100, 100, 0);
    EXPECT_FALSE(FunctionAnalyzer(exe).is_likely_data_section(kBase + 200, kBase)) << "end before start";
}

TEST(FunctionAnalysisInternal, PreprologueSetupStart) {
    const std::uint32_t lui_a0 = i_type(15, 0, kA0, 0x8001);
    const std::uint32_t lui_t0 = i_type(15, 0, kT0, 0x8001);
    const std::uint32_t lw_a0 = i_type(35, kA0, kA0, 0x10);
    const std::uint32_t li_t1 = i_type(9, 0, kT1, 7);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> before;   // the words in front of the prologue
        // No value means that no setup is found and the prologue itself remains the start.
        std::optional<std::uint32_t> start;  // index into `before`
    };
    // A lui counts once a later load uses the register it set, and the lowest such lui wins. With
    // seven words in front, a lui at index 0 is seven words back and out of range, while one at
    // index 1 is six back and found. A lui behind a branch sits in its delay slot and belongs to
    // the code before, so it cannot start the function.
    const Case cases[] = {
        {"lui + load", {kFiller, lui_a0, lw_a0}, 1},
        {"lui + li + load, lowest wins", {kFiller, lui_t0, lui_a0, li_t1, lw_a0}, 1},
        {"lui without a load", {kFiller, lui_a0, li_t1}, std::nullopt},
        {"load through a register no lui set", {kFiller, li_t1, i_type(35, kT1, kA0, 0)}, std::nullopt},
        {"lui of $sp is no setup",
         {kFiller, i_type(15, 0, kSp, 0x8001), i_type(35, kSp, kA0, 0)},
         std::nullopt},
        {"load into $ra is no setup", {kFiller, lui_a0, i_type(35, kA0, kRa, 0)}, std::nullopt},
        {"a nop breaks the run", {kFiller, lui_a0, kNop, lw_a0}, std::nullopt},
        {"a lui in a delay slot cannot start it", {i_type(4, kT0, kT1, 4), lui_a0, lw_a0}, std::nullopt},
        {"at most six words back", {lui_a0, lw_a0, li_t1, li_t1, li_t1, li_t1, li_t1}, std::nullopt},
        {"six words back", {kFiller, lui_a0, lw_a0, li_t1, li_t1, li_t1, li_t1}, 1},
        {"setup from the first word of the text", {lui_a0, lw_a0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> words = c.before;
        words.push_back(prologue(16));
        const PS1Executable exe = make_exe(words);
        const std::uint32_t p = kBase + 4 * static_cast<std::uint32_t>(c.before.size());
        // A value that no address here can take: if it is still there after a failed search, the
        // output was left untouched.
        std::uint32_t out = 0xDEADBEEF;
        const bool found = Quillfer::find_preprologue_setup_start(exe, p, kBase, out);
        EXPECT_EQ(found, c.start.has_value());
        EXPECT_EQ(out, c.start ? kBase + 4 * *c.start : 0xDEADBEEF);
    }
}

// ---- bounds walk and the end decision ----

// b over 20 words to jr $ra; nop: four visited words for a span of 24, too sparse to be closed.
std::vector<std::uint32_t> long_branch(std::size_t trailing) {
    // Branch offsets count words from the delay slot: 4 + 21 * 4 = 88, the address of the jr $ra
    // behind two words and 20 fillers. Comparing $zero with itself makes the branch unconditional,
    // so the fillers are never walked.
    std::vector<std::uint32_t> words = {i_type(4, 0, 0, 21), kNop};
    words.insert(words.end(), 20, kFiller);
    words.insert(words.end(), {kJrRa, kNop});
    // Words behind the last delay slot at +92, for tests that must tell the end of the function
    // from the end of the image.
    words.insert(words.end(), trailing, kFiller);
    return words;
}

TEST(FunctionAnalysisInternal, WalkBounds) {
    using Quillfer::walk_bounds;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        std::uint32_t start_offset;
        bool closed;
        // Just past the furthest word walked, so a body of five words gives 20. If nothing is
        // walked it stays at the start.
        std::uint32_t reach_offset;
        // What the walk met on its way: an undefined word, a register jump whose target was
        // proved, and one whose target was not.
        bool invalid, resolved, unresolved;
    };
    // The unresolvable jr at +8 stops the walk after its slot, so the reach is 16 and the return
    // at +16 is not seen. A proved jr out of the bounds is an exit and leaves the walk closed. In
    // the delay slot case the bne has offset 0 and so targets its own slot at +4; the undefined
    // word there is walked as a slot and not reported as invalid.
    const Case cases[] = {
        {"a framed body",
         {prologue(24), save_ra(16), load_ra(16), kJrRa, epilogue(24), kFiller},
         0,
         true,
         20,
         false,
         false,
         false},
        {"an undefined second word", {prologue(24), kInvalid, kJrRa, kNop}, 0, false, 8, true, false, false},
        {"a tail jump out of the bounds",
         {kFiller, j_type(2, 0x80040000), kNop, kFiller},
         0,
         true,
         12,
         false,
         false,
         false},
        {"a branch over a long unreached block", long_branch(0), 0, false, 96, false, false, false},
        {"an unresolvable jr",
         {prologue(24), i_type(35, kA0, kT0, 0), r_type(kT0, 0, 0, 0, 8), kNop, kJrRa, kNop},
         0,
         false,
         16,
         false,
         false,
         true},
        {"a jr through a constant in the function",
         {i_type(15, 0, kT0, 0x8001), i_type(9, kT0, kT0, 0x10), r_type(kT0, 0, 0, 0, 8), kNop, kJrRa, kNop},
         0,
         true,
         24,
         false,
         true,
         false},
        {"a jr through a constant outside: an exit",
         {i_type(15, 0, kT0, 0x8004), r_type(kT0, 0, 0, 0, 8), kNop, kFiller},
         0,
         true,
         12,
         false,
         true,
         false},
        {"a delay slot that is also a branch target is not classified",
         {i_type(5, kT0, kT1, 0), kInvalid, kJrRa, kNop},
         0,
         true,
         16,
         false,
         false,
         false},
        {"an unaligned start visits nothing", {kFiller, kJrRa, kNop}, 2, false, 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PS1Executable exe = make_exe(c.words);
        // The upper bound is the end of the image, so what stops a walk early is the code itself.
        const auto r =
            walk_bounds(exe, kBase + c.start_offset, kBase + 4 * static_cast<std::uint32_t>(c.words.size()));
        EXPECT_EQ(r.closed, c.closed);
        EXPECT_EQ(r.reach_end, kBase + c.reach_offset);
        EXPECT_EQ(r.saw_invalid, c.invalid);
        EXPECT_EQ(r.saw_resolved, c.resolved);
        EXPECT_EQ(r.saw_unresolved, c.unresolved);
    }
}

TEST(FunctionAnalysisInternal, WalkBoundsFollowsAProvenJumpTable) {
    const PS1Executable exe = load_fixture("jt_layout_lui");
    const ElfSymbol f = read_elf_symbols("jt_layout_lui").at("dispatch_lui");
    // The bounds are those of the symbol. Reaching its very end shows that the cases were walked
    // through the table, since nothing falls through the dispatch jump into them.
    const auto r = Quillfer::walk_bounds(exe, f.value, f.value + f.size);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.saw_resolved);
    EXPECT_FALSE(r.saw_unresolved);
    EXPECT_EQ(r.reach_end, f.value + f.size);
}

// How a walk's result becomes the end and the data mark of a function. A closed walk gives its
// reach as the end; an open one falls back to the last return in the range, and an undefined word
// marks the function as data.
TEST(FunctionAnalysis, EndAndDataMark) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        // Forced entries give the function under test a next start to end at.
        std::vector<std::uint32_t> forced;  // offsets
        std::uint32_t start_offset;
        std::uint32_t end_offset;
        bool data;
    };
    // In the closed case the return at +12 and its slot give 20, although the image goes on to 28.
    // For the open branch the last return is at 88, so the end is 96 and the three trailing
    // fillers are cut off. For the unresolved jr the walk reaches 16, but the return at +16 lies
    // behind it, so the end is 24.
    const Case cases[] = {
        {"closed: just after the return's delay slot",
         {prologue(24), save_ra(16), load_ra(16), kJrRa, epilogue(24), kFiller, kFiller},
         {},
         0,
         20,
         false},
        {"an undefined word: data up to the next start",
         {prologue(24), kInvalid, kJrRa, kNop, kFiller, kFiller},
         {0x10},
         0,
         0x10,
         true},
        {"open: cut after the last return", long_branch(3), {}, 0, 96, false},
        {"unresolved jr: cut after the last return, not at the reach",
         {prologue(24), i_type(35, kA0, kT0, 0), r_type(kT0, 0, 0, 0, 8), kNop, kJrRa, kNop, kFiller,
          kFiller},
         {},
         0,
         24,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> forced;
        for (std::uint32_t offset : c.forced) forced.push_back(kBase + offset);
        const FunctionAnalysisResult r = run(make_exe(c.words), forced);
        const Function* f = function_at(r, kBase + c.start_offset);
        // Must stop the case here: the lines below read through the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->end, kBase + c.end_offset);
        EXPECT_EQ(f->size, c.end_offset - c.start_offset);
        EXPECT_EQ(f->is_likely_data, c.data);
    }
}

}  // namespace
