// Pass 7 of the database build: every jr (other than jr $ra) and jalr becomes an indirect site,
// resolved as a BIOS dispatch, a jump table or a call through a constant pointer, or left unresolved
// with the listing lines around it. Also the backward searches the resolution is made of.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Quillfer {
struct PS1Executable;
struct DecodedInstruction;
}  // namespace Quillfer

namespace Quillfer::Analysis {

struct BuildState;

// A jump table found by recover_jump_table.
struct RecoveredTable {
    std::uint32_t base = 0;
    std::uint32_t count = 0;
    std::vector<std::uint32_t> targets;  // accepted entries in slot order
    const char* method = "";             // "guarded" or "scanned" once found
};

// The nearest instruction at or before `from` (not below lo, at most n words back) that writes reg.
// The search passes over branches and calls; it stops at a word outside the loaded text.
bool find_def(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from, std::uint32_t reg,
              std::uint32_t n, DecodedInstruction& out);

// The constant in reg just after `from`, when it is built by LUI and ADDIU alone (each link searched
// within 48 words of the one after it).
bool const_value(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from, std::uint32_t reg,
                 std::uint32_t& out);

// A jump table behind the jr reg at pc of the function [func, end): an lw from a constant base plus a
// shifted index, bounded by an slti/sltiu guard ("guarded") or by the run of good entries ("scanned").
bool recover_jump_table(const PS1Executable& exe, std::uint32_t func, std::uint32_t end, std::uint32_t pc,
                        std::uint32_t reg, const std::unordered_map<std::uint32_t, std::size_t>& starts,
                        RecoveredTable& out);

void pass_indirect_sites(BuildState& state);  // 7

}  // namespace Quillfer::Analysis
