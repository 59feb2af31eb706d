// Exact control-flow primitives: the class of every transfer form, the successors every walk takes from
// it, register writes, and the constant
// behind a jr/jalr, including a gcc -Os tail call whose second path branches back to the jr.
#include "analyze/exe/exact_control_flow.h"

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analyze/exe/ps1_exe_parser.h"
#include "discovery_helpers.h"

namespace {

using namespace discovery_test;
using Quillfer::exact_classify_cf;
using Quillfer::exact_instruction_writes_gpr;
using Quillfer::exact_resolve_constant_transfer;
using Quillfer::exact_successors;
using Quillfer::ExactCf;
using Quillfer::ExactCfKind;

constexpr std::uint32_t kT0 = 8, kT1 = 9, kT2 = 10, kT9 = 25, kRa = 31, kSp = 29;

TEST(ExactClassifyCf, EveryTransferForm) {
    constexpr std::uint32_t pc = 0x80010000;
    constexpr std::uint32_t back = 0x8000FFF0;  // a backward target: simm -5
    // For opcode 1 the last argument is no register but selects the condition: 0 is bltz, 1 bgez,
    // 16 bltzal and 17 bgezal. For the coprocessor opcodes 16 to 18, an rs of 8 marks a branch on
    // the coprocessor's condition.
    const auto br = [&](std::uint32_t op, std::uint32_t rs, std::uint32_t rt) {
        return branch(op, rs, rt, pc, back);
    };
    // The expected target is 0 for kinds without a fixed destination: returns, indirect transfers,
    // branches never taken and plain instructions.
    struct Case {
        const char* name;
        std::uint32_t pc;
        std::uint32_t word;
        ExactCfKind kind;
        std::uint32_t target;
    };
    using K = ExactCfKind;
    // A branch whose outcome follows from the word alone is not conditional: beq of a register
    // with itself is a jump, and bne of the same pair is never taken. bgezal on $zero is taken for
    // certain and links, so it is a call, while bltzal on $zero never branches. Likely forms that
    // are never taken have their own kind because their delay slot is annulled. In the region row,
    // pc + 4 is 0x90000000, so the target gets 9 as its top digit although the jump itself lies at
    // 0x8FFFFFFC.
    const Case cases[] = {
        {"jr $ra", pc, kJrRa, K::return_ra, 0},
        {"jr $ra with rd bits set", pc, kJrRa | (5u << 11), K::return_ra, 0},
        {"jr $t0", pc, r_type(kT0, 0, 0, 0, 8), K::indirect_jump, 0},
        {"jalr $ra, $t9", pc, r_type(kT9, 0, kRa, 0, 9), K::indirect_call, 0},
        {"jalr $zero, $t9", pc, r_type(kT9, 0, 0, 0, 9), K::indirect_call, 0},
        {"j", pc, j_type(2, 0x80012340), K::jump, 0x80012340},
        {"j takes its region from pc + 4", 0x8FFFFFFC, j_type(2, 0x00000010), K::jump, 0x90000010},
        {"jal", pc, j_type(3, 0x80020000), K::call, 0x80020000},
        {"beq $zero, $zero", pc, br(4, 0, 0), K::jump, back},
        {"beq $t0, $t0", pc, br(4, kT0, kT0), K::jump, back},
        {"beq $t0, $t1", pc, br(4, kT0, kT1), K::conditional, back},
        {"beql $t0, $t0", pc, br(20, kT0, kT0), K::jump, back},
        {"beql $t0, $t1", pc, br(20, kT0, kT1), K::conditional, back},
        {"bne $t0, $t0", pc, br(5, kT0, kT0), K::never_taken, 0},
        {"bne $t0, $zero", pc, br(5, kT0, 0), K::conditional, back},
        {"bnel $t0, $t0", pc, br(21, kT0, kT0), K::never_taken_likely, 0},
        {"blez $zero", pc, br(6, 0, 0), K::jump, back},
        {"blez $t0", pc, br(6, kT0, 0), K::conditional, back},
        {"bgtz $zero", pc, br(7, 0, 0), K::never_taken, 0},
        {"bgtz $t0", pc, br(7, kT0, 0), K::conditional, back},
        {"blezl $zero", pc, br(22, 0, 0), K::jump, back},
        {"bgtzl $zero", pc, br(23, 0, 0), K::never_taken_likely, 0},
        {"bgtzl $t0", pc, br(23, kT0, 0), K::conditional, back},
        {"bltz $zero", pc, br(1, 0, 0), K::never_taken, 0},
        {"bltzal $zero", pc, br(1, 0, 16), K::never_taken, 0},
        {"bgez $zero", pc, br(1, 0, 1), K::jump, back},
        {"bgezl $zero", pc, br(1, 0, 3), K::jump, back},
        {"bltzl $zero", pc, br(1, 0, 2), K::never_taken_likely, 0},
        {"bltzall $zero", pc, br(1, 0, 18), K::never_taken_likely, 0},
        {"bgezal $zero", pc, br(1, 0, 17), K::call, back},
        {"bgezall $zero", pc, br(1, 0, 19), K::call, back},
        {"bgezal $t0", pc, br(1, kT0, 17), K::conditional, back},
        {"bltz $t0", pc, br(1, kT0, 0), K::conditional, back},
        {"REGIMM rt 5 with $zero", pc, br(1, 0, 5), K::conditional, back},
        {"bc1f", pc, br(17, 8, 0), K::conditional, back},
        {"bc2t", pc, br(18, 8, 1), K::conditional, back},
        {"bc0f", pc, br(16, 8, 0), K::none, 0},
        {"addu", pc, r_type(kT0, kT1, kT2, 0, 0x21), K::none, 0},
        {"syscall", pc, 0x0000000C, K::none, 0},
        {"lw", pc, i_type(35, kSp, kRa, 16), K::none, 0},
        {"nop", pc, kNop, K::none, 0},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.name);
        const ExactCf cf = exact_classify_cf(c.pc, c.word);
        EXPECT_EQ(cf.kind, c.kind);
        EXPECT_EQ(cf.target, c.target);
    }
}

// Records every hook exact_successors calls, in order, as "hook address" or "hook from -> to".
struct RecordingWalk {
    // Kept as text in one list, so a single comparison checks which hooks ran, their arguments and
    // their order.
    std::vector<std::string> calls;
    void delay_slot(std::uint32_t x) { calls.push_back(fmt::format("slot {:08X}", x)); }
    void next(std::uint32_t x) { calls.push_back(fmt::format("next {:08X}", x)); }
    void branch(std::uint32_t x) { calls.push_back(fmt::format("branch {:08X}", x)); }
};
// The same with every optional hook.
struct FullRecordingWalk : RecordingWalk {
    // Unlike the branch hook, this one also receives the address of the transfer. Since
    // exact_successors accepts both this type and its base, which lacks these members, the choice
    // of hooks has to be made at compile time from the walk's type.
    void jump(std::uint32_t a, std::uint32_t x) {
        calls.push_back(fmt::format("jump {:08X} -> {:08X}", a, x));
    }
    void call(std::uint32_t a, std::uint32_t x) {
        calls.push_back(fmt::format("call {:08X} -> {:08X}", a, x));
    }
    void exit(std::uint32_t a) { calls.push_back(fmt::format("exit {:08X}", a)); }
    // The register is printed as its number, so jr $t0 gives $8 and jalr through $t9 gives $25.
    void indirect_jump(std::uint32_t a, std::uint32_t reg) {
        calls.push_back(fmt::format("indirect_jump {:08X} ${}", a, reg));
    }
    void indirect_call(std::uint32_t a, std::uint32_t reg) {
        calls.push_back(fmt::format("indirect_call {:08X} ${}", a, reg));
    }
};

// The successors of one word of each kind, in the order every walk takes them, once with every hook and
// once with only the required ones: a jump without its hook is taken like a branch, a call without its
// hook still falls through after its delay slot, and the others without theirs add nothing.
TEST(ExactSuccessors, EveryKindInOrderWithAndWithoutTheOptionalHooks) {
    constexpr std::uint32_t a = 0x80010000;
    constexpr std::uint32_t back = 0x8000FFF0;
    using Calls = std::vector<std::string>;
    // The two lists belong to the same word: full is what FullRecordingWalk must record,
    // required_only what RecordingWalk must record.
    struct Case {
        const char* name;
        std::uint32_t word;
        Calls full;
        Calls required_only;
    };
    // With the word at 80010000, its delay slot is 80010004 and the code after the slot is
    // 80010008. A plain instruction has no slot, so its next is 80010004. The lists fix the order
    // too: the slot comes first, then the fall-through, then the target or the transfer's own
    // hook.
    const Case cases[] = {
        {"addu", r_type(kT0, kT1, kT2, 0, 0x21), {"next 80010004"}, {"next 80010004"}},
        {"beq $t0, $t1",
         branch(4, kT0, kT1, a, back),
         {"slot 80010004", "next 80010008", "branch 8000FFF0"},
         {"slot 80010004", "next 80010008", "branch 8000FFF0"}},
        {"bne $t0, $t0",
         branch(5, kT0, kT0, a, back),
         {"slot 80010004", "next 80010008"},
         {"slot 80010004", "next 80010008"}},
        // the annulled delay slot of a likely branch never taken is no successor
        {"bnel $t0, $t0", branch(21, kT0, kT0, a, back), {"next 80010008"}, {"next 80010008"}},
        {"j",
         j_type(2, 0x80012340),
         {"slot 80010004", "jump 80010000 -> 80012340"},
         {"slot 80010004", "branch 80012340"}},
        {"beq $zero, $zero",
         branch(4, 0, 0, a, back),
         {"slot 80010004", "jump 80010000 -> 8000FFF0"},
         {"slot 80010004", "branch 8000FFF0"}},
        {"jal",
         j_type(3, 0x80020000),
         {"slot 80010004", "next 80010008", "call 80010000 -> 80020000"},
         {"slot 80010004", "next 80010008"}},
        {"bgezal $zero",
         branch(1, 0, 17, a, back),
         {"slot 80010004", "next 80010008", "call 80010000 -> 8000FFF0"},
         {"slot 80010004", "next 80010008"}},
        {"jr $ra", kJrRa, {"slot 80010004", "exit 80010000"}, {"slot 80010004"}},
        {"jr $t0",
         r_type(kT0, 0, 0, 0, 8),
         {"slot 80010004", "indirect_jump 80010000 $8"},
         {"slot 80010004"}},
        {"jalr $ra, $t9",
         r_type(kT9, 0, kRa, 0, 9),
         {"slot 80010004", "next 80010008", "indirect_call 80010000 $25"},
         {"slot 80010004", "next 80010008"}},
    };
    // Collects the kinds the classifier really returns for the rows, so the table's coverage can
    // be checked after the loop.
    std::set<ExactCfKind> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kinds.insert(exact_classify_cf(a, c.word).kind);
        // Each row needs fresh recorders, because the hooks append and would otherwise carry over
        // the calls of earlier rows.
        FullRecordingWalk full;
        exact_successors(a, c.word, full);
        EXPECT_EQ(full.calls, c.full);
        RecordingWalk required_only;
        exact_successors(a, c.word, required_only);
        EXPECT_EQ(required_only.calls, c.required_only);
    }
    // The eleven rows give nine kinds, since j and beq $zero, $zero are both jumps, and jal and
    // bgezal $zero are both calls. A new enumerator needs a row and a higher number here.
    EXPECT_EQ(kinds.size(), 9u);  // every ExactCfKind
}

TEST(ExactInstructionWritesGpr, WritersAndNonWriters) {
    // Each row asks about one register only, so an instruction that writes one register and leaves
    // another takes two rows, as addu does.
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t reg;
        bool writes;
    };
    // The rows for jr, mult, mthi and break put the asked register in the rd field, so code that
    // took rd as written for every word of this format would fail them. In the linking branches rt
    // is a condition selector and the register written is $ra, whether or not the branch is taken.
    // An undefined funct must count as a write to rd. The coprocessor moves are built by adding an
    // opcode to r_type, with rs choosing the direction: 0 and 2 move to a general register, 4
    // moves from one.
    const Case cases[] = {
        {"jal writes $ra", j_type(3, 0x80020000), kRa, true},
        {"jal leaves $fp", j_type(3, 0x80020000), 30, false},
        {"register 0 is never written", r_type(kT0, kT1, 0, 0, 0x21), 0, false},
        {"lwc2 writes its rt", i_type(50, kSp, kT0, 0), kT0, true},
        {"lwc0 writes its rt", i_type(48, kSp, kT0, 0), kT0, true},
        {"addu writes rd", r_type(kT0, kT1, kT2, 0, 0x21), kT2, true},
        {"addu leaves rs", r_type(kT0, kT1, kT2, 0, 0x21), kT0, false},
        {"undefined funct writes rd", r_type(kT0, kT1, kT2, 0, 1), kT2, true},
        {"jalr writes its rd", r_type(kT9, 0, 5, 0, 9), 5, true},
        {"jr writes nothing", r_type(kT0, 0, kT0, 0, 8), kT0, false},
        {"mult writes no general register", r_type(kT0, kT1, kT2, 0, 24), kT2, false},
        {"mthi writes no general register", r_type(kT0, 0, kT2, 0, 17), kT2, false},
        {"break writes nothing", r_type(0, 0, kT2, 0, 13), kT2, false},
        {"bltzal $t0 links", i_type(1, kT0, 16, 4), kRa, true},
        {"bgezal links", i_type(1, 0, 17, 4), kRa, true},
        {"bltz does not link", i_type(1, kT0, 0, 4), kRa, false},
        {"addiu writes rt", i_type(9, kT0, kT1, 4), kT1, true},
        {"lui writes rt", i_type(15, 0, kT1, 4), kT1, true},
        {"lwr writes rt", i_type(38, kT0, kT1, 4), kT1, true},
        {"sw writes nothing", i_type(43, kSp, kT1, 4), kT1, false},
        {"lwc1 writes nothing here", i_type(49, kSp, kT1, 4), kT1, false},
        {"mfc0 writes rt", r_type(0, kT1, 12, 0, 0) | (16u << 26), kT1, true},
        {"cfc2 writes rt", r_type(2, kT1, 12, 0, 0) | (18u << 26), kT1, true},
        {"mtc2 writes no general register", r_type(4, kT1, 12, 0, 0) | (18u << 26), kT1, false},
        {"j writes nothing", j_type(2, 0x80020000), kRa, false},
        {"beq writes nothing", i_type(4, kT0, kT1, 4), kT0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exact_instruction_writes_gpr(c.word, c.reg), c.writes);
    }
}

constexpr std::uint32_t kLuiT0 = 0x3C088001;  // lui $t0, 0x8001
// Not constexpr, because r_type is an ordinary function defined in another source file.
const std::uint32_t kJrT0 = r_type(kT0, 0, 0, 0, 8);

// The jr lands at index nops + 1, which is also its distance in words from the lui: 15 nops put it
// 16 words back, 16 nops put it 17 back.
std::vector<std::uint32_t> with_nops_between(std::size_t nops) {
    std::vector<std::uint32_t> words{kLuiT0};
    words.insert(words.end(), nops, kNop);
    words.push_back(kJrT0);
    words.push_back(kNop);
    return words;
}

TEST(ExactResolveConstantTransfer, ProvenAndUnprovenConstants) {
    // addiu sign-extends its immediate, so after the lui this gives 0x80010000 - 4 = 0x8000FFFC.
    const std::uint32_t addiu_m4 = i_type(9, kT0, kT0, -4);
    // ori zero-extends, so the same low half gives 0x80010000 | 0xFFFC = 0x8001FFFC.
    const std::uint32_t ori_fffc = i_type(13, kT0, kT0, 0xFFFC);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;  // at kBase; the jr is the word at index jr
        std::uint32_t jr;
        bool proven;
        std::uint32_t value;
        // Lowest address the search may use. One row raises it to kBase + 4, which shuts out the
        // lui at kBase and leaves the constant unproven.
        std::uint32_t start = kBase;
    };
    // A constant counts as proven only when each way to the jr runs through the lui and its
    // optional low half. A branch to kBase + 12 in the earlier-branch row enters at the addiu and
    // skips the lui, so the register could hold something else; a branch to kBase + 8 lands on the
    // lui and runs the whole sequence. The same holds for branches placed after the jr. A jal in
    // between fails because the callee may change $t0. The two nop rows fix the reach of the
    // search: 16 words back is found, 17 is not.
    const Case cases[] = {
        {"lui + addiu", {kLuiT0, addiu_m4, kJrT0, kNop}, 2, true, 0x8000FFFC},
        {"lui + ori", {kLuiT0, ori_fffc, kJrT0, kNop}, 2, true, 0x8001FFFC},
        {"lui alone", {kLuiT0, kJrT0, kNop}, 1, true, 0x80010000},
        {"unrelated words between",
         {kLuiT0, r_type(kT1, kT2, kT2, 0, 0x21), addiu_m4, kNop, kJrT0, kNop},
         4,
         true,
         0x8000FFFC},
        {"lui 16 words back", with_nops_between(15), 16, true, 0x80010000},
        {"lui 17 words back", with_nops_between(16), 17, false, 0},
        {"lui in a branch delay slot", {i_type(4, kT1, kT2, 8), kLuiT0, kJrT0, kNop}, 2, false, 0},
        {"a jal between lui and jr", {kLuiT0, j_type(3, 0x80020000), kNop, kJrT0, kNop}, 3, false, 0},
        {"li of the register between", {kLuiT0, i_type(9, 0, kT0, 5), kJrT0, kNop}, 2, false, 0},
        {"a second low half", {kLuiT0, addiu_m4, addiu_m4, kJrT0, kNop}, 3, false, 0},
        {"an earlier branch into the stretch",
         {branch(4, kT1, kT2, kBase, kBase + 12), kNop, kLuiT0, addiu_m4, kJrT0, kNop},
         4,
         false,
         0},
        {"a branch to the lui itself is fine",
         {branch(4, kT1, kT2, kBase, kBase + 8), kNop, kLuiT0, addiu_m4, kJrT0, kNop},
         4,
         true,
         0x8000FFFC},
        {"a later branch back to the jr",
         {kLuiT0, addiu_m4, kJrT0, kNop, branch(4, 0, 0, kBase + 16, kBase + 8), kNop},
         2,
         false,
         0},
        {"a later branch to the lui is fine",
         {kLuiT0, addiu_m4, kJrT0, kNop, branch(4, 0, 0, kBase + 16, kBase), kNop},
         2,
         true,
         0x8000FFFC},
        {"lui below the start", {kLuiT0, addiu_m4, kJrT0, kNop}, 2, false, 0, kBase + 4},
        {"jr $zero", {0x3C008001, r_type(0, 0, 0, 0, 8), kNop}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quillfer::PS1Executable exe = make_exe(c.words);
        const std::uint32_t jr_pc = kBase + 4 * c.jr;
        // Taken from the jr's rs field, so the last row really asks about register 0 and the
        // others about $t0.
        const std::uint32_t reg = (c.words[c.jr] >> 21) & 31;
        // A marker that no row expects as a value, so a write on the failing path shows up in the
        // second check below.
        std::uint32_t out = 0xDEADBEEF;
        // The last argument ends the range in which branches are looked for. Passing the end of
        // the image includes the words after the jr, which the rows with a later branch depend on.
        const bool proven = exact_resolve_constant_transfer(
            exe, c.start, jr_pc, reg, out, kBase + 4 * static_cast<std::uint32_t>(c.words.size()));
        EXPECT_EQ(proven, c.proven);
        EXPECT_EQ(out, c.proven ? c.value : 0xDEADBEEF) << "out is written only on success";
    }
}

// Only the text is read: a window from address 0 to the top of memory is checked in a moment.
TEST(ExactResolveConstantTransfer, WindowWiderThanTheText) {
    // The leading nop puts the lui at kBase + 4 and the jr at kBase + 12, so the start at address
    // 0 lies far below the first word of the text.
    const Quillfer::PS1Executable exe = make_exe({kNop, kLuiT0, i_type(9, kT0, kT0, -4), kJrT0, kNop});
    std::uint32_t out = 0;
    // Stepping through this window word by word would take about a billion steps.
    EXPECT_TRUE(exact_resolve_constant_transfer(exe, 0, kBase + 12, kT0, out, 0xFFFFFFFC));
    EXPECT_EQ(out, 0x8000FFFCu);
}

// gcc -Os for `return (a ? twice : negate)(x);` loads twice's address right before the jr and reaches the
// same jr from below with negate's address: the register is not one constant.
TEST(ExactResolveConstantTransfer, GccTailCallWithBranchBackIsUnproven) {
    const Quillfer::PS1Executable exe = load_fixture("const_transfer_os");
    const auto symbols = read_elf_symbols("const_transfer_os");
    // at() throws when the symbol is missing, which fails the test here instead of searching an
    // empty range.
    const ElfSymbol pick = symbols.at("pick");
    std::optional<std::uint32_t> jr_pc;
    for (const ObjdumpLine& line : read_objdump("const_transfer_os")) {
        // The symbol's range excludes its end, so a jr of the next function is not taken. Without
        // a break, the last jr inside pick is the one used.
        if (line.address >= pick.value && line.address < pick.value + pick.size && line.mnemonic == "jr") {
            jr_pc = line.address;
        }
    }
    // ASSERT stops the test here, as the calls below dereference jr_pc.
    ASSERT_TRUE(jr_pc.has_value());
    std::uint32_t out = 0;
    // The window covers the whole function, so it includes the branch below the jr that arrives
    // with the other address in $t9.
    EXPECT_FALSE(exact_resolve_constant_transfer(exe, pick.value, *jr_pc, kT9, out, pick.value + pick.size));
    // Only the branch after the jr tells: the words up to the jr alone would prove twice's address.
    EXPECT_TRUE(exact_resolve_constant_transfer(exe, pick.value, *jr_pc, kT9, out, *jr_pc));
    // Comparing with the symbol's address shows that the shorter window finds the right constant,
    // so the refusal above comes from the words that only the longer window includes.
    EXPECT_EQ(out, symbols.at("twice").value);
}

}  // namespace
