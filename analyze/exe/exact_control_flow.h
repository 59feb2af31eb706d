// Exact control-flow facts about raw R3000A words: what a word does to the flow of control, which
// register it overwrites, and whether a jr/jalr goes through a provably constant register. Shared by
// the heuristic bounds walk, the exact walk and the jump-table resolver.
#pragma once

#include <cstdint>
#include <optional>

#include "analyze/exe/instruction_fields.h"

namespace Quillfer {

struct PS1Executable;
class BranchIndex;

// The numeric values are fixed: reports and tests name kinds by number.
enum class ExactCfKind : std::uint32_t {
    none = 0,                // not a control transfer
    conditional = 1,         // outcome depends on registers; target given
    never_taken = 2,         // can never be taken; its delay slot still runs
    never_taken_likely = 3,  // branch-likely that can never be taken; delay slot annulled
    jump = 4,                // j, or a branch that is always taken; target given
    call = 5,                // jal, or an always-taken linking branch; target given
    return_ra = 6,           // jr $ra
    indirect_jump = 7,       // jr through any other register
    indirect_call = 8,       // jalr
};

struct ExactCf {
    ExactCfKind kind = ExactCfKind::none;
    std::uint32_t target = 0;  // only for conditional, jump and call
};

// Classifies the word that lies at address pc.
ExactCf exact_classify_cf(std::uint32_t pc, std::uint32_t word);

// True for the kinds that carry a target: conditional, jump and call.
inline bool has_static_target(ExactCfKind kind) {
    return kind == ExactCfKind::conditional || kind == ExactCfKind::jump || kind == ExactCfKind::call;
}

// The successors of the word at address a, in the one order every walk takes them: the delay slot
// (owned, never examined), the fall-through, then the transfer. The walk supplies a policy; the first
// three of its hooks are required, the others are where walks differ and do nothing when left out:
//   delay_slot(x)           the slot after a transfer; an annulled (never-taken likely) one is not owned
//   next(x)                 the fall-through
//   branch(x)               a conditional branch's target
//   jump(a, x)              a j or an always-taken branch; without the hook, taken like branch(x)
//   call(a, x)              a jal or an always-taken linking branch, after next(a + 8)
//   exit(a)                 jr $ra
//   indirect_jump(a, reg)   jr through another register
//   indirect_call(a, reg)   jalr, after next(a + 8)
template <typename Policy>
inline void exact_successors(std::uint32_t a, std::uint32_t word, Policy& walk) {
    const ExactCf cf = exact_classify_cf(a, word);
    if (cf.kind == ExactCfKind::none) return walk.next(a + 4);
    if (cf.kind == ExactCfKind::never_taken_likely) return walk.next(a + 8);
    walk.delay_slot(a + 4);
    switch (cf.kind) {
        case ExactCfKind::conditional:
            walk.next(a + 8);
            walk.branch(cf.target);
            break;
        case ExactCfKind::never_taken:
            walk.next(a + 8);
            break;
        case ExactCfKind::jump:
            if constexpr (requires { walk.jump(a, cf.target); }) {
                walk.jump(a, cf.target);
            } else {
                walk.branch(cf.target);
            }
            break;
        case ExactCfKind::call:
            walk.next(a + 8);
            if constexpr (requires { walk.call(a, cf.target); }) walk.call(a, cf.target);
            break;
        case ExactCfKind::return_ra:
            if constexpr (requires { walk.exit(a); }) walk.exit(a);
            break;
        case ExactCfKind::indirect_jump:
            if constexpr (requires { walk.indirect_jump(a, 0u); }) walk.indirect_jump(a, rs_of(word));
            break;
        case ExactCfKind::indirect_call:
            walk.next(a + 8);
            if constexpr (requires { walk.indirect_call(a, 0u); }) walk.indirect_call(a, rs_of(word));
            break;
        case ExactCfKind::none:
        case ExactCfKind::never_taken_likely:
            break;
    }
}

// True when executing the word overwrites general register reg; always false for reg 0.
bool exact_instruction_writes_gpr(std::uint32_t word, std::uint32_t reg);

// The first half of the constant proof below, which looks at no window: the lui (+ addiu/ori) that sets
// reg in the 16 words before the jr/jalr at jr_pc, never below start, with nothing between that
// overwrites it or transfers control, and not in a delay slot.
struct ExactLocalConstant {
    std::uint32_t lui = 0;  // address of the lui
    std::uint32_t value = 0;
};
std::optional<ExactLocalConstant> exact_local_constant(const PS1Executable& exe, std::uint32_t start,
                                                       std::uint32_t jr_pc, std::uint32_t reg);

// True when register reg, as the jr/jalr at jr_pc uses it, provably holds a lui (+ addiu/ori) constant
// built at most 16 words earlier, never looking below start; the constant goes to out (untouched on
// false). Every word of the function's window [start, window_end) (never less than [start, jr_pc)) is
// checked for a branch into the stretch after the lui: a path through it, even one from a later word
// back up to the jump, reaches the jump with another value.
bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, std::uint32_t window_end);
// The same proof with the window's branches indexed beforehand: window must index the words of
// [start, max(window_end, jr_pc)) from start, skipping unreadable ones.
bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, const BranchIndex& window);

}  // namespace Quillfer
