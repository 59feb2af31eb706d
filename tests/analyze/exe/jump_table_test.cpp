// Bounded jump-table resolver: the hand-written fixtures of both layouts resolve to their table symbol
// and case labels, gcc's own switch does not, and a table of patched dispatch sequences covers each check.
#include "analyze/exe/jump_table.h"

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "analyze/exe/ps1_exe_parser.h"
#include "discovery_helpers.h"

namespace {

using namespace discovery_test;
using Quillfer::ExactJumpTable;
using Quillfer::PS1Executable;
using Quillfer::resolve_exact_bounded_jump_table;

// Register numbers as they go into the rs, rt and rd fields of an instruction word. The dispatch
// built below takes its index in $a0 and uses $t0 to $t4; $t5 and $t6 stay free for branches and
// calls that the patches add.
constexpr std::uint32_t kA0 = 4, kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kT4 = 12, kT5 = 13, kT6 = 14;
// Reads and writes nothing but $s0 and $s1, so any number of these can stand between the table
// base and the guard without touching a register the dispatch depends on.
const std::uint32_t kFiller = r_type(16, 17, 16, 0, 0x21);  // addu $s0, $s0, $s1

// What a refused lookup has to leave in the output. The capacity check is stricter than empty():
// clear() on a filled vector normally keeps its storage and would not pass, so the entries must be
// replaced by a vector that holds no allocation.
void expect_empty(const ExactJumpTable& table) {
    EXPECT_EQ(table.table_base, 0u);
    EXPECT_EQ(table.table_count, 0u);
    EXPECT_TRUE(table.entries.empty());
    EXPECT_EQ(table.entries.capacity(), 0u);
}

// Nonzero contents to hand in before a call, so that a result of zero shows the resolver reset the
// output. With a default-constructed table, expect_empty would pass even if the resolver had not
// written to it.
ExactJumpTable junk_table() {
    ExactJumpTable t;
    t.table_base = 1;
    t.table_count = 2;
    t.entries.assign(3, {4, 5});
    return t;
}

// One function of an assembled fixture, with the symbol names its resolution is compared with.
// Names are used because the addresses come from the fixture's own ELF symbols at run time.
struct FixtureCase {
    const char* fixture;
    const char* function;
    const char* table;
    std::vector<const char*> labels;  // slot targets in slot order
};

TEST(JumpTable, HandWrittenLayoutsResolveToTheTableAndItsCases) {
    const FixtureCase cases[] = {
        {"jt_layout_nop", "dispatch_nop", "nop_table", {"nop_case0", "nop_case1", "nop_case2", "nop_case3"}},
        {"jt_layout_nop",
         "dispatch_nop_direct",
         "direct_table",
         {"direct_case0", "direct_case1", "direct_case2"}},
        {"jt_layout_lui",
         "dispatch_lui",
         "lui_table",
         {"lui_case0", "lui_case1", "lui_case2", "lui_case3_4", "lui_case3_4"}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.function);
        const PS1Executable exe = load_fixture(c.fixture);
        const auto symbols = read_elf_symbols(c.fixture);
        const ElfSymbol function = symbols.at(c.function);
        // Finds the dispatch jump by scanning the disassembly within [value, value + size) of the
        // function. "jr ra" is a return and is passed over; if several other jr lines matched, the
        // last one would be used.
        std::optional<ObjdumpLine> jr;
        for (const ObjdumpLine& line : read_objdump(c.fixture)) {
            const bool inside =
                line.address >= function.value && line.address < function.value + function.size;
            if (inside && line.mnemonic == "jr" && line.operands != "ra") jr = line;
        }
        ASSERT_TRUE(jr.has_value());
        ExactJumpTable table = junk_table();
        // Bits 21 to 25 of a jr word hold its source register: for jr $t4, 0x01800008 >> 21 gives
        // 12. Reading it from the word keeps the test independent of the register the fixture
        // uses.
        ASSERT_TRUE(resolve_exact_bounded_jump_table(exe, function.value, function.value + function.size,
                                                     jr->address, (jr->word >> 21) & 31, table, nullptr, 0,
                                                     0));
        EXPECT_EQ(table.table_base, symbols.at(c.table).value);
        // A slot is one 32-bit address, so the symbol's byte size is four times the count: the
        // five slots of lui_table make 20 bytes.
        EXPECT_EQ(table.table_count * 4, symbols.at(c.table).size);
        // Slots are compared one by one and duplicates are kept: lui_table names lui_case3_4 for
        // slots 3 and 4, and both must appear as separate entries.
        ASSERT_EQ(table.entries.size(), c.labels.size());
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            // With no mapping callback, both halves of an entry equal the label's address. They
            // differ once a callback is passed: first is then the word as stored and second the
            // mapped target, as AddressMappingOfSlotsAndWords checks.
            EXPECT_EQ(table.entries[i].first, symbols.at(c.labels[i]).value) << "slot " << i;
            EXPECT_EQ(table.entries[i].second, symbols.at(c.labels[i]).value) << "slot " << i;
        }
    }
}

// gcc puts the sll in the guard's delay slot and the lui after it: neither proven layout.
TEST(JumpTable, GccSwitchIsNotResolved) {
    const PS1Executable exe = load_fixture("switch");
    const ElfSymbol classify = read_elf_symbols("switch").at("classify");
    // Counts the jumps that were examined. Without the check for exactly one at the end, the test
    // would also pass if the loop found no switch jump at all.
    int jrs = 0;
    for (const ObjdumpLine& line : read_objdump("switch")) {
        if (line.address < classify.value || line.address >= classify.value + classify.size) continue;
        if (line.mnemonic != "jr" || line.operands == "ra") continue;
        ++jrs;
        ExactJumpTable table = junk_table();
        EXPECT_FALSE(resolve_exact_bounded_jump_table(exe, classify.value, classify.value + classify.size,
                                                      line.address, (line.word >> 21) & 31, table, nullptr, 0,
                                                      0));
        // The table went in filled with junk, so this also shows that a refusal clears what the
        // caller passed.
        expect_empty(table);
    }
    EXPECT_EQ(jrs, 1);
}

// A dispatch sequence built word by word at kBase, with labels for patching:
//   prefix; [nop form: lui t1; between; addiu t1; fillers]; sltiu t0, a0, COUNT; beq t0, $zero, default;
//   nop | lui t1 + addiu t1; sll t2, a0, 2; addu t3, t2, t1; lw t4, D(t3); [nop]; jr t4; nop;
//   case0..case3 (jr $ra; li); default (jr $ra; li); the table (the function ends there).
struct DispatchOptions {
    // Selects the layout where the table base is built after the guard, with the lui in the beq's
    // delay slot. base_addiu, between and fillers have no effect then, as make_dispatch reads them
    // for the nop form alone.
    bool lui_form = false;
    bool base_addiu = true;  // nop form: lui + addiu, else lui alone with the low half as the lw's offset
    // Words put ahead of the whole sequence, at kBase. They give a patch room for a branch that
    // enters the dispatch from before the base is set.
    std::vector<std::uint32_t> prefix;
    std::vector<std::uint32_t> between;
    std::vector<std::uint32_t> fillers;
    // Bound in the sltiu and number of table slots. There are four case blocks whatever the count,
    // so with a larger count the slots wrap around: slot 5 points to case1.
    std::uint32_t count = 4;
    bool nop_before_jr = true;
};

struct Dispatch {
    std::vector<std::uint32_t> words;
    // Maps a label to an index into words, not to an address; addr() converts it. "table" marks
    // the index just past the code, which is also the function's exclusive end.
    std::map<std::string, std::size_t> at;
    std::uint32_t addr(const std::string& label) const {
        // Uses at(), which throws on a label the chosen layout lacks, such as "slot_nop" in the
        // lui form; operator[] would insert index 0 and silently yield kBase.
        return kBase + 4 * static_cast<std::uint32_t>(at.at(label));
    }
    // The reference points into words, so it must not be held across anything that makes the
    // vector grow.
    std::uint32_t& word(const std::string& label) { return words[at.at(label)]; }
};

// Works in two passes, because the base, the lw offset and the guard's branch need addresses known
// only once all words are placed. The first pass emits zeros for them and records labels, the
// second fills them in. In the default form the jr is word 9, case0 word 11, default word 19 and
// the table word 21, at kBase + 84.
Dispatch make_dispatch(const DispatchOptions& o) {
    Dispatch d;
    auto put = [&](const std::string& label, std::uint32_t w) {
        // The index is taken before the push, so it is that of the word about to be added.
        if (!label.empty()) d.at[label] = d.words.size();
        d.words.push_back(w);
    };
    auto put_all = [&](const std::vector<std::uint32_t>& ws) {
        for (std::uint32_t w : ws) put("", w);
    };
    put_all(o.prefix);
    if (!o.lui_form) {
        put("base_lui", 0);
        put_all(o.between);
        if (o.base_addiu) put("base_addiu", 0);
        put_all(o.fillers);
    }
    put("sltiu", i_type(11, kA0, kT0, static_cast<std::int32_t>(o.count)));
    put("beq", 0);
    if (o.lui_form) {
        put("lui", 0);
        put("addiu", 0);
    } else {
        put("slot_nop", kNop);
    }
    put("sll", r_type(0, kA0, kT2, 2, 0));
    put("addu", r_type(kT2, kT1, kT3, 0, 0x21));
    put("lw", 0);
    if (o.nop_before_jr) put("", kNop);
    put("jr", r_type(kT4, 0, 0, 0, 8));
    put("", kNop);
    for (int i = 0; i < 4; ++i) {
        put("case" + std::to_string(i), kJrRa);
        put("", i_type(9, 0, 2, i));
    }
    put("default", kJrRa);
    put("", i_type(9, 0, 2, -1));
    d.at["table"] = d.words.size();
    for (std::uint32_t i = 0; i < o.count; ++i) d.words.push_back(d.addr("case" + std::to_string(i % 4)));

    const std::uint32_t table = d.addr("table");
    // Both addiu and lw sign-extend their 16-bit immediate, so a low half of 0x8000 or more counts
    // as negative and the high half must be one larger. For 0x80018004, lo is -0x7FFC and hi is
    // 0x8002, and 0x80020000 - 0x7FFC gives the address back.
    const std::int32_t lo = static_cast<std::int16_t>(table & 0xFFFF);
    const std::int32_t hi = static_cast<std::int32_t>((table - static_cast<std::uint32_t>(lo)) >> 16);
    // In this variant no addiu follows the lui, so the lw carries the low half as its offset. In
    // the others the register already holds the full base and the offset is 0.
    const bool split = !o.lui_form && !o.base_addiu;
    d.word(o.lui_form ? "lui" : "base_lui") = i_type(15, 0, kT1, hi);
    if (!split) d.word(o.lui_form ? "addiu" : "base_addiu") = i_type(9, kT1, kT1, lo);
    d.word("lw") = i_type(35, kT3, kT4, split ? lo : 0);
    // sltiu leaves 0 in $t0 when the index is not below the count, so the beq is taken for
    // out-of-range indexes and falls through to the table load for valid ones.
    d.word("beq") = branch(4, kT0, 0, d.addr("beq"), d.addr("default"));
    return d;
}

struct PatchCase {
    const char* name;
    DispatchOptions options;
    // Runs on the finished words, after the addresses are filled in. It may overwrite words but
    // must not insert or remove any, since the labels and the encoded branches would no longer
    // match.
    std::function<void(Dispatch&)> patch;
    bool resolves;
};

// Starts from fresh defaults on each call, so a table row states just the options in which it
// differs from the plain nop form.
DispatchOptions with(const std::function<void(DispatchOptions&)>& set) {
    DispatchOptions o;
    set(o);
    return o;
}

// Used to probe distance limits. After the base addiu, 27 fillers put the addu 32 words behind it
// and resolve, while 28 make it 33 and do not. Between lui and addiu, 31 fillers likewise give a
// distance of 32 and resolve, and 32 fillers give 33 and do not.
std::vector<std::uint32_t> fillers(std::size_t n) {
    return std::vector<std::uint32_t>(n, kFiller);
}

TEST(JumpTable, PatchedDispatchSequences) {
    const DispatchOptions nop_form;
    const DispatchOptions lui_form = with([](DispatchOptions& o) { o.lui_form = true; });
    const auto retarget_beq = [](const std::string& label) {
        // Captures the label by value: the returned lambda is stored in the case table and runs
        // long after the string passed in is gone.
        return [label](Dispatch& d) { d.word("beq") = branch(4, kT0, 0, d.addr("beq"), d.addr(label)); };
    };
    const auto case0_branches_to = [](const std::string& label) {
        // beq $zero, $zero is always taken, so case0 no longer returns but jumps to the label. Its
        // second word, the li, stays in place as the delay slot.
        return [label](Dispatch& d) { d.word("case0") = branch(4, 0, 0, d.addr("case0"), d.addr(label)); };
    };
    const auto none = [](Dispatch&) {};
    const PatchCase cases[] = {
        {"nop form, lui + addiu base", nop_form, none, true},
        {"nop form, lui base with the low half in the lw",
         with([](DispatchOptions& o) { o.base_addiu = false; }), none, true},
        {"nop form, lw directly before jr", with([](DispatchOptions& o) { o.nop_before_jr = false; }), none,
         true},
        {"lui form", lui_form, none, true},
        {"lui form needs the nop before jr", with([](DispatchOptions& o) {
             o.lui_form = true;
             o.nop_before_jr = false;
         }),
         none, false},
        {"COUNT 1", with([](DispatchOptions& o) { o.count = 1; }), none, true},
        {"COUNT 511", with([](DispatchOptions& o) { o.count = 511; }), none, true},
        {"COUNT 0", with([](DispatchOptions& o) { o.count = 0; }), none, false},
        {"COUNT 512", with([](DispatchOptions& o) { o.count = 512; }), none, false},
        {"jr with rd bits", nop_form, [](Dispatch& d) { d.word("jr") |= 1u << 11; }, false},
        {"jr with shamt bits", nop_form, [](Dispatch& d) { d.word("jr") |= 1u << 6; }, false},
        {"beq $zero, t (reversed)", nop_form,
         [](Dispatch& d) { d.word("beq") = branch(4, 0, kT0, d.addr("beq"), d.addr("default")); }, true},
        {"beq with two nonzero registers", nop_form,
         [](Dispatch& d) { d.word("beq") = branch(4, kT0, kT5, d.addr("beq"), d.addr("default")); }, false},
        {"bne as the guard", nop_form,
         [](Dispatch& d) { d.word("beq") = branch(5, kT0, 0, d.addr("beq"), d.addr("default")); }, false},
        {"slti instead of sltiu", nop_form, [](Dispatch& d) { d.word("sltiu") = i_type(10, kA0, kT0, 4); },
         false},
        {"lui form, default at the jr's delay slot", lui_form,
         [](Dispatch& d) { d.word("beq") = branch(4, kT0, 0, d.addr("beq"), d.addr("jr") + 4); }, false},
        {"lui form, default at the sll", lui_form, retarget_beq("sll"), false},
        {"lui form, default at the sltiu", lui_form, retarget_beq("sltiu"), true},
        {"nop form, default at the sll", nop_form, retarget_beq("sll"), false},
        {"nop form, default at the guard's own delay slot", nop_form, retarget_beq("slot_nop"), false},
        {"nop form, guard looping on itself", nop_form, retarget_beq("beq"), true},
        {"misaligned slot", nop_form, [](Dispatch& d) { d.words[d.at["table"] + 1] += 2; }, false},
        {"slot outside the function", nop_form,
         [](Dispatch& d) { d.words[d.at["table"] + 1] = d.addr("table"); }, false},
        {"slot on an undefined word", nop_form,
         [](Dispatch& d) {
             // Slot 3 points to case3 already, and the next line sends slot 1 there too, so both
             // slots lead to a word that is no valid instruction.
             d.word("case3") = 0xFFFFFFFF;
             d.words[d.at["table"] + 1] = d.addr("case3");
         },
         false},
        {"lui form, slot inside the sequence", lui_form,
         [](Dispatch& d) { d.words[d.at["table"] + 1] = d.addr("sll"); }, false},
        {"jal between base and addu", with([](DispatchOptions& o) {
             // A call and its delay slot. The callee may change $t1, a caller-saved register, so
             // the base set before the call can't be relied on at the addu.
             o.fillers = {j_type(3, 0x80040000), kNop};
         }),
         none, false},
        {"jalr between base and addu", with([](DispatchOptions& o) {
             o.fillers = {r_type(kT6, 0, 31, 0, 9), kNop};
         }),
         none, false},
        {"write to the base between definition and addu",
         with([](DispatchOptions& o) { o.fillers = {i_type(9, kT1, kT1, 4)}; }), none, false},
        {"unrelated words between base and guard", with([](DispatchOptions& o) { o.fillers = fillers(3); }),
         none, true},
        {"write to h between lui and addiu",
         with([](DispatchOptions& o) { o.between = {i_type(9, 0, kT1, 4)}; }), none, false},
        {"branch from before the base into the sequence", with([](DispatchOptions& o) {
             // Two words of room: the patch turns the first into a branch and the second remains
             // its delay slot. Landing on the sltiu skips the base setup, so $t1 could hold
             // anything on that path.
             o.prefix = {kNop, kNop};
         }),
         [](Dispatch& d) { d.words[0] = branch(4, kT5, kT6, kBase, d.addr("sltiu")); }, false},
        {"branch from before the base to the base lui", with([](DispatchOptions& o) {
             // The same branch as in the row above, but landing on the lui: the whole base setup
             // still runs on that path, so the sequence resolves.
             o.prefix = {kNop, kNop};
         }),
         [](Dispatch& d) { d.words[0] = branch(4, kT5, kT6, kBase, d.addr("base_lui")); }, true},
        {"nop form, a case looping back to the guard", nop_form, case0_branches_to("sltiu"), true},
        {"lui form, a case looping back to the sequence", lui_form, case0_branches_to("addiu"), false},
        {"lui form, a case branching to the sltiu", lui_form, case0_branches_to("sltiu"), true},
        {"base 27 fillers before the guard", with([](DispatchOptions& o) { o.fillers = fillers(27); }), none,
         true},
        {"base 28 fillers before the guard", with([](DispatchOptions& o) { o.fillers = fillers(28); }), none,
         false},
        {"addiu 31 words after its lui", with([](DispatchOptions& o) { o.between = fillers(31); }), none,
         true},
        {"addiu 32 words after its lui", with([](DispatchOptions& o) { o.between = fillers(32); }), none,
         false},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dispatch d = make_dispatch(c.options);
        // Patches go in before the executable is made, so the resolver sees the changed words.
        c.patch(d);
        const PS1Executable exe = make_exe(d.words);
        ExactJumpTable table = junk_table();
        // The function's end is the table's address, so the table itself lies outside [lo, hi).
        // That is why the patch that makes a slot point to the table counts as a target outside
        // the function.
        const bool resolved = resolve_exact_bounded_jump_table(exe, kBase, d.addr("table"), d.addr("jr"), kT4,
                                                               table, nullptr, 0, 0);
        // ASSERT leaves the test at the first wrong verdict, so later rows don't run. The scoped
        // trace names the row that failed.
        ASSERT_EQ(resolved, c.resolves);
        if (!resolved) {
            expect_empty(table);
            continue;
        }
        EXPECT_EQ(table.table_base, d.addr("table"));
        EXPECT_EQ(table.table_count, c.options.count);
        ASSERT_EQ(table.entries.size(), c.options.count);
        for (std::uint32_t i = 0; i < c.options.count; ++i) {
            // The expected targets are read from the words after patching rather than from the
            // labels, which also covers counts where the slots wrap around the four cases.
            EXPECT_EQ(table.entries[i].second, d.words[d.at["table"] + i]);
        }
    }
}

// Keeps one valid dispatch and varies the arguments, about one at a time, so each refusal can be
// put down to the argument changed in that row.
TEST(JumpTable, ArgumentsAndCodeRange) {
    const Dispatch d = make_dispatch({});
    const PS1Executable exe = make_exe(d.words);
    const std::uint32_t lo = kBase, hi = d.addr("table"), jr = d.addr("jr");
    struct Case {
        const char* name;
        std::uint32_t lo, hi, jr_pc, reg, code_lo, code_hi;
        bool resolves;
    };
    // One past the last table word, kBase + 100 here. An explicit code range has to reach this
    // far: the one that stops at hi ends where the table begins, and the call is refused.
    const std::uint32_t end = kBase + 4 * static_cast<std::uint32_t>(d.words.size());
    const Case cases[] = {
        {"well formed", lo, hi, jr, kT4, 0, 0, true},
        {"explicit code range", lo, hi, jr, kT4, kBase, end, true},
        {"code range without the table", lo, hi, jr, kT4, kBase, hi, false},
        {"code range misaligned", lo, hi, jr, kT4, kBase + 2, end, false},
        {"register 0", lo, hi, jr, 0, 0, 0, false},
        {"register 31", lo, hi, jr, 31, 0, 0, false},
        {"another register than the jr's", lo, hi, jr, kT3, 0, 0, false},
        {"misaligned lo", lo + 2, hi, jr, kT4, 0, 0, false},
        {"misaligned hi", lo, hi - 2, jr, kT4, 0, 0, false},
        {"misaligned jr_pc", lo, hi, jr + 2, kT4, 0, 0, false},
        {"jr_pc outside [lo, hi)", lo, jr, jr, kT4, 0, 0, false},
        {"lo not below hi", hi, hi, jr, kT4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactJumpTable table = junk_table();
        EXPECT_EQ(resolve_exact_bounded_jump_table(exe, c.lo, c.hi, c.jr_pc, c.reg, table, nullptr, c.code_lo,
                                                   c.code_hi),
                  c.resolves);
        if (!c.resolves) expect_empty(table);
    }
}

// The mapping callback is applied to every slot address before it is read and to every stored word.
TEST(JumpTable, AddressMappingOfSlotsAndWords) {
    Dispatch d = make_dispatch({});
    constexpr std::uint32_t kShift = 0x01000000;
    // Stores each target 0x01000000 too low. The first call has no mapping, finds targets outside
    // the function and fails; the second succeeds because the callback shifts them back.
    for (std::uint32_t i = 0; i < 4; ++i) d.words[d.at["table"] + i] -= kShift;
    const PS1Executable exe = make_exe(d.words);
    std::vector<std::uint32_t> mapped;
    const Quillfer::JumpTableAddressMap map = [&](std::uint32_t a, const PS1Executable&) {
        mapped.push_back(a);
        // Slot addresses lie at or above kBase and pass unchanged, while the lowered table words
        // fall below it and get the shift added. One callback can thus serve both uses.
        return a >= kBase ? a : a + kShift;
    };
    ExactJumpTable table;
    EXPECT_FALSE(resolve_exact_bounded_jump_table(exe, kBase, d.addr("table"), d.addr("jr"), kT4, table,
                                                  nullptr, 0, 0));
    ASSERT_TRUE(
        resolve_exact_bounded_jump_table(exe, kBase, d.addr("table"), d.addr("jr"), kT4, table, map, 0, 0));
    ASSERT_EQ(table.entries.size(), 4u);
    EXPECT_EQ(table.entries[1].first, d.addr("case1") - kShift);
    EXPECT_EQ(table.entries[1].second, d.addr("case1"));
    // Four slot addresses plus four stored words. The failed call before it was given no callback,
    // so it adds nothing to the list.
    EXPECT_EQ(mapped.size(), 8u);
}

// One function of many nop-form switches, each falling into the next (the tables follow the code).
// Every third switch has a case looping back into its own dispatch; some are entered by a case of a
// neighbour, a way in that none of their own cases reaches.
struct ManySwitches {
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> jrs;
    std::uint32_t end = 0;       // the function's end: the first table
    // Expected verdict, in the same order as jrs. True where a neighbour's case jumps in behind
    // the guard; a switch's own loop does not set it.
    std::vector<bool> rejected;  // per switch
    std::size_t resolvable = 0;
    std::size_t resolvable_cases = 0;
};

ManySwitches make_many_switches(std::uint32_t switches) {
    constexpr std::uint32_t kV0 = 2, kV1 = 3;
    ManySwitches m;
    std::vector<std::uint32_t> counts, tables, slots, first_case, ats;
    for (std::uint32_t k = 0; k < switches; ++k) {
        // Cycles through 2, 3, 4 and 5 cases. At least two are needed because enter() rewrites the
        // jump of the first case, and the last case of a switch has none.
        const std::uint32_t count = 2 + k % 4;
        const bool loops = k % 3 == 0;
        const std::uint32_t at = kBase + 4 * static_cast<std::uint32_t>(m.words.size());
        // Address right behind this switch: 9 dispatch words, 3 for each case but the last, 1 for
        // the last, and 2 for the loop if there is one. Switch 0 has two cases and a loop, so 9 +
        // 3 + 1 + 2 = 15 words, or 60 bytes. The beq and the case jumps target it before those
        // words exist.
        const std::uint32_t after = at + 4 * (9 + 3 * (count - 1) + 1 + (loops ? 2 : 0));
        tables.push_back(static_cast<std::uint32_t>(m.words.size()));  // patched below: the lui and lw
        // The two zero words, at offsets 0 and 6, become the lui and the lw once the table
        // addresses are known. The jr is word 7, hence at + 28 below. $v0 serves in turn as scaled
        // index, slot address and loaded target, while $v1 holds the base.
        m.words.insert(m.words.end(), {0, i_type(11, kA0, kT0, static_cast<std::int32_t>(count)),
                                       branch(4, kT0, 0, at + 8, after), kNop, r_type(0, kA0, kV0, 2, 0),
                                       r_type(kV0, kV1, kV0, 0, 0x21), 0, r_type(kV0, 0, 0, 0, 8), kNop});
        m.jrs.push_back(at + 28);
        for (std::uint32_t c = 0; c < count; ++c) {
            slots.push_back(kBase + 4 * static_cast<std::uint32_t>(m.words.size()));
            m.words.push_back(i_type(9, 0, kV0, static_cast<std::int32_t>(c)));
            // The last case gets no jump: it falls into the loop branch if there is one, else
            // straight into the next switch.
            if (c + 1 < count) m.words.insert(m.words.end(), {j_type(2, after), kNop});
        }
        if (loops) {
            const std::uint32_t from = kBase + 4 * static_cast<std::uint32_t>(m.words.size());
            // Targets the sll, behind the guard. Only this switch's own last case falls into it,
            // and the resolver is expected to accept that.
            m.words.insert(m.words.end(), {branch(4, 0, 0, from, at + 16), kNop});
        }
        first_case.push_back(static_cast<std::uint32_t>(slots.size() - count));
        ats.push_back(at);
        counts.push_back(count);
    }
    // A way in from the first case of a neighbour: switch k - 1 jumps past the base of every switch
    // k = 2 (mod 5), switch k + 1 to past the guard of every k = 4 (mod 5).
    const auto enter = [&](std::uint32_t from, std::uint32_t to) {
        // The word after a case's li is its "j after", so the first case of from now jumps to the
        // sll of to, past its base lui, its guard and the delay slot. The nop behind the jump
        // remains its delay slot.
        m.words[(slots[first_case[from]] - kBase) / 4 + 1] = j_type(2, ats[to] + 16);
    };
    for (std::uint32_t k = 0; k < switches; ++k) {
        // The last switch has no following neighbour to enter it. With 60 switches, number 59
        // therefore stays resolvable, which leaves 23 rejected and 37 resolvable.
        const bool entered = (k % 5 == 2 && k > 0) || (k % 5 == 4 && k + 1 < switches);
        if (entered) enter(k % 5 == 2 ? k - 1 : k + 1, k);
        m.rejected.push_back(entered);
        if (!entered) {
            ++m.resolvable;
            m.resolvable_cases += counts[k];
        }
    }
    // The last switch's guard and cases jump to this address. Without these words it would be the
    // first table, outside the function.
    m.words.insert(m.words.end(), {kJrRa, kNop});  // the last default, inside the function
    m.end = kBase + 4 * static_cast<std::uint32_t>(m.words.size());
    std::uint32_t slot_address = m.end;
    for (std::uint32_t k = 0; k < switches; ++k) {
        // Splits the slot address as make_dispatch does, with the low half going into the lw,
        // since these switches have no addiu.
        const std::int32_t lo = static_cast<std::int16_t>(slot_address & 0xFFFF);
        const auto hi = static_cast<std::int32_t>((slot_address - static_cast<std::uint32_t>(lo)) >> 16);
        m.words[tables[k]] = i_type(15, 0, kV1, hi);
        m.words[tables[k] + 6] = i_type(35, kV0, kV0, lo);
        // Tables follow each other in switch order, the same order in which slots was filled, so
        // the single insert below puts each switch's targets at the address its lui and lw form.
        slot_address += 4 * counts[k];
    }
    m.words.insert(m.words.end(), slots.begin(), slots.end());
    return m;
}

// One resolver answers every site of the function as a fresh resolver per site does, and the same again
// when asked a second time: what one site leaves behind changes no other answer.
TEST(JumpTable, ManySwitchesInOneFunction) {
    const ManySwitches m = make_many_switches(60);
    const PS1Executable exe = make_exe(m.words);
    Quillfer::JumpTableResolver resolver(exe, kBase, m.end);
    // The first pass queries sites the shared resolver has not seen, the second repeats them all
    // on the same object, so an answer altered by the queries in between would show up.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::size_t resolved = 0, cases = 0;
        for (std::size_t k = 0; k < m.jrs.size(); ++k) {
            SCOPED_TRACE(k);
            ExactJumpTable shared = junk_table(), fresh = junk_table();
            const bool ok = resolver.resolve(m.jrs[k], 2, shared, 0, 0);
            EXPECT_EQ(ok,
                      resolve_exact_bounded_jump_table(exe, kBase, m.end, m.jrs[k], 2, fresh, nullptr, 0, 0));
            EXPECT_EQ(ok, !m.rejected[k]);
            EXPECT_EQ(shared.table_base, fresh.table_base);
            EXPECT_EQ(shared.entries, fresh.entries);
            if (!ok) expect_empty(shared);
            resolved += ok;
            // A refused site adds nothing here, as its entries must be empty, so the sum can be
            // compared with the cases of the resolvable switches alone.
            cases += shared.entries.size();
        }
        EXPECT_EQ(resolved, m.resolvable);
        EXPECT_EQ(cases, m.resolvable_cases);
    }
    // A narrower code range is another question, not the kept answer.
    ExactJumpTable table;
    // This range ends where the tables begin, so the slots can't be read, although the same site
    // has just resolved twice with the default range.
    EXPECT_FALSE(resolver.resolve(m.jrs[0], 2, table, kBase, m.end));
    // Asks with the default range again, to show that the refusal just given has not replaced the
    // earlier answer.
    EXPECT_TRUE(resolver.resolve(m.jrs[0], 2, table, 0, 0));
}

}  // namespace
