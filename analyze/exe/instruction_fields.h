// Fields of a raw R3000A instruction word, for the walks that read words without a decoder record.
#pragma once

#include <cstdint>

namespace Quillfer {

constexpr std::uint32_t opcode_of(std::uint32_t w) { return w >> 26; }
constexpr std::uint32_t rs_of(std::uint32_t w) { return (w >> 21) & 31; }
constexpr std::uint32_t rt_of(std::uint32_t w) { return (w >> 16) & 31; }
constexpr std::uint32_t rd_of(std::uint32_t w) { return (w >> 11) & 31; }
constexpr std::uint32_t shamt_of(std::uint32_t w) { return (w >> 6) & 31; }
constexpr std::uint32_t funct_of(std::uint32_t w) { return w & 63; }
constexpr std::uint32_t imm16_of(std::uint32_t w) { return w & 0xFFFF; }
// The low 16 bits sign-extended.
constexpr std::int32_t simm_of(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFF); }

}  // namespace Quillfer
