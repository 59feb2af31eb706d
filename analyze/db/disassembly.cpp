// Listing lines of disassemble_range: address, raw word and an assembler-style instruction text.
#include "analyze/db/disassembly.h"

#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {

namespace {

std::string lower_mnemonic(const DecodedInstruction& d) {
    std::string text = MipsDecoder::get_mnemonic(d);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* reg(std::uint8_t index) {
    return MipsDecoder::register_name(index);
}

std::string jump_target_text(const DecodedInstruction& d, const AnalysisDb* db) {
    if (db != nullptr) {
        if (const FunctionRecord* f = db->find(d.jump_target)) {
            return fmt::format("0x{:08X} <{}>", d.jump_target, f->name);
        }
    }
    return fmt::format("0x{:08X}", d.jump_target);
}

std::string special_text(const DecodedInstruction& d, const std::string& m) {
    switch (d.funct) {
    case 0: case 2: case 3: return fmt::format("{:<8}{}, {}, {}", m, reg(d.rd), reg(d.rt), d.shamt);
    // the variable shifts shift rt by rs; written rd, rs, rt the text would name the wrong value shifted
    case 4: case 6: case 7: return fmt::format("{:<8}{}, {}, {}", m, reg(d.rd), reg(d.rt), reg(d.rs));
    case 8: return fmt::format("{:<8}{}", m, reg(d.rs));
    case 9: return fmt::format("{:<8}{}, {}", m, reg(d.rd), reg(d.rs));
    case 12: case 13: return m;
    case 16: case 18: return fmt::format("{:<8}{}", m, reg(d.rd));
    case 17: case 19: return fmt::format("{:<8}{}", m, reg(d.rs));
    case 24: case 25: case 26: case 27: return fmt::format("{:<8}{}, {}", m, reg(d.rs), reg(d.rt));
    // Undefined function codes keep the decoder's "special?" with three registers, not ".word".
    default: return fmt::format("{:<8}{}, {}, {}", m, reg(d.rd), reg(d.rs), reg(d.rt));
    }
}

}  // namespace

std::string instruction_text(const DecodedInstruction& d, const AnalysisDb* db) {
    if (d.is_nop) return "nop";
    const std::string m = lower_mnemonic(d);
    switch (d.opcode) {
    case 0: return special_text(d, m);
    case 1: return fmt::format("{:<8}{}, 0x{:08X}", m, reg(d.rs), d.branch_target);
    case 2: case 3: return fmt::format("{:<8}{}", m, jump_target_text(d, db));
    case 4: case 5: return fmt::format("{:<8}{}, {}, 0x{:08X}", m, reg(d.rs), reg(d.rt), d.branch_target);
    case 6: case 7: return fmt::format("{:<8}{}, 0x{:08X}", m, reg(d.rs), d.branch_target);
    case 8: case 9: case 10: case 11: return fmt::format("{:<8}{}, {}, {}", m, reg(d.rt), reg(d.rs), d.simm);
    case 12: case 13: case 14: return fmt::format("{:<8}{}, {}, 0x{:04X}", m, reg(d.rt), reg(d.rs), d.imm16);
    case 15: return fmt::format("{:<8}{}, 0x{:04X}", m, reg(d.rt), d.imm16);
    default: break;
    }
    if (d.is_load || d.is_store) return fmt::format("{:<8}{}, {}({})", m, reg(d.rt), d.simm, reg(d.rs));
    if (d.format == InstructionFormat::invalid) return fmt::format(".word   0x{:08X}", d.word);
    return fmt::format("{:<8}{}, {}, {}", m, reg(d.rd), reg(d.rs), reg(d.rt));
}

std::vector<std::string> disassemble_range(const PS1Executable& exe, std::uint32_t from, std::uint32_t to,
                                           const AnalysisDb* db) {
    std::vector<std::string> lines;
    for (std::uint64_t a = from; a < to; a += 4) {
        const auto address = static_cast<std::uint32_t>(a);
        const std::optional<std::uint32_t> word = exe.read_word(address);
        if (!word) break;
        lines.push_back(fmt::format("{:08X}  {:08X}  {}", address, *word,
                                    instruction_text(MipsDecoder::decode(*word, address), db)));
    }
    return lines;
}

}  // namespace Quillfer::Analysis
