// R3000A decoding by table lookup: the primary opcode picks a row, and the four groups that share an
// opcode (SPECIAL, REGIMM, COP0, COP2) pick a second row by funct, rt or rs.
#include "analyze/exe/mips_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {
namespace {

using Format = InstructionFormat;

enum Flag : std::uint16_t {
    kBranch = 1u << 0,
    kJump = 1u << 1,
    kLoad = 1u << 2,
    kStore = 1u << 3,
    kAlu = 1u << 4,
    kSyscall = 1u << 5,
    kBreak = 1u << 6,
    kDelaySlot = 1u << 7,
    kReturnViaRa = 1u << 8,  // is_return when the jump goes through rs = 31
    kNop = 1u << 9,          // in no table row: only the word 0 has it
};

constexpr std::uint16_t kBranchFlags = kBranch | kDelaySlot;
constexpr std::uint16_t kJumpFlags = kJump | kDelaySlot;

// How the primary opcode's row is completed.
enum class Group : std::uint8_t { kPlain, kSpecial, kRegimm, kCop0, kCop2 };
enum class Target : std::uint8_t { kNone, kBranch, kJump };

struct PrimaryOp {
    const char* mnemonic;
    Format format;
    std::uint16_t flags;
    Group group;
    Target target;
};

struct GroupOp {
    const char* mnemonic;
    Format format;
    std::uint16_t flags;
};

constexpr PrimaryOp kUndefinedOp{"???", Format::invalid, 0, Group::kPlain, Target::kNone};

constexpr PrimaryOp plain(const char* mnemonic, Format format, std::uint16_t flags) {
    return {mnemonic, format, flags, Group::kPlain, Target::kNone};
}
constexpr PrimaryOp branch(const char* mnemonic) {
    return {mnemonic, Format::i_type, kBranchFlags, Group::kPlain, Target::kBranch};
}
constexpr PrimaryOp jump(const char* mnemonic) {
    return {mnemonic, Format::j_type, kJumpFlags, Group::kPlain, Target::kJump};
}

// Primary opcodes, bits 31..29 down, bits 28..26 across:
//   0  SPECIAL REGIMM J     JAL    BEQ   BNE   BLEZ  BGTZ
//   1  ADDI    ADDIU  SLTI  SLTIU  ANDI  ORI   XORI  LUI
//   2  COP0    -      COP2  -      -     -     -     -
//   3  -       -      -     -      -     -     -     -
//   4  LB      LH     LWL   LW     LBU   LHU   LWR   -
//   5  SB      SH     SWL   SW     -     -     SWR   -
//   6  -       -      LWC2  -      -     -     -     -
//   7  -       -      SWC2  -      -     -     -     -
// COP1 and COP3 (and their loads and stores) do not exist on the R3000A, so they stay undefined. The
// REGIMM row carries the flags of its branches: any REGIMM word with a defined rt is a branch.
constexpr std::array<PrimaryOp, 64> kPrimaryOps = [] {
    std::array<PrimaryOp, 64> ops{};
    ops.fill(kUndefinedOp);
    ops[mips::kSpecial] = {"SPECIAL?", Format::invalid, 0, Group::kSpecial, Target::kNone};
    ops[mips::kRegimm] = {"REGIMM?", Format::invalid, kBranchFlags, Group::kRegimm, Target::kBranch};
    ops[mips::kJ] = jump("J");
    ops[mips::kJal] = jump("JAL");
    ops[mips::kBeq] = branch("BEQ");
    ops[mips::kBne] = branch("BNE");
    ops[mips::kBlez] = branch("BLEZ");
    ops[mips::kBgtz] = branch("BGTZ");
    ops[mips::kAddi] = plain("ADDI", Format::i_type, kAlu);
    ops[mips::kAddiu] = plain("ADDIU", Format::i_type, kAlu);
    ops[mips::kSlti] = plain("SLTI", Format::i_type, kAlu);
    ops[mips::kSltiu] = plain("SLTIU", Format::i_type, kAlu);
    ops[mips::kAndi] = plain("ANDI", Format::i_type, kAlu);
    ops[mips::kOri] = plain("ORI", Format::i_type, kAlu);
    ops[mips::kXori] = plain("XORI", Format::i_type, kAlu);
    ops[mips::kLui] = plain("LUI", Format::i_type, kAlu);
    ops[mips::kCop0] = {"COP0", Format::cop0, 0, Group::kCop0, Target::kNone};
    ops[mips::kCop2] = {"COP2", Format::cop2, 0, Group::kCop2, Target::kNone};
    ops[mips::kLb] = plain("LB", Format::i_type, kLoad);
    ops[mips::kLh] = plain("LH", Format::i_type, kLoad);
    ops[mips::kLwl] = plain("LWL", Format::i_type, kLoad);
    ops[mips::kLw] = plain("LW", Format::i_type, kLoad);
    ops[mips::kLbu] = plain("LBU", Format::i_type, kLoad);
    ops[mips::kLhu] = plain("LHU", Format::i_type, kLoad);
    ops[mips::kLwr] = plain("LWR", Format::i_type, kLoad);
    ops[mips::kSb] = plain("SB", Format::i_type, kStore);
    ops[mips::kSh] = plain("SH", Format::i_type, kStore);
    ops[mips::kSwl] = plain("SWL", Format::i_type, kStore);
    ops[mips::kSw] = plain("SW", Format::i_type, kStore);
    ops[mips::kSwr] = plain("SWR", Format::i_type, kStore);
    ops[mips::kLwc2] = plain("LWC2", Format::i_type, kLoad);
    ops[mips::kSwc2] = plain("SWC2", Format::i_type, kStore);
    return ops;
}();
static_assert(kPrimaryOps.size() == 64, "one row per 6-bit primary opcode");

constexpr GroupOp r_op(const char* mnemonic, std::uint16_t flags) {
    return {mnemonic, Format::r_type, flags};
}

// SPECIAL function codes, bits 5..3 down, bits 2..0 across:
//   0  SLL   -      SRL   SRA    SLLV     -      SRLV  SRAV
//   1  JR    JALR   -     -      SYSCALL  BREAK  -     -
//   2  MFHI  MTHI   MFLO  MTLO   -        -      -     -
//   3  MULT  MULTU  DIV   DIVU   -        -      -     -
//   4  ADD   ADDU   SUB   SUBU   AND      OR     XOR   NOR
//   5  -     -      SLT   SLTU   -        -      -     -
//   6, 7  all undefined
constexpr std::array<GroupOp, 64> kSpecialOps = [] {
    std::array<GroupOp, 64> ops{};
    ops.fill({"SPECIAL?", Format::invalid, 0});
    ops[mips::kSll] = r_op("SLL", kAlu);
    ops[mips::kSrl] = r_op("SRL", kAlu);
    ops[mips::kSra] = r_op("SRA", kAlu);
    ops[mips::kSllv] = r_op("SLLV", kAlu);
    ops[mips::kSrlv] = r_op("SRLV", kAlu);
    ops[mips::kSrav] = r_op("SRAV", kAlu);
    ops[mips::kJr] = r_op("JR", kJumpFlags | kReturnViaRa);
    ops[mips::kJalr] = r_op("JALR", kJumpFlags);
    ops[mips::kSyscall] = r_op("SYSCALL", kSyscall);
    ops[mips::kBreak] = r_op("BREAK", kBreak);
    ops[mips::kMfhi] = r_op("MFHI", kAlu);
    ops[mips::kMthi] = r_op("MTHI", kAlu);
    ops[mips::kMflo] = r_op("MFLO", kAlu);
    ops[mips::kMtlo] = r_op("MTLO", kAlu);
    ops[mips::kMult] = r_op("MULT", kAlu);
    ops[mips::kMultu] = r_op("MULTU", kAlu);
    ops[mips::kDiv] = r_op("DIV", kAlu);
    ops[mips::kDivu] = r_op("DIVU", kAlu);
    ops[mips::kAdd] = r_op("ADD", kAlu);
    ops[mips::kAddu] = r_op("ADDU", kAlu);
    ops[mips::kSub] = r_op("SUB", kAlu);
    ops[mips::kSubu] = r_op("SUBU", kAlu);
    ops[mips::kAnd] = r_op("AND", kAlu);
    ops[mips::kOr] = r_op("OR", kAlu);
    ops[mips::kXor] = r_op("XOR", kAlu);
    ops[mips::kNor] = r_op("NOR", kAlu);
    ops[mips::kSlt] = r_op("SLT", kAlu);
    ops[mips::kSltu] = r_op("SLTU", kAlu);
    return ops;
}();
static_assert(kSpecialOps.size() == 64, "one row per 6-bit function code");

// REGIMM by rt; the flags come from the primary row (see kPrimaryOps).
constexpr std::array<GroupOp, 32> kRegimmOps = [] {
    std::array<GroupOp, 32> ops{};
    ops.fill({"REGIMM?", Format::invalid, 0});
    ops[mips::kBltz] = {"BLTZ", Format::regimm, 0};
    ops[mips::kBgez] = {"BGEZ", Format::regimm, 0};
    ops[mips::kBltzal] = {"BLTZAL", Format::regimm, 0};
    ops[mips::kBgezal] = {"BGEZAL", Format::regimm, 0};
    return ops;
}();
static_assert(kRegimmOps.size() == 32, "one row per 5-bit rt");

// COP0 by rs. Only rs 16 names the coprocessor operation; RFE (funct 16) is picked out there.
constexpr std::array<GroupOp, 32> kCop0Ops = [] {
    std::array<GroupOp, 32> ops{};
    ops.fill({"COP0", Format::cop0, 0});
    ops[mips::kMfc] = {"MFC0", Format::cop0, 0};
    ops[mips::kMtc] = {"MTC0", Format::cop0, 0};
    ops[mips::kCo] = {"COP0CO", Format::cop0, 0};
    return ops;
}();
static_assert(kCop0Ops.size() == 32, "one row per 5-bit rs");
// RFE is the COP0 operation with function code 16.
constexpr std::uint8_t kRfeFunct = 16;

// COP2 by rs: moves to and from the GTE below 16, GTE commands (the CO bit) from 16 up. The
// coprocessor branch (rs 8) stays a plain "COP2": the console's GTE has no condition line.
constexpr std::array<GroupOp, 32> kCop2Ops = [] {
    std::array<GroupOp, 32> ops{};
    ops.fill({"COP2", Format::cop2, 0});
    ops[mips::kMfc] = {"MFC2", Format::cop2, 0};
    ops[mips::kCfc] = {"CFC2", Format::cop2, 0};
    ops[mips::kMtc] = {"MTC2", Format::cop2, 0};
    ops[mips::kCtc] = {"CTC2", Format::cop2, 0};
    for (std::size_t rs = mips::kCo; rs < 32; ++rs) ops[rs] = {"GTE", Format::cop2, 0};
    return ops;
}();
static_assert(kCop2Ops.size() == 32, "one row per 5-bit rs");

constexpr std::array<const char*, 32> kRegisterNames = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2",
    "$t3",   "$t4", "$t5", "$t6", "$t7", "$s0", "$s1", "$s2", "$s3", "$s4", "$s5",
    "$s6",   "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra",
};
static_assert(kRegisterNames.size() == 32, "one name per general register");

// The flags of a record as one mask; kReturnViaRa is kept only when rs really is $ra.
std::uint16_t classify(const DecodedInstruction& in) {
    if (in.format == Format::invalid) return 0;
    if (in.word == 0) return kNop;
    const std::uint16_t flags = in.opcode == mips::kSpecial ? kSpecialOps[in.funct & 0x3F].flags
                                                            : kPrimaryOps[in.opcode & 0x3F].flags;
    return in.rs == mips::kRegRa ? flags : static_cast<std::uint16_t>(flags & ~kReturnViaRa);
}

void apply(DecodedInstruction& instruction, const GroupOp& op) {
    instruction.format = op.format;
    instruction.mnemonic = op.mnemonic;
}

}  // namespace

DecodedInstruction MipsDecoder::decode(std::uint32_t word, std::uint32_t address) {
    DecodedInstruction instruction;
    instruction.word = word;
    instruction.address = address;
    instruction.opcode = static_cast<std::uint8_t>(opcode_of(word));
    instruction.rs = static_cast<std::uint8_t>(rs_of(word));
    instruction.rt = static_cast<std::uint8_t>(rt_of(word));
    instruction.rd = static_cast<std::uint8_t>(rd_of(word));
    instruction.shamt = static_cast<std::uint8_t>(shamt_of(word));
    instruction.funct = static_cast<std::uint8_t>(funct_of(word));
    instruction.imm16 = static_cast<std::uint16_t>(imm16_of(word));
    instruction.simm16 = static_cast<std::int16_t>(instruction.imm16);
    instruction.simm = instruction.simm16;
    instruction.target26 = target26_of(word);

    const PrimaryOp& op = kPrimaryOps[instruction.opcode];
    instruction.format = op.format;
    instruction.mnemonic = op.mnemonic;
    switch (op.group) {
        case Group::kPlain:
            break;
        case Group::kSpecial:
            decode_special(instruction);
            break;
        case Group::kRegimm:
            decode_regimm(instruction);
            break;
        case Group::kCop0:
            decode_cop0(instruction);
            break;
        case Group::kCop2:
            decode_cop2(instruction);
            break;
    }
    if (op.target == Target::kBranch) {
        instruction.branch_target = compute_branch_target(address, instruction.simm16);
    } else if (op.target == Target::kJump) {
        instruction.jump_target = compute_jump_target(address, instruction.target26);
    }
    set_classification_flags(instruction);
    return instruction;
}

const char* MipsDecoder::register_name(std::uint32_t index) {
    return index < kRegisterNames.size() ? kRegisterNames[index] : "$??";
}

bool MipsDecoder::is_nop(std::uint32_t word) {
    return word == 0;
}

std::uint32_t MipsDecoder::compute_branch_target(std::uint32_t address, std::int16_t simm16) {
    // the offset counts words from the delay slot; unsigned arithmetic wraps as the CPU does
    return address + 4u + static_cast<std::uint32_t>(static_cast<std::int32_t>(simm16)) * 4u;
}

std::uint32_t MipsDecoder::compute_jump_target(std::uint32_t address, std::uint32_t target26) {
    // the segment bits come from the delay slot's address, not the jump's
    return ((address + 4u) & 0xF0000000u) | ((target26 & 0x03FFFFFFu) << 2);
}

const char* MipsDecoder::get_mnemonic(const DecodedInstruction& instruction) {
    return instruction.mnemonic != nullptr ? instruction.mnemonic : "???";
}

void MipsDecoder::set_classification_flags(DecodedInstruction& instruction) {
    const std::uint16_t flags = classify(instruction);
    instruction.is_branch = (flags & kBranch) != 0;
    instruction.is_jump = (flags & kJump) != 0;
    instruction.is_load = (flags & kLoad) != 0;
    instruction.is_store = (flags & kStore) != 0;
    instruction.is_alu = (flags & kAlu) != 0;
    instruction.is_nop = (flags & kNop) != 0;
    instruction.is_syscall = (flags & kSyscall) != 0;
    instruction.is_break = (flags & kBreak) != 0;
    instruction.is_return = (flags & kReturnViaRa) != 0;
    instruction.has_delay_slot = (flags & kDelaySlot) != 0;
}

void MipsDecoder::decode_special(DecodedInstruction& instruction) {
    apply(instruction, kSpecialOps[instruction.funct & 0x3F]);
    // sll $zero,$zero,0 is the canonical no-op; other shifts into $zero stay shifts
    if (instruction.word == 0) instruction.mnemonic = "NOP";
}

void MipsDecoder::decode_regimm(DecodedInstruction& instruction) {
    apply(instruction, kRegimmOps[instruction.rt & 0x1F]);
}

void MipsDecoder::decode_cop0(DecodedInstruction& instruction) {
    apply(instruction, kCop0Ops[instruction.rs & 0x1F]);
    if (instruction.rs == mips::kCo && instruction.funct == kRfeFunct) instruction.mnemonic = "RFE";
}

void MipsDecoder::decode_cop2(DecodedInstruction& instruction) {
    apply(instruction, kCop2Ops[instruction.rs & 0x1F]);
}

std::vector<DecodedInstruction> MipsDecoder::decode_executable(const PS1Executable& exe) {
    std::vector<DecodedInstruction> out;
    const std::uint32_t start = exe.header.t_addr;
    const std::uint32_t size = exe.header.t_size;
    out.reserve(std::min<std::size_t>(size, exe.code.size()) / 4);
    // 64-bit end: a record that was never validated may place its code at the top of the address space
    const std::uint64_t end = std::uint64_t{start} + size;
    for (std::uint64_t address = start; address < end; address += 4) {
        const std::optional<std::uint32_t> word = exe.read_word(static_cast<std::uint32_t>(address));
        if (!word) break;
        out.push_back(decode(*word, static_cast<std::uint32_t>(address)));
    }
    return out;
}

}  // namespace Quillfer
