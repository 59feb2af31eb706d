// Decoder for the PlayStation's MIPS R3000A: one instruction word and its address become a
// DecodedInstruction (raw fields, targets, group, mnemonic, classification flags). Pure and stateless.
#pragma once

#include <cstdint>
#include <vector>

namespace Quillfer {

struct PS1Executable;

// Instruction group; the numeric values are part of the analysis files, so they are fixed.
enum class InstructionFormat : std::int32_t {
    i_type = 1,   // BEQ, BNE, BLEZ, BGTZ, ADDI..LUI, loads, stores, LWC2, SWC2
    j_type = 2,   // J, JAL
    r_type = 3,   // SPECIAL with a defined function code, and the word 0
    regimm = 4,   // REGIMM with a defined rt
    cop0 = 5,     // coprocessor 0 (system control)
    cop2 = 6,     // coprocessor 2 (GTE)
    invalid = 7,  // no defined encoding
};

struct DecodedInstruction {
    std::uint32_t word = 0;
    std::uint32_t address = 0;
    InstructionFormat format = InstructionFormat::invalid;
    std::uint8_t rs = 0;     // bits 21-25
    std::uint8_t rt = 0;     // bits 16-20
    std::uint8_t rd = 0;     // bits 11-15
    std::uint8_t shamt = 0;  // bits 6-10
    std::uint8_t funct = 0;  // bits 0-5
    std::int16_t simm16 = 0;
    std::uint16_t imm16 = 0;
    std::uint32_t target26 = 0;       // bits 0-25
    std::uint8_t opcode = 0;          // bits 26-31
    std::uint32_t jump_target = 0;    // J and JAL only
    std::uint32_t branch_target = 0;  // BEQ, BNE, BLEZ, BGTZ and every REGIMM word
    std::int32_t simm = 0;            // bits 0-15 sign-extended, always set
    bool is_branch = false;
    bool is_jump = false;
    bool is_load = false;
    bool is_store = false;
    bool is_alu = false;
    bool is_nop = false;
    bool is_syscall = false;
    bool is_break = false;
    bool is_return = false;
    bool has_delay_slot = false;
    const char* mnemonic = "???";  // upper case, a constant text shared by all records
};

class MipsDecoder {
public:
    // Decodes one word at its RAM address; never fails (undefined words get format invalid).
    static DecodedInstruction decode(std::uint32_t word, std::uint32_t address);

    // "$zero".."$ra" ("$fp" for 30) for 0..31, "$??" otherwise.
    static const char* register_name(std::uint32_t index);

    // True for the word 0 only.
    static bool is_nop(std::uint32_t word);

    // address + 4 + simm16 * 4, wrapping.
    static std::uint32_t compute_branch_target(std::uint32_t address, std::int16_t simm16);
    // The top four bits of address + 4 with target26 * 4.
    static std::uint32_t compute_jump_target(std::uint32_t address, std::uint32_t target26);

    // The record's mnemonic, or "???" when it has none.
    static const char* get_mnemonic(const DecodedInstruction& instruction);

    // Recomputes the ten flags from word, format, opcode, funct and rs, as decode does.
    static void set_classification_flags(DecodedInstruction& instruction);

    // Set format and mnemonic of one group on a record whose raw fields are already set.
    static void decode_special(DecodedInstruction& instruction);
    static void decode_regimm(DecodedInstruction& instruction);
    static void decode_cop0(DecodedInstruction& instruction);
    static void decode_cop2(DecodedInstruction& instruction);

    // Every whole word of the program bytes from t_addr on, in address order (the guard does not
    // shorten it).
    static std::vector<DecodedInstruction> decode_executable(const PS1Executable& exe);
};

}  // namespace Quillfer
