// Pieces of the heuristic discovery that are unit-tested on their own: the bounds walk that closes each
// function, the search for address-setup code in front of a prologue, and the opcode table both use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analyze/exe/instruction_fields.h"

namespace Quillfer {

struct PS1Executable;

// Primary opcodes with a defined encoding for the discovery heuristics. Unlike the decoder, the
// coprocessor-0 loads and stores count.
inline constexpr std::array<std::uint8_t, 64> valid_opcode = [] {
    using namespace mips;
    std::array<std::uint8_t, 64> valid{};
    for (std::uint32_t op = kSpecial; op <= kCop0; ++op) valid[op] = 1;
    for (std::uint32_t op = kLb; op <= kLwr; ++op) valid[op] = 1;
    for (const Opcode op : {kCop2, kSb, kSh, kSwl, kSw, kSwr, kLwc0, kLwc2, kSwc0, kSwc2}) valid[op] = 1;
    return valid;
}();

struct BoundsWalkResult {
    std::uint32_t reach_end = 0;  // highest visited address + 4; start when nothing was visited
    bool closed = false;          // a complete, dense body with an exit
    bool saw_invalid = false;     // a visited word has an undefined opcode
    bool saw_resolved = false;    // a jr through a register other than $ra was resolved
    bool saw_unresolved = false;  // such a jr stayed unresolved
};

// Buffers one walk leaves for the next, so that closing many small functions allocates nothing per walk.
struct BoundsScratch {
    std::vector<std::uint8_t> seen;
    std::vector<std::uint32_t> queue;
};

// Walks the control flow from start inside [start, limit) of the analysable text.
BoundsWalkResult walk_bounds(const PS1Executable& exe, std::uint32_t start, std::uint32_t limit);
BoundsWalkResult walk_bounds(const PS1Executable& exe, std::uint32_t start, std::uint32_t limit,
                             BoundsScratch& scratch);

// Lowest start (up to six words before the prologue, never below lower) of lui/li/load code that sets up
// an address right in front of a prologue; false leaves out untouched.
bool find_preprologue_setup_start(const PS1Executable& exe, std::uint32_t prologue, std::uint32_t lower,
                                  std::uint32_t& out);

}  // namespace Quillfer
