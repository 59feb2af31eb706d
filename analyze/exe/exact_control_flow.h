// Exact control-flow facts about raw R3000A words: what a word does to the flow of control, which
// register it overwrites, and whether a jr/jalr goes through a provably constant register. Shared by
// the heuristic bounds walk, the exact walk and the jump-table resolver.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Quillfer {

struct PS1Executable;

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
bool has_static_target(ExactCfKind kind);

// True when executing the word overwrites general register reg; always false for reg 0.
bool exact_instruction_writes_gpr(std::uint32_t word, std::uint32_t reg);

// The static targets of the branches and jumps among the words of [start, end) of the loaded text,
// gathered once so that many constant proofs over one window do not each read the whole window.
class ExactBranchTargets {
public:
    ExactBranchTargets(const PS1Executable& exe, std::uint32_t start, std::uint32_t end);
    // Some word of the window transfers to a target t with after < t <= up_to.
    bool any_in(std::uint32_t after, std::uint32_t up_to) const;

private:
    std::vector<std::uint32_t> targets_;  // ascending
};

// Every static branch and jump target of the aligned words of the text with the word that holds it, so
// that a proof over any window [from, to) is a few binary searches.
class ExactBranchIndex {
public:
    explicit ExactBranchIndex(const PS1Executable& exe);
    // Some word in [from, to) transfers to a target t with after < t <= up_to.
    bool any_in(std::uint32_t from, std::uint32_t to, std::uint32_t after, std::uint32_t up_to) const;

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;  // (target, source), ascending
};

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
// The same proof with the window's targets gathered beforehand: window must be
// ExactBranchTargets(exe, start, max(window_end, jr_pc)).
bool exact_resolve_constant_transfer(const PS1Executable& exe, std::uint32_t start, std::uint32_t jr_pc,
                                     std::uint32_t reg, std::uint32_t& out, const ExactBranchTargets& window);

}  // namespace Quillfer
