// Fields of a raw R3000A instruction word and the names of its opcodes, function codes and registers:
// written once here, beside the decoder's tables that index by them, and used by every walk and pass
// that reads words without a decoder record.
#pragma once

#include <cstdint>

namespace Quillfer {

constexpr std::uint32_t opcode_of(std::uint32_t w) {
    return w >> 26;
}
constexpr std::uint32_t rs_of(std::uint32_t w) {
    return (w >> 21) & 31;
}
constexpr std::uint32_t rt_of(std::uint32_t w) {
    return (w >> 16) & 31;
}
constexpr std::uint32_t rd_of(std::uint32_t w) {
    return (w >> 11) & 31;
}
constexpr std::uint32_t shamt_of(std::uint32_t w) {
    return (w >> 6) & 31;
}
constexpr std::uint32_t funct_of(std::uint32_t w) {
    return w & 63;
}
constexpr std::uint32_t imm16_of(std::uint32_t w) {
    return w & 0xFFFF;
}
constexpr std::uint32_t target26_of(std::uint32_t w) {
    return w & 0x03FFFFFF;
}
// The low 16 bits sign-extended.
constexpr std::int32_t simm_of(std::uint32_t w) {
    return static_cast<std::int16_t>(w & 0xFFFF);
}

namespace mips {

// Primary opcodes (bits 26-31). The branch-likely, COP1 and COP3 rows do not exist on the R3000A; they
// are named because the exact control-flow class still treats them as transfers.
enum Opcode : std::uint8_t {
    kSpecial = 0,
    kRegimm = 1,
    kJ = 2,
    kJal = 3,
    kBeq = 4,
    kBne = 5,
    kBlez = 6,
    kBgtz = 7,
    kAddi = 8,
    kAddiu = 9,
    kSlti = 10,
    kSltiu = 11,
    kAndi = 12,
    kOri = 13,
    kXori = 14,
    kLui = 15,
    kCop0 = 16,
    kCop1 = 17,
    kCop2 = 18,
    kCop3 = 19,
    kBeql = 20,
    kBnel = 21,
    kBlezl = 22,
    kBgtzl = 23,
    kLb = 32,
    kLh = 33,
    kLwl = 34,
    kLw = 35,
    kLbu = 36,
    kLhu = 37,
    kLwr = 38,
    kSb = 40,
    kSh = 41,
    kSwl = 42,
    kSw = 43,
    kSwr = 46,
    kLwc0 = 48,
    kLwc2 = 50,
    kSwc0 = 56,
    kSwc2 = 58,
};

// SPECIAL function codes (bits 0-5).
enum Funct : std::uint8_t {
    kSll = 0,
    kSrl = 2,
    kSra = 3,
    kSllv = 4,
    kSrlv = 6,
    kSrav = 7,
    kJr = 8,
    kJalr = 9,
    kSyscall = 12,
    kBreak = 13,
    kMfhi = 16,
    kMthi = 17,
    kMflo = 18,
    kMtlo = 19,
    kMult = 24,
    kMultu = 25,
    kDiv = 26,
    kDivu = 27,
    kAdd = 32,
    kAddu = 33,
    kSub = 34,
    kSubu = 35,
    kAnd = 36,
    kOr = 37,
    kXor = 38,
    kNor = 39,
    kSlt = 42,
    kSltu = 43,
};

// REGIMM branches by rt (bits 16-20); the likely forms are not R3000A instructions.
enum RegimmRt : std::uint8_t {
    kBltz = 0,
    kBgez = 1,
    kBltzl = 2,
    kBgezl = 3,
    kBltzal = 16,
    kBgezal = 17,
    kBltzall = 18,
    kBgezall = 19,
};

// Coprocessor operations by rs (bits 21-25), the same for COP0 and COP2.
enum CopRs : std::uint8_t { kMfc = 0, kCfc = 2, kMtc = 4, kCtc = 6, kBc = 8, kCo = 16 };

// General registers by number.
enum Reg : std::uint8_t {
    kRegZero = 0,
    kRegV0 = 2,
    kRegV1 = 3,
    kRegA0 = 4,
    kRegA1 = 5,
    kRegT1 = 9,
    kRegT9 = 25,
    kRegGp = 28,
    kRegSp = 29,
    kRegFp = 30,
    kRegRa = 31,
};

// The one jr $ra word.
inline constexpr std::uint32_t kJrRaWord = (std::uint32_t{kRegRa} << 21) | kJr;

}  // namespace mips

}  // namespace Quillfer
