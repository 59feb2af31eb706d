// Listing lines of disassemble_range: address, raw word and an assembler-style instruction text. The
// formats are compiled: unresolved sites and listings format many thousands of lines.
#include "analyze/db/disassembly.h"

#include <cctype>
#include <optional>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {

using namespace Quillfer::mips;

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
            return fmt::format(FMT_COMPILE("0x{:08X} <{}>"), d.jump_target, f->name);
        }
    }
    return fmt::format(FMT_COMPILE("0x{:08X}"), d.jump_target);
}

std::string special_text(const DecodedInstruction& d, const std::string& m) {
    switch (d.funct) {
    case kSll: case kSrl: case kSra:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}, {}"), m, reg(d.rd), reg(d.rt), d.shamt);
    // the variable shifts shift rt by rs; written rd, rs, rt the text would name the wrong value shifted
    case kSllv: case kSrlv: case kSrav:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}, {}"), m, reg(d.rd), reg(d.rt), reg(d.rs));
    case kJr: return fmt::format(FMT_COMPILE("{:<8}{}"), m, reg(d.rs));
    case kJalr: return fmt::format(FMT_COMPILE("{:<8}{}, {}"), m, reg(d.rd), reg(d.rs));
    case kSyscall: case kBreak: return m;
    case kMfhi: case kMflo: return fmt::format(FMT_COMPILE("{:<8}{}"), m, reg(d.rd));
    case kMthi: case kMtlo: return fmt::format(FMT_COMPILE("{:<8}{}"), m, reg(d.rs));
    case kMult: case kMultu: case kDiv: case kDivu:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}"), m, reg(d.rs), reg(d.rt));
    // Undefined function codes keep the decoder's "special?" with three registers, not ".word".
    default: return fmt::format(FMT_COMPILE("{:<8}{}, {}, {}"), m, reg(d.rd), reg(d.rs), reg(d.rt));
    }
}

}  // namespace

std::string instruction_text(const DecodedInstruction& d, const AnalysisDb* db) {
    if (d.is_nop) return "nop";
    const std::string m = lower_mnemonic(d);
    switch (d.opcode) {
    case kSpecial: return special_text(d, m);
    case kRegimm: return fmt::format(FMT_COMPILE("{:<8}{}, 0x{:08X}"), m, reg(d.rs), d.branch_target);
    case kJ: case kJal: return fmt::format(FMT_COMPILE("{:<8}{}"), m, jump_target_text(d, db));
    case kBeq: case kBne:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}, 0x{:08X}"), m, reg(d.rs), reg(d.rt), d.branch_target);
    case kBlez: case kBgtz:
        return fmt::format(FMT_COMPILE("{:<8}{}, 0x{:08X}"), m, reg(d.rs), d.branch_target);
    case kAddi: case kAddiu: case kSlti: case kSltiu:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}, {}"), m, reg(d.rt), reg(d.rs), d.simm);
    case kAndi: case kOri: case kXori:
        return fmt::format(FMT_COMPILE("{:<8}{}, {}, 0x{:04X}"), m, reg(d.rt), reg(d.rs), d.imm16);
    case kLui: return fmt::format(FMT_COMPILE("{:<8}{}, 0x{:04X}"), m, reg(d.rt), d.imm16);
    default: break;
    }
    if (d.is_load || d.is_store) {
        return fmt::format(FMT_COMPILE("{:<8}{}, {}({})"), m, reg(d.rt), d.simm, reg(d.rs));
    }
    if (d.format == InstructionFormat::invalid) return fmt::format(FMT_COMPILE(".word   0x{:08X}"), d.word);
    return fmt::format(FMT_COMPILE("{:<8}{}, {}, {}"), m, reg(d.rd), reg(d.rs), reg(d.rt));
}

std::vector<std::string> disassemble_range(const PS1Executable& exe, std::uint32_t from, std::uint32_t to,
                                           const AnalysisDb* db) {
    std::vector<std::string> lines;
    for (std::uint64_t a = from; a < to; a += 4) {
        const auto address = static_cast<std::uint32_t>(a);
        const std::optional<std::uint32_t> word = exe.read_word(address);
        if (!word) break;
        lines.push_back(fmt::format(FMT_COMPILE("{:08X}  {:08X}  {}"), address, *word,
                                    instruction_text(MipsDecoder::decode(*word, address), db)));
    }
    return lines;
}

}  // namespace Quillfer::Analysis
