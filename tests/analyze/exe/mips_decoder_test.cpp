// The R3000A decoder against binutils' objdump (a corpus of every table row, random words and the fixture
// images), the invariants of its tables, and the decoding edge cases callers rely on.
#include "analyze/exe/mips_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "analyze/exe/ps1_exe_parser.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// How objdump writes each instruction the decoder names. The operand pattern is a comma-separated list
// of tokens (see format_operand); `ignored` holds the fields the R3000A does not look at but objdump
// requires to be zero before it names the instruction; `writes` is the register the instruction sets.

enum class Writes { kNone, kRd, kRt, kRa, kHiLo, kCop };

struct Syntax {
    const char* mnemonic;  // the decoder's
    const char* objdump;   // objdump's name
    const char* operands;
    std::uint32_t ignored;
    Writes writes;
};

constexpr std::uint32_t kRsField = 0x03E00000, kRtField = 0x001F0000, kRdField = 0x0000F800,
                        kShamtField = 0x000007C0, kLow11 = 0x000007FF;

const Syntax kSyntax[] = {
    {"SLL", "sll", "rd,rt,sa", kRsField, Writes::kRd},
    {"SRL", "srl", "rd,rt,sa", kRsField, Writes::kRd},
    {"SRA", "sra", "rd,rt,sa", kRsField, Writes::kRd},
    {"SLLV", "sllv", "rd,rt,rs", kShamtField, Writes::kRd},
    {"SRLV", "srlv", "rd,rt,rs", kShamtField, Writes::kRd},
    {"SRAV", "srav", "rd,rt,rs", kShamtField, Writes::kRd},
    {"JR", "jr", "rs", kRtField | kRdField | kShamtField, Writes::kNone},
    {"JALR", "jalr", "jalr", kRtField | kShamtField, Writes::kRd},
    {"SYSCALL", "syscall", "code20", 0, Writes::kNone},
    {"BREAK", "break", "code10", 0, Writes::kNone},
    {"MFHI", "mfhi", "rd", kRsField | kRtField | kShamtField, Writes::kRd},
    {"MTHI", "mthi", "rs", kRtField | kRdField | kShamtField, Writes::kHiLo},
    {"MFLO", "mflo", "rd", kRsField | kRtField | kShamtField, Writes::kRd},
    {"MTLO", "mtlo", "rs", kRtField | kRdField | kShamtField, Writes::kHiLo},
    {"MULT", "mult", "rs,rt", kRdField | kShamtField, Writes::kHiLo},
    {"MULTU", "multu", "rs,rt", kRdField | kShamtField, Writes::kHiLo},
    // objdump spells the machine divide with an explicit $zero destination
    {"DIV", "div", "zero,rs,rt", kRdField | kShamtField, Writes::kHiLo},
    {"DIVU", "divu", "zero,rs,rt", kRdField | kShamtField, Writes::kHiLo},
    {"ADD", "add", "rd,rs,rt", kShamtField, Writes::kRd},
    {"ADDU", "addu", "rd,rs,rt", kShamtField, Writes::kRd},
    {"SUB", "sub", "rd,rs,rt", kShamtField, Writes::kRd},
    {"SUBU", "subu", "rd,rs,rt", kShamtField, Writes::kRd},
    {"AND", "and", "rd,rs,rt", kShamtField, Writes::kRd},
    {"OR", "or", "rd,rs,rt", kShamtField, Writes::kRd},
    {"XOR", "xor", "rd,rs,rt", kShamtField, Writes::kRd},
    {"NOR", "nor", "rd,rs,rt", kShamtField, Writes::kRd},
    {"SLT", "slt", "rd,rs,rt", kShamtField, Writes::kRd},
    {"SLTU", "sltu", "rd,rs,rt", kShamtField, Writes::kRd},
    {"BLTZ", "bltz", "rs,branch", 0, Writes::kNone},
    {"BGEZ", "bgez", "rs,branch", 0, Writes::kNone},
    {"BLTZAL", "bltzal", "rs,branch", 0, Writes::kRa},
    {"BGEZAL", "bgezal", "rs,branch", 0, Writes::kRa},
    {"J", "j", "jump", 0, Writes::kNone},
    {"JAL", "jal", "jump", 0, Writes::kRa},
    {"BEQ", "beq", "rs,rt,branch", 0, Writes::kNone},
    {"BNE", "bne", "rs,rt,branch", 0, Writes::kNone},
    {"BLEZ", "blez", "rs,branch", kRtField, Writes::kNone},
    {"BGTZ", "bgtz", "rs,branch", kRtField, Writes::kNone},
    {"ADDI", "addi", "rt,rs,simm", 0, Writes::kRt},
    {"ADDIU", "addiu", "rt,rs,simm", 0, Writes::kRt},
    {"SLTI", "slti", "rt,rs,simm", 0, Writes::kRt},
    {"SLTIU", "sltiu", "rt,rs,simm", 0, Writes::kRt},
    {"ANDI", "andi", "rt,rs,uimm", 0, Writes::kRt},
    {"ORI", "ori", "rt,rs,uimm", 0, Writes::kRt},
    {"XORI", "xori", "rt,rs,uimm", 0, Writes::kRt},
    {"LUI", "lui", "rt,uimm", kRsField, Writes::kRt},
    {"LB", "lb", "rt,mem", 0, Writes::kRt},
    {"LH", "lh", "rt,mem", 0, Writes::kRt},
    {"LWL", "lwl", "rt,mem", 0, Writes::kRt},
    {"LW", "lw", "rt,mem", 0, Writes::kRt},
    {"LBU", "lbu", "rt,mem", 0, Writes::kRt},
    {"LHU", "lhu", "rt,mem", 0, Writes::kRt},
    {"LWR", "lwr", "rt,mem", 0, Writes::kRt},
    {"SB", "sb", "rt,mem", 0, Writes::kNone},
    {"SH", "sh", "rt,mem", 0, Writes::kNone},
    {"SWL", "swl", "rt,mem", 0, Writes::kNone},
    {"SW", "sw", "rt,mem", 0, Writes::kNone},
    {"SWR", "swr", "rt,mem", 0, Writes::kNone},
    {"LWC2", "lwc2", "c2rt,mem", 0, Writes::kCop},
    {"SWC2", "swc2", "c2rt,mem", 0, Writes::kNone},
    {"MFC0", "mfc0", "rt,c0rd", kLow11, Writes::kRt},
    {"MTC0", "mtc0", "rt,c0rd", kLow11, Writes::kCop},
    // objdump knows only the exact RFE word
    {"RFE", "rfe", "", 0x01FFFFC0, Writes::kNone},
    {"MFC2", "mfc2", "rt,c2rd", kLow11, Writes::kRt},
    {"CFC2", "cfc2", "rt,c2rd", kLow11, Writes::kRt},
    {"MTC2", "mtc2", "rt,c2rd", kLow11, Writes::kCop},
    {"CTC2", "ctc2", "rt,c2rd", kLow11, Writes::kCop},
    // a GTE command is objdump's generic coprocessor operation with the 25-bit command
    {"GTE", "c2", "cofun", 0, Writes::kCop},
};

// Mnemonics without an objdump form: the decoder's names for words it does not decode, and its
// catch-all coprocessor names, which cover encodings objdump spells in several ways.
const std::set<std::string_view> kUndecodedNames = {"???", "SPECIAL?", "REGIMM?"};
const std::set<std::string_view> kCatchAllNames = {"COP0", "COP0CO", "COP2"};

const Syntax* find_syntax(std::string_view mnemonic) {
    for (const Syntax& s : kSyntax) {
        if (mnemonic == s.mnemonic) return &s;
    }
    return nullptr;
}

// objdump's general register names; register 30 is "s8" there and "$fp" here, so this is where the two
// spellings are reconciled.
std::string gpr(std::uint32_t index) {
    std::string name = MipsDecoder::register_name(index);
    if (name == "$fp") return "s8";
    return name.substr(1);
}

std::string cop0_register(std::uint32_t index) {
    static const std::map<std::uint32_t, const char*> kNames = {
        {0, "c0_index"},    {1, "c0_random"}, {2, "c0_entrylo"}, {4, "c0_context"}, {8, "c0_badvaddr"},
        {10, "c0_entryhi"}, {12, "c0_sr"},    {13, "c0_cause"},  {14, "c0_epc"},    {15, "c0_prid"},
    };
    const auto it = kNames.find(index);
    return it != kNames.end() ? it->second : fmt::format("${}", index);
}

std::string format_operand(std::string_view token, const DecodedInstruction& d) {
    if (token == "rd") return gpr(d.rd);
    if (token == "rs") return gpr(d.rs);
    if (token == "rt") return gpr(d.rt);
    if (token == "zero") return gpr(0);
    if (token == "sa") return fmt::format("{:#x}", d.shamt);
    if (token == "simm") return fmt::format("{}", d.simm);
    if (token == "uimm") return fmt::format("{:#x}", d.imm16);
    if (token == "mem") return fmt::format("{}({})", d.simm, gpr(d.rs));
    if (token == "branch") return fmt::format("{:#x}", d.branch_target);
    if (token == "jump") return fmt::format("{:#x}", d.jump_target);
    if (token == "c0rd") return cop0_register(d.rd);
    if (token == "c2rd") return fmt::format("${}", d.rd);
    if (token == "c2rt") return fmt::format("${}", d.rt);
    if (token == "cofun") return fmt::format("{:#x}", d.word & 0x01FFFFFF);
    if (token == "jalr") return d.rd == 31 ? gpr(d.rs) : gpr(d.rd) + "," + gpr(d.rs);
    if (token == "code20") {
        const std::uint32_t code = (d.word >> 6) & 0xFFFFF;
        return code == 0 ? "" : fmt::format("{:#x}", code);
    }
    if (token == "code10") {
        const std::uint32_t code1 = (d.word >> 16) & 0x3FF, code2 = (d.word >> 6) & 0x3FF;
        if (code1 == 0 && code2 == 0) return "";
        return code2 == 0 ? fmt::format("{:#x}", code1) : fmt::format("{:#x},{:#x}", code1, code2);
    }
    ADD_FAILURE() << "unknown operand token " << token;
    return "?";
}

// The decoded record in objdump's text ("mnemonic\toperands"), or none for the catch-all names.
std::optional<std::string> objdump_text(const DecodedInstruction& d) {
    if (d.format == InstructionFormat::invalid) return fmt::format(".word\t{:#x}", d.word);
    const Syntax* s = find_syntax(d.mnemonic);
    if (s == nullptr) return std::nullopt;
    std::string operands;
    std::string_view pattern = s->operands;
    while (!pattern.empty()) {
        const std::size_t comma = pattern.find(',');
        const std::string text = format_operand(pattern.substr(0, comma), d);
        if (!text.empty()) operands += (operands.empty() ? "" : ",") + text;
        pattern = comma == std::string_view::npos ? std::string_view{} : pattern.substr(comma + 1);
    }
    return operands.empty() ? std::string(s->objdump) : std::string(s->objdump) + "\t" + operands;
}

// ---------------------------------------------------------------------------------------------------
// Running objdump on a block of words placed at `base`.

std::vector<std::string> disassemble_with_objdump(const std::vector<std::uint32_t>& words,
                                                  std::uint32_t base) {
    std::vector<std::string> texts(words.size());
    std::size_t seen = 0;
    std::istringstream output(analyze_test::objdump_words(words, base));
    std::string line;
    while (std::getline(output, line)) {
        // "8fff0000:\t00000000 \tsll\tzero,zero,0x0"
        unsigned long address = 0;
        unsigned word = 0;
        int consumed = 0;
        const int fields = std::sscanf(line.c_str(), " %lx:\t%8x \t%n", &address, &word, &consumed);
        if (fields == 2 && consumed > 0 && address >= base && (address - base) % 4 == 0 &&
            (address - base) / 4 < words.size()) {
            texts[(address - base) / 4] = line.substr(consumed);
            ++seen;
        }
    }
    EXPECT_EQ(seen, words.size()) << "objdump listed a different number of words";
    return texts;
}

// ---------------------------------------------------------------------------------------------------
// Where this decoder reads a word differently from objdump on purpose: one row per class of words, with
// the reason. A word that differs is excused by the first row that covers it; everything outside these
// classes must agree exactly.

bool is_absent_on_console(std::uint8_t opcode) {
    // COP1 and COP3, JALX, and the loads and stores of coprocessors 0, 1 and 3
    static constexpr std::array<std::uint8_t, 9> kOpcodes = {17, 19, 29, 48, 49, 51, 56, 57, 59};
    return std::find(kOpcodes.begin(), kOpcodes.end(), opcode) != kOpcodes.end();
}

struct ExpectedDifference {
    const char* why;
    bool (*covers)(const DecodedInstruction& d, std::string_view objdump);
};

const ExpectedDifference kExpectedDifferences[] = {
    // the all-zero word is the canonical no-op; objdump writes it as the shift it encodes
    {"nop", [](const DecodedInstruction& d,
               std::string_view objdump) { return d.word == 0 && objdump == "sll\tzero,zero,0x0"; }},
    // the R3000A ignores these fields; objdump names the instruction only when they are zero
    {"ignored fields set",
     [](const DecodedInstruction& d, std::string_view objdump) {
         const Syntax* s = find_syntax(d.mnemonic);
         return s != nullptr && (d.word & s->ignored) != 0 && objdump.starts_with(".word");
     }},
    // objdump keeps its negate alias for a subtraction from $zero even under no-aliases
    {"negate alias",
     [](const DecodedInstruction& d, std::string_view objdump) {
         const std::string_view mnemonic = d.mnemonic;
         if ((mnemonic != "SUB" && mnemonic != "SUBU") || d.rs != 0) return false;
         return objdump == fmt::format("{}\t{},{}", mnemonic == "SUB" ? "neg" : "negu", gpr(d.rd), gpr(d.rt));
     }},
    // encodings the console's processor does not have stay undefined here; objdump knows them from
    // other MIPS processors
    {"absent on the console",
     [](const DecodedInstruction& d, std::string_view) {
         return d.format == InstructionFormat::invalid && is_absent_on_console(d.opcode);
     }},
    // COP0, COP0CO and COP2 name whole encoding groups (cfc0, bc2f, c0 ...) without their operands
    {"coprocessor catch-all",
     [](const DecodedInstruction& d, std::string_view) { return kCatchAllNames.contains(d.mnemonic); }},
};

const char* expected_difference(const DecodedInstruction& d, std::string_view objdump) {
    for (const ExpectedDifference& e : kExpectedDifferences) {
        if (e.covers(d, objdump)) return e.why;
    }
    return nullptr;
}

struct Mismatch {
    std::uint32_t address, word;
    std::string ours, theirs;
};

// Decodes every word at its address and compares it with objdump; returns the unexplained mismatches
// and counts the explained ones per class.
std::vector<Mismatch> compare_with_objdump(const std::vector<std::uint32_t>& words, std::uint32_t base,
                                           std::map<std::string, int>& explained) {
    const std::vector<std::string> theirs = disassemble_with_objdump(words, base);
    std::vector<Mismatch> mismatches;
    for (std::size_t i = 0; i < words.size() && i < theirs.size(); ++i) {
        const std::uint32_t address = base + static_cast<std::uint32_t>(i * 4);
        const DecodedInstruction d = MipsDecoder::decode(words[i], address);
        const std::optional<std::string> ours = objdump_text(d);
        if (ours && *ours == theirs[i]) continue;
        if (const char* why = expected_difference(d, theirs[i])) {
            ++explained[why];
            continue;
        }
        mismatches.push_back({address, words[i], ours.value_or(d.mnemonic), theirs[i]});
    }
    return mismatches;
}

void expect_no_mismatches(const std::vector<Mismatch>& mismatches) {
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " words decode differently from objdump";
    for (std::size_t i = 0; i < mismatches.size() && i < 25; ++i) {
        const Mismatch& m = mismatches[i];
        ADD_FAILURE() << fmt::format("{:08X}: {:08X} ours \"{}\" objdump \"{}\"", m.address, m.word, m.ours,
                                     m.theirs);
    }
}

// One word per row of every table, with register fields set and with them clear, so both the plain form
// and the ignored-field form of each row are met.
std::vector<std::uint32_t> table_corpus() {
    std::vector<std::uint32_t> words = {0};
    for (std::uint32_t op = 0; op < 64; ++op) {
        for (std::uint32_t rs : {0u, 5u}) {
            for (std::uint32_t rt : {0u, 6u}) words.push_back(op << 26 | rs << 21 | rt << 16 | 0x10);
        }
        words.push_back(op << 26 | 0x00A41234);
        words.push_back(op << 26 | 0x0004FFF8);
        words.push_back(op << 26 | 0x03FFFFFF);
    }
    for (std::uint32_t funct = 0; funct < 64; ++funct) {
        // $zero as either source, where objdump might choose another spelling
        for (std::uint32_t rs : {0u, 5u}) {
            for (std::uint32_t rt : {0u, 6u}) words.push_back(rs << 21 | rt << 16 | 7u << 11 | funct);
        }
        words.push_back(1u << 21 | 2u << 16 | 3u << 11 | funct);
        words.push_back(2u << 16 | 3u << 11 | 5u << 6 | funct);
        words.push_back(31u << 21 | 31u << 11 | funct);
        words.push_back(30u << 21 | 30u << 16 | 30u << 11 | funct);
    }
    for (std::uint32_t shamt = 0; shamt < 32; ++shamt) {
        for (std::uint32_t funct : {0u, 2u, 3u}) words.push_back(2u << 16 | 3u << 11 | shamt << 6 | funct);
    }
    for (std::uint32_t rt = 0; rt < 32; ++rt) words.push_back(1u << 26 | 3u << 21 | rt << 16 | 0xFFFC);
    for (std::uint32_t rs = 0; rs < 32; ++rs) {
        for (std::uint32_t rd = 0; rd < 32; ++rd) words.push_back(16u << 26 | rs << 21 | 8u << 16 | rd << 11);
        words.push_back(16u << 26 | rs << 21 | 16);
        words.push_back(18u << 26 | rs << 21 | 9u << 16 | 12u << 11);
        words.push_back(18u << 26 | rs << 21 | 0x3F);
    }
    words.push_back(0x42000010);  // rfe
    return words;
}

TEST(MipsDecoderOracle, EveryTableRowAndRandomWordsAgreeWithObjdump) {
    // The block starts just below a 256 MiB line: the jump at 0x8FFFFFF8 keeps segment 8, the one at
    // 0x8FFFFFFC takes segment 9 from its delay slot.
    const std::uint32_t base = 0x90000000u - 8;
    std::vector<std::uint32_t> words = {0x08000004, 0x0C000004};
    for (std::uint32_t w : table_corpus()) words.push_back(w);
    std::mt19937 rng(0x51F3D00Du);
    for (int i = 0; i < 100000; ++i) words.push_back(static_cast<std::uint32_t>(rng()));
    std::map<std::string, int> explained;
    expect_no_mismatches(compare_with_objdump(words, base, explained));
    // every class of expected difference really occurs in this corpus, so none is dead weight
    for (const ExpectedDifference& e : kExpectedDifferences) EXPECT_GT(explained[e.why], 0) << e.why;
    for (const auto& [why, count] : explained) {
        std::printf("expected difference \"%s\": %d words\n", why.c_str(), count);
    }
}

TEST(MipsDecoderOracle, FixtureImagesAgreeWithObjdump) {
    int images = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QUILLFER_FIXTURES) / "exe", ec)) {
        if (entry.path().extension() != ".exe") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string err;
        const std::optional<PS1Executable> exe = PS1ExeParser::parse_file(entry.path(), err);
        if (!exe) continue;  // an image made to be rejected is the parser's business
        const std::vector<DecodedInstruction> decoded = MipsDecoder::decode_executable(*exe);
        ASSERT_EQ(decoded.size(), exe->header.t_size / 4);
        std::vector<std::uint32_t> words;
        for (const DecodedInstruction& d : decoded) words.push_back(d.word);
        std::map<std::string, int> explained;
        expect_no_mismatches(compare_with_objdump(words, exe->header.t_addr, explained));
        ++images;
    }
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_GE(images, 1) << "no fixture images found";
}

// ---------------------------------------------------------------------------------------------------
// The tables, walked through decode: one word per row.

struct Row {
    std::string key;
    DecodedInstruction d;
};

std::vector<Row> every_table_row() {
    std::vector<Row> rows;
    const auto decode = [](std::uint32_t word) { return MipsDecoder::decode(word, 0x80010000); };
    // rs = 1 and a non-zero low half keep these words away from the special word 0
    for (std::uint32_t op = 0; op < 64; ++op) {
        if (op == 0 || op == 1 || op == 16 || op == 18) continue;  // the groups follow
        rows.push_back({fmt::format("opcode {}", op), decode(op << 26 | 1u << 21 | 0x10)});
    }
    for (std::uint32_t funct = 0; funct < 64; ++funct)
        rows.push_back({fmt::format("SPECIAL {}", funct), decode(1u << 21 | funct)});
    for (std::uint32_t rt = 0; rt < 32; ++rt) {
        rows.push_back({fmt::format("REGIMM {}", rt), decode(1u << 26 | rt << 16 | 4)});
    }
    for (std::uint32_t rs = 0; rs < 32; ++rs) {
        rows.push_back({fmt::format("COP0 {}", rs), decode(16u << 26 | rs << 21)});
        rows.push_back({fmt::format("COP2 {}", rs), decode(18u << 26 | rs << 21)});
    }
    rows.push_back({"RFE", decode(0x42000010)});
    return rows;
}

constexpr std::uint32_t kB = 1u << 0, kJ = 1u << 1, kL = 1u << 2, kS = 1u << 3, kA = 1u << 4, kN = 1u << 5,
                        kSys = 1u << 6, kBrk = 1u << 7, kRet = 1u << 8, kDs = 1u << 9;

std::uint32_t flags_of(const DecodedInstruction& d) {
    return (d.is_branch ? kB : 0) | (d.is_jump ? kJ : 0) | (d.is_load ? kL : 0) | (d.is_store ? kS : 0) |
           (d.is_alu ? kA : 0) | (d.is_nop ? kN : 0) | (d.is_syscall ? kSys : 0) | (d.is_break ? kBrk : 0) |
           (d.is_return ? kRet : 0) | (d.has_delay_slot ? kDs : 0);
}

int flag_count(const DecodedInstruction& d) {
    return std::popcount(flags_of(d));
}

TEST(MipsDecoderTables, EveryRowIsConsistent) {
    std::map<std::string, std::string> key_of_mnemonic;
    for (const Row& row : every_table_row()) {
        SCOPED_TRACE(row.key);
        const DecodedInstruction& d = row.d;
        const std::string mnemonic = d.mnemonic;
        const bool undecoded = kUndecodedNames.contains(mnemonic);
        EXPECT_EQ(d.format == InstructionFormat::invalid, undecoded) << mnemonic;
        if (d.format == InstructionFormat::invalid) {
            EXPECT_EQ(flag_count(d), 0) << mnemonic;
        }
        EXPECT_EQ(d.has_delay_slot, d.is_branch || d.is_jump) << mnemonic;
        EXPECT_FALSE(d.is_branch && d.is_jump) << mnemonic;
        EXPECT_LE(d.is_load + d.is_store + d.is_alu + d.is_syscall + d.is_break + d.is_branch + d.is_jump, 1)
            << mnemonic;
        EXPECT_EQ(d.jump_target != 0, mnemonic == "J" || mnemonic == "JAL") << mnemonic;
        // no mnemonic stands under two keys, apart from the names of whole groups
        if (!undecoded && !kCatchAllNames.contains(mnemonic) && mnemonic != "GTE") {
            const auto [it, inserted] = key_of_mnemonic.emplace(mnemonic, row.key);
            EXPECT_TRUE(inserted) << mnemonic << " also under " << it->second;
        }
        if (undecoded || kCatchAllNames.contains(mnemonic)) continue;

        // operands agree with what the flags say is read and written
        const Syntax* s = find_syntax(mnemonic);
        ASSERT_NE(s, nullptr) << mnemonic << " has no objdump form";
        const std::string_view operands = s->operands;
        const bool links = s->writes == Writes::kRa || mnemonic == "JALR";
        if (links) {
            EXPECT_TRUE(d.is_branch || d.is_jump) << mnemonic << " links but does not transfer";
        }
        if (d.is_load) {
            EXPECT_TRUE(operands.ends_with(",mem")) << mnemonic;
            EXPECT_TRUE(s->writes == Writes::kRt || s->writes == Writes::kCop) << mnemonic;
        }
        if (d.is_store) {
            EXPECT_TRUE(operands.ends_with(",mem")) << mnemonic;
            EXPECT_EQ(s->writes, Writes::kNone) << mnemonic;
        }
        if (operands.ends_with(",mem")) {
            EXPECT_TRUE(d.is_load || d.is_store) << mnemonic;
        }
        if (d.is_alu) {
            EXPECT_NE(s->writes, Writes::kNone) << mnemonic;
        }
        EXPECT_EQ(d.is_branch, operands.ends_with("branch")) << mnemonic;
        if (d.is_branch) {
            EXPECT_NE(d.branch_target, 0u) << mnemonic;
        }
        if (d.is_jump) {
            EXPECT_TRUE(operands == "jump" || operands == "rs" || operands == "jalr") << mnemonic;
        }
        if (d.is_syscall || d.is_break || d.is_store || (d.is_branch && !links)) {
            EXPECT_EQ(s->writes, Writes::kNone) << mnemonic;
        }
    }
    // every objdump form belongs to a mnemonic the decoder produces
    for (const Syntax& s : kSyntax) {
        const bool produced = key_of_mnemonic.contains(s.mnemonic) || s.mnemonic == std::string_view("GTE");
        EXPECT_TRUE(produced) << s.mnemonic;
    }
}

TEST(MipsDecoderTables, SetClassificationFlagsRecomputesWhatDecodeSets) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const DecodedInstruction d = MipsDecoder::decode(static_cast<std::uint32_t>(rng()), 0x80010000);
        DecodedInstruction copy = d;
        copy.is_branch = copy.is_load = copy.is_return = copy.is_nop = true;
        MipsDecoder::set_classification_flags(copy);
        ASSERT_EQ(flags_of(copy), flags_of(d)) << fmt::format("{:08X}", d.word);
    }
}

// ---------------------------------------------------------------------------------------------------
// Edge cases callers depend on.

TEST(MipsDecoder, DecodesTheCasesCallersDependOn) {
    struct Case {
        const char* name;
        std::uint32_t word, address;
        const char* mnemonic;
        InstructionFormat format;
        std::uint32_t flags, branch_target, jump_target;
    };
    using F = InstructionFormat;
    const Case kCases[] = {
        {"word 0 is the no-op", 0x00000000, 0x80010000, "NOP", F::r_type, kN, 0, 0},
        {"a shift by one is no no-op", 0x00000040, 0x80010000, "SLL", F::r_type, kA, 0, 0},
        {"jr $ra returns", 0x03E00008, 0x80010000, "JR", F::r_type, kJ | kDs | kRet, 0, 0},
        {"jr $t0 does not return", 0x01000008, 0x80010000, "JR", F::r_type, kJ | kDs, 0, 0},
        {"jalr $t0", 0x0100F809, 0x80010000, "JALR", F::r_type, kJ | kDs, 0, 0},
        {"syscall", 0x0000000C, 0x80010000, "SYSCALL", F::r_type, kSys, 0, 0},
        {"break", 0x0000000D, 0x80010000, "BREAK", F::r_type, kBrk, 0, 0},
        {"undefined function code", 0x00000001, 0x80010000, "SPECIAL?", F::invalid, 0, 0, 0},
        {"jump segment from the delay slot", 0x08004000, 0x8001FFFC, "J", F::j_type, kJ | kDs, 0, 0x80010000},
        {"jump across a 256 MiB line", 0x0C000004, 0x8FFFFFFC, "JAL", F::j_type, kJ | kDs, 0, 0x90000010},
        {"beq to itself", 0x1000FFFF, 0x80010000, "BEQ", F::i_type, kB | kDs, 0x80010000, 0},
        {"branch target wraps", 0x1000FFFE, 0x00000000, "BEQ", F::i_type, kB | kDs, 0xFFFFFFFC, 0},
        {"bgtz forward", 0x1C400003, 0x80010000, "BGTZ", F::i_type, kB | kDs, 0x80010010, 0},
        {"bltzal", 0x04100002, 0x80010000, "BLTZAL", F::regimm, kB | kDs, 0x8001000C, 0},
        {"undefined REGIMM has a target", 0x04120000, 0x80010000, "REGIMM?", F::invalid, 0, 0x80010004, 0},
        {"lwc0 is undefined", 48u << 26, 0x80010000, "???", F::invalid, 0, 0, 0},
        {"swc0 is undefined", 56u << 26, 0x80010000, "???", F::invalid, 0, 0, 0},
        {"COP1 is undefined", 0x44000000, 0x80010000, "???", F::invalid, 0, 0, 0},
        {"lw", 0x8FBF0010, 0x80010000, "LW", F::i_type, kL, 0, 0},
        {"sw", 0xAFBF0010, 0x80010000, "SW", F::i_type, kS, 0, 0},
        {"lwc2", 0xC8410004, 0x80010000, "LWC2", F::i_type, kL, 0, 0},
        {"swc2", 0xE8410004, 0x80010000, "SWC2", F::i_type, kS, 0, 0},
        {"lui", 0x3C018001, 0x80010000, "LUI", F::i_type, kA, 0, 0},
        {"mfc0", 0x40086000, 0x80010000, "MFC0", F::cop0, 0, 0, 0},
        {"mtc0", 0x40886000, 0x80010000, "MTC0", F::cop0, 0, 0, 0},
        {"rfe", 0x42000010, 0x80010000, "RFE", F::cop0, 0, 0, 0},
        {"other CO operation", 0x42000001, 0x80010000, "COP0CO", F::cop0, 0, 0, 0},
        {"other COP0 rs", 0x40400000, 0x80010000, "COP0", F::cop0, 0, 0, 0},
        {"GTE command", 0x4A000000, 0x80010000, "GTE", F::cop2, 0, 0, 0},
        {"GTE with every bit", 0x4BFFFFFF, 0x80010000, "GTE", F::cop2, 0, 0, 0},
        {"cfc2", 0x48400000, 0x80010000, "CFC2", F::cop2, 0, 0, 0},
        {"mfc2", 0x48020800, 0x80010000, "MFC2", F::cop2, 0, 0, 0},
        {"mtc2", 0x48820800, 0x80010000, "MTC2", F::cop2, 0, 0, 0},
        {"ctc2", 0x48C20800, 0x80010000, "CTC2", F::cop2, 0, 0, 0},
        {"coprocessor 2 branch is no branch", 0x49000005, 0x80010000, "COP2", F::cop2, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const DecodedInstruction d = MipsDecoder::decode(c.word, c.address);
        EXPECT_STREQ(d.mnemonic, c.mnemonic);
        EXPECT_STREQ(MipsDecoder::get_mnemonic(d), c.mnemonic);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(flags_of(d), c.flags);
        EXPECT_EQ(d.branch_target, c.branch_target);
        EXPECT_EQ(d.jump_target, c.jump_target);
        EXPECT_EQ(d.word, c.word);
        EXPECT_EQ(d.address, c.address);
    }
}

TEST(MipsDecoder, ExtractsEveryRawFieldOfAnyWord) {
    // an undefined word still carries all its fields
    const DecodedInstruction d = MipsDecoder::decode(0xFFFFFFFF, 0x80010000);
    EXPECT_EQ(d.format, InstructionFormat::invalid);
    EXPECT_EQ(d.opcode, 63);
    EXPECT_EQ(d.rs, 31);
    EXPECT_EQ(d.rt, 31);
    EXPECT_EQ(d.rd, 31);
    EXPECT_EQ(d.shamt, 31);
    EXPECT_EQ(d.funct, 63);
    EXPECT_EQ(d.imm16, 0xFFFF);
    EXPECT_EQ(d.simm16, -1);
    EXPECT_EQ(d.simm, -1);
    EXPECT_EQ(d.target26, 0x03FFFFFFu);
    EXPECT_EQ(flag_count(d), 0);

    const DecodedInstruction e = MipsDecoder::decode(0x27BD7FE0, 0);  // addiu $sp,$sp,0x7FE0
    EXPECT_EQ(e.simm, 0x7FE0);
    EXPECT_EQ(e.rs, 29);
    EXPECT_EQ(e.rt, 29);

    EXPECT_STREQ(MipsDecoder::get_mnemonic(DecodedInstruction{}), "???");
    DecodedInstruction no_name;
    no_name.mnemonic = nullptr;
    EXPECT_STREQ(MipsDecoder::get_mnemonic(no_name), "???");
    EXPECT_TRUE(MipsDecoder::is_nop(0));
    EXPECT_FALSE(MipsDecoder::is_nop(0x00000040));
}

TEST(MipsDecoder, NamesRegisters) {
    const std::vector<std::string> expected = {"$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3",
                                               "$t0",   "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7",
                                               "$s0",   "$s1", "$s2", "$s3", "$s4", "$s5", "$s6", "$s7",
                                               "$t8",   "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra"};
    for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(MipsDecoder::register_name(i), expected[i]) << i;
    for (std::uint32_t i : {32u, 33u, 255u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(MipsDecoder::register_name(i), "$??") << i;
    }
}

PS1Executable image_of(std::uint32_t t_addr, const std::vector<std::uint8_t>& code) {
    PS1Executable exe;
    exe.header.t_addr = t_addr;
    exe.header.t_size = static_cast<std::uint32_t>(code.size());
    exe.code = code;
    return exe;
}

TEST(MipsDecoder, DecodesEveryWholeWordOfAnImage) {
    // ten bytes hold two whole words; the two left over are no instruction
    const PS1Executable exe = image_of(0x80010000, {0x08, 0x00, 0xE0, 0x03, 0, 0, 0, 0, 0xAA, 0xBB});
    const std::vector<DecodedInstruction> decoded = MipsDecoder::decode_executable(exe);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].address, 0x80010000u);
    EXPECT_STREQ(decoded[0].mnemonic, "JR");
    EXPECT_TRUE(decoded[0].is_return);
    EXPECT_EQ(decoded[1].address, 0x80010004u);
    EXPECT_TRUE(decoded[1].is_nop);

    // the analysis guard bounds the scans, not this list
    PS1Executable guarded = image_of(0x80010000, std::vector<std::uint8_t>(16, 0));
    guarded.analysis_guard_bytes = 8;
    EXPECT_EQ(MipsDecoder::decode_executable(guarded).size(), 4u);

    // a header that claims more bytes than the code holds stops at the last readable word
    PS1Executable short_code = image_of(0x80010000, std::vector<std::uint8_t>(8, 0));
    short_code.header.t_size = 0x1000;
    EXPECT_EQ(MipsDecoder::decode_executable(short_code).size(), 2u);

    // code at the very top of the address space ends without wrapping around to 0
    const PS1Executable top = image_of(0xFFFFFFF8, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(MipsDecoder::decode_executable(top).size(), 2u);
}

}  // namespace
}  // namespace Quillfer
