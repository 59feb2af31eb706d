// Exact control-flow primitives on raw words (no decoder record): classification, register writes and
// the lui/addiu constant behind a jr or jalr.
#include "analyze/exe/exact_control_flow.h"

#include <algorithm>
#include <optional>

#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

namespace {

constexpr std::uint32_t branch_target(std::uint32_t pc, std::uint32_t w) {
    return pc + 4 + (static_cast<std::uint32_t>(simm_of(w)) << 2);
}
constexpr std::uint32_t jump_target(std::uint32_t pc, std::uint32_t w) {
    return ((pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
}

// Any word that may change the flow of control, the branch-likely opcodes 20-23 included: a lui right
// after one may be skipped or annulled.
bool is_any_transfer(std::uint32_t w) {
    const std::uint32_t op = opcode_of(w);
    if (op >= 1 && op <= 7) return true;
    if (op == 0) return funct_of(w) == 8 || funct_of(w) == 9;
    if (op == 17 || op == 18) return rs_of(w) == 8;
    return op >= 20 && op <= 23;
}

// The words that end the backward search for the lui: every transfer except branch-likely.
bool ends_constant_search(std::uint32_t w) {
    const std::uint32_t op = opcode_of(w);
    return is_any_transfer(w) && !(op >= 20 && op <= 23);
}

}  // namespace

ExactCf exact_classify_cf(std::uint32_t pc, std::uint32_t word) {
    const std::uint32_t op = opcode_of(word);
    const std::uint32_t rs = rs_of(word);
    const std::uint32_t rt = rt_of(word);
    const ExactCf jump{ExactCfKind::jump, branch_target(pc, word)};
    const ExactCf never{ExactCfKind::never_taken, 0};
    const ExactCf never_likely{ExactCfKind::never_taken_likely, 0};

    if (op == 0) {
        if (funct_of(word) == 8) return {rs == 31 ? ExactCfKind::return_ra : ExactCfKind::indirect_jump, 0};
        if (funct_of(word) == 9) return {ExactCfKind::indirect_call, 0};
        return {};
    }
    if (op == 2) return {ExactCfKind::jump, jump_target(pc, word)};
    if (op == 3) return {ExactCfKind::call, jump_target(pc, word)};
    // Branches that compare a register with itself or with $zero have a fixed outcome.
    if ((op == 4 || op == 20) && rs == rt) return jump;
    if (op == 5 && rs == rt) return never;
    if (op == 21 && rs == rt) return never_likely;
    if (op == 6 && rs == 0) return jump;
    if (op == 7 && rs == 0) return never;
    if (op == 22 && rs == 0) return jump;
    if (op == 23 && rs == 0) return never_likely;
    if (op == 1 && rs == 0) {
        if (rt == 0 || rt == 16) return never;  // bltz, bltzal
        if (rt == 1 || rt == 3) return jump;    // bgez, bgezl
        if (rt == 2 || rt == 18) return never_likely;
        if (rt == 17 || rt == 19) return {ExactCfKind::call, branch_target(pc, word)};
    }
    if ((op >= 4 && op <= 7) || (op >= 20 && op <= 23) || op == 1 || ((op == 17 || op == 18) && rs == 8)) {
        return {ExactCfKind::conditional, branch_target(pc, word)};
    }
    return {};
}

bool has_static_target(ExactCfKind kind) {
    return kind == ExactCfKind::conditional || kind == ExactCfKind::jump || kind == ExactCfKind::call;
}

bool exact_instruction_writes_gpr(std::uint32_t word, std::uint32_t reg) {
    if (reg == 0) return false;
    const std::uint32_t op = opcode_of(word);
    if (op == 0) {
        // jr, syscall, break, mthi, mtlo, mult, multu, div, divu write no general register
        constexpr std::uint64_t kNoWrite =
            (1ull << 8) | (1ull << 12) | (1ull << 13) | (1ull << 17) | (1ull << 19) | (0xFull << 24);
        return !((kNoWrite >> funct_of(word)) & 1) && rd_of(word) == reg;
    }
    if (op == 3) return reg == 31;
    if (op == 1) return (rt_of(word) == 16 || rt_of(word) == 17) && reg == 31;
    if (op == 16 || op == 18) return (rs_of(word) == 0 || rs_of(word) == 2) && rt_of(word) == reg;
    const bool writes_rt = (op >= 8 && op <= 15) || (op >= 32 && op <= 38) || op == 48 || op == 50;
    return writes_rt && rt_of(word) == reg;
}

bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, std::uint32_t window_end) {
    // jr $zero always goes to 0 whatever a "lui $zero" before it says.
    if (reg == 0) return false;

    bool have_low = false;
    bool low_is_ori = false;
    std::uint32_t low = 0;
    std::optional<std::uint32_t> lui_at;
    std::uint32_t high_word = 0;
    for (std::uint32_t back = 1; back <= 16 && !lui_at; ++back) {
        const std::uint32_t a = jr_pc - 4 * back;
        if (a < start || a > jr_pc) return false;  // below the window, or wrapped past address 0
        const std::optional<std::uint32_t> w = exe.read_word(a);
        if (!w) return false;
        const std::uint32_t op = opcode_of(*w);
        if (!have_low && (op == 9 || op == 13) && rs_of(*w) == reg && rt_of(*w) == reg) {
            have_low = true;
            low_is_ori = op == 13;
            low = imm16_of(*w);
            continue;
        }
        if (op == 15 && rt_of(*w) == reg) {
            lui_at = a;
            high_word = *w;
            break;
        }
        if (exact_instruction_writes_gpr(*w, reg) || ends_constant_search(*w)) return false;
    }
    if (!lui_at) return false;
    const std::uint32_t lui = *lui_at;

    // A lui in a delay slot may run on a path that never reaches the jump (or be annulled).
    if (lui >= std::uint64_t{start} + 4) {
        const std::optional<std::uint32_t> before = exe.read_word(lui - 4);
        if (before && is_any_transfer(*before)) return false;
    }

    // A branch anywhere in the window, earlier or later than the jump, that lands after the lui
    // reaches the jump with some other value in the register.
    // Only the words of the text can be read, so the walk over the window starts at the first of them.
    const std::uint64_t t_addr = exe.header.t_addr;
    const std::uint64_t end =
        std::min<std::uint64_t>(std::max(window_end, jr_pc), t_addr + exe.header.t_size);
    std::uint64_t first = start;
    if (first < t_addr) first += (t_addr - first + 3) / 4 * 4;
    for (std::uint64_t a = first; a < end; a += 4) {
        const std::optional<std::uint32_t> w = exe.read_word(static_cast<std::uint32_t>(a));
        if (!w) continue;
        const ExactCf cf = exact_classify_cf(static_cast<std::uint32_t>(a), *w);
        if (has_static_target(cf.kind) && cf.target > lui && cf.target <= jr_pc) return false;
    }

    const std::uint32_t high = imm16_of(high_word) << 16;
    if (!have_low) {
        out = high;
    } else {
        out = low_is_ori ? (high | low) : high + static_cast<std::uint32_t>(simm_of(low));
    }
    return true;
}

}  // namespace Quillfer
