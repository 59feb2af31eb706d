// Exact control-flow primitives on raw words (no decoder record): classification, register writes and
// the lui/addiu constant behind a jr or jalr.
#include "analyze/exe/exact_control_flow.h"

#include <algorithm>
#include <optional>

#include "analyze/exe/branch_index.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

using namespace mips;

namespace {

constexpr std::uint32_t branch_target(std::uint32_t pc, std::uint32_t w) {
    return pc + 4 + (static_cast<std::uint32_t>(simm_of(w)) << 2);
}
constexpr std::uint32_t jump_target(std::uint32_t pc, std::uint32_t w) {
    return ((pc + 4) & 0xF0000000u) | (target26_of(w) << 2);
}

constexpr bool is_branch_likely_opcode(std::uint32_t op) {
    return op >= kBeql && op <= kBgtzl;
}

// Any word that may change the flow of control, the branch-likely opcodes included: a lui right after
// one may be skipped or annulled.
bool is_any_transfer(std::uint32_t w) {
    const std::uint32_t op = opcode_of(w);
    if (op >= kRegimm && op <= kBgtz) return true;
    if (op == kSpecial) return funct_of(w) == kJr || funct_of(w) == kJalr;
    if (op == kCop1 || op == kCop2) return rs_of(w) == kBc;
    return is_branch_likely_opcode(op);
}

// The words that end the backward search for the lui: every transfer except branch-likely.
bool ends_constant_search(std::uint32_t w) {
    const std::uint32_t op = opcode_of(w);
    return is_any_transfer(w) && !is_branch_likely_opcode(op);
}

}  // namespace

ExactCf exact_classify_cf(std::uint32_t pc, std::uint32_t word) {
    const std::uint32_t op = opcode_of(word);
    const std::uint32_t rs = rs_of(word);
    const std::uint32_t rt = rt_of(word);
    const ExactCf jump{ExactCfKind::jump, branch_target(pc, word)};
    const ExactCf never{ExactCfKind::never_taken, 0};
    const ExactCf never_likely{ExactCfKind::never_taken_likely, 0};

    if (op == kSpecial) {
        if (funct_of(word) == kJr) {
            return {rs == kRegRa ? ExactCfKind::return_ra : ExactCfKind::indirect_jump, 0};
        }
        if (funct_of(word) == kJalr) return {ExactCfKind::indirect_call, 0};
        return {};
    }
    if (op == kJ) return {ExactCfKind::jump, jump_target(pc, word)};
    if (op == kJal) return {ExactCfKind::call, jump_target(pc, word)};
    // Branches that compare a register with itself or with $zero have a fixed outcome.
    if ((op == kBeq || op == kBeql) && rs == rt) return jump;
    if (op == kBne && rs == rt) return never;
    if (op == kBnel && rs == rt) return never_likely;
    if (op == kBlez && rs == kRegZero) return jump;
    if (op == kBgtz && rs == kRegZero) return never;
    if (op == kBlezl && rs == kRegZero) return jump;
    if (op == kBgtzl && rs == kRegZero) return never_likely;
    if (op == kRegimm && rs == kRegZero) {
        if (rt == kBltz || rt == kBltzal) return never;
        if (rt == kBgez || rt == kBgezl) return jump;
        if (rt == kBltzl || rt == kBltzall) return never_likely;
        if (rt == kBgezal || rt == kBgezall) return {ExactCfKind::call, branch_target(pc, word)};
    }
    if ((op >= kRegimm && op <= kBgtz) || is_branch_likely_opcode(op) ||
        ((op == kCop1 || op == kCop2) && rs == kBc)) {
        return {ExactCfKind::conditional, branch_target(pc, word)};
    }
    return {};
}

bool exact_instruction_writes_gpr(std::uint32_t word, std::uint32_t reg) {
    if (reg == kRegZero) return false;
    const std::uint32_t op = opcode_of(word);
    if (op == kSpecial) {
        // Every other function code, undefined ones included, is taken to write rd: for a proof that a
        // register still holds a constant, assuming a write is the safe side.
        constexpr std::uint64_t kNoWrite = (1ull << kJr) | (1ull << kSyscall) | (1ull << kBreak) |
                                           (1ull << kMthi) | (1ull << kMtlo) | (1ull << kMult) |
                                           (1ull << kMultu) | (1ull << kDiv) | (1ull << kDivu);
        return !((kNoWrite >> funct_of(word)) & 1) && rd_of(word) == reg;
    }
    if (op == kJal) return reg == kRegRa;
    if (op == kRegimm) return (rt_of(word) == kBltzal || rt_of(word) == kBgezal) && reg == kRegRa;
    if (op == kCop0 || op == kCop2) return (rs_of(word) == kMfc || rs_of(word) == kCfc) && rt_of(word) == reg;
    // The coprocessor loads are counted as writing rt, again the safe side.
    const bool writes_rt =
        (op >= kAddi && op <= kLui) || (op >= kLb && op <= kLwr) || op == kLwc0 || op == kLwc2;
    return writes_rt && rt_of(word) == reg;
}

std::optional<ExactLocalConstant> exact_local_constant(const PS1Executable& exe, std::uint32_t start,
                                                       std::uint32_t jr_pc, std::uint32_t reg) {
    // jr $zero always goes to 0 whatever a "lui $zero" before it says.
    if (reg == kRegZero) return std::nullopt;

    bool have_low = false;
    bool low_is_ori = false;
    std::uint32_t low = 0;
    std::optional<std::uint32_t> lui_at;
    std::uint32_t high_word = 0;
    for (std::uint32_t back = 1; back <= 16 && !lui_at; ++back) {
        const std::uint32_t a = jr_pc - 4 * back;
        if (a < start || a > jr_pc) return std::nullopt;  // below the window, or wrapped past address 0
        const std::optional<std::uint32_t> w = exe.read_word(a);
        if (!w) return std::nullopt;
        const std::uint32_t op = opcode_of(*w);
        if (!have_low && (op == kAddiu || op == kOri) && rs_of(*w) == reg && rt_of(*w) == reg) {
            have_low = true;
            low_is_ori = op == kOri;
            low = imm16_of(*w);
            continue;
        }
        if (op == kLui && rt_of(*w) == reg) {
            lui_at = a;
            high_word = *w;
            break;
        }
        if (exact_instruction_writes_gpr(*w, reg) || ends_constant_search(*w)) return std::nullopt;
    }
    if (!lui_at) return std::nullopt;

    // A lui in a delay slot may run on a path that never reaches the jump (or be annulled).
    if (*lui_at >= std::uint64_t{start} + 4) {
        const std::optional<std::uint32_t> before = exe.read_word(*lui_at - 4);
        if (before && is_any_transfer(*before)) return std::nullopt;
    }

    const std::uint32_t high = imm16_of(high_word) << 16;
    ExactLocalConstant c{*lui_at, high};
    if (have_low) c.value = low_is_ori ? (high | low) : high + static_cast<std::uint32_t>(simm_of(low));
    return c;
}

bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, std::uint32_t window_end) {
    const std::optional<ExactLocalConstant> c = exact_local_constant(exe, start, jr_pc, reg);
    if (!c) return false;
    // A branch anywhere in the window, earlier or later than the jump, that lands after the lui
    // reaches the jump with some other value in the register.
    const BranchWindow window{start, std::max(window_end, jr_pc), WordGrid::kFromStart,
                              UnreadableWord::kSkip};
    if (BranchIndex(exe, window).any_into(c->lui, jr_pc)) return false;
    out = c->value;
    return true;
}

bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, const BranchIndex& window) {
    const std::optional<ExactLocalConstant> c = exact_local_constant(exe, start, jr_pc, reg);
    if (!c || window.any_into(c->lui, jr_pc)) return false;
    out = c->value;
    return true;
}

}  // namespace Quillfer
