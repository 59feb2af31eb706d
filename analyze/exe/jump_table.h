// Bounded jump-table resolver: proves that a jr goes through a table of code addresses indexed under an
// sltiu guard, and returns the whole table or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Quillfer {

struct PS1Executable;

struct ExactJumpTable {
    std::uint32_t table_base = 0;   // address of slot 0; 0 when no table was proven
    std::uint32_t table_count = 0;  // number of slots, the sltiu bound
    // (stored word, target) per slot in slot order; the target is the mapped word
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
};

// Maps a slot address or a stored word before it is read or checked; empty means identity.
using JumpTableAddressMap = std::function<std::uint32_t(std::uint32_t, const PS1Executable&)>;

// True when the jr reg at jr_pc, inside the function [lo, hi), dispatches through a proven table whose
// slots and targets lie in [code_lo, code_hi) (both 0: t_addr to image end). On false out is empty.
bool resolve_exact_bounded_jump_table(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi,
                                      std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out,
                                      const JumpTableAddressMap& map_address, std::uint32_t code_lo,
                                      std::uint32_t code_hi);

// The same proofs for many sites of one function [lo, hi): the function's branches are indexed once, on
// the first site that needs them. The image must outlive the resolver.
class JumpTableResolver {
public:
    JumpTableResolver(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi,
                      JumpTableAddressMap map_address = {});

    // resolve_exact_bounded_jump_table for this function.
    bool resolve(std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out, std::uint32_t code_lo,
                 std::uint32_t code_hi);

    JumpTableResolver(const JumpTableResolver&) = delete;
    JumpTableResolver& operator=(const JumpTableResolver&) = delete;
    ~JumpTableResolver();

    struct Function;  // the image, bounds, branch index and scratch flags of the function

private:
    std::unique_ptr<Function> function_;
};

}  // namespace Quillfer
