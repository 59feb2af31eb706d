// Listing lines of disassemble_range: the documented examples and range rules, and every word of the
// fixture programs plus a corpus of encodings checked against binutils' objdump -M no-aliases.
#include "analyze/db/disassembly.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "tests/analyze/db/exe_builder.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kBase = 0x80010000;

std::string line_of(std::uint32_t word, const AnalysisDb* db = nullptr, std::uint32_t address = kBase) {
    auto exe = exe_builder::make_exe({word}, {.t_addr = address});
    if (!exe) return "(image does not load)";
    std::vector<std::string> lines = disassemble_range(*exe, address, address + 4, db);
    return lines.size() == 1 ? lines[0] : "(no line)";
}

TEST(ListingLine, DocumentedForms) {
    struct Case {
        const char* name;
        std::uint32_t word;
        const char* line;
    };
    const Case kCases[] = {
        {"frame", 0x27BDFFE8, "80010000  27BDFFE8  addiu   $sp, $sp, -24"},
        {"load", 0x8FBF0010, "80010000  8FBF0010  lw      $ra, 16($sp)"},
        {"return", 0x03E00008, "80010000  03E00008  jr      $ra"},
        {"nop", 0x00000000, "80010000  00000000  nop"},
        {"shift amount in decimal", 0x00042080, "80010000  00042080  sll     $a0, $a0, 2"},
        {"register 30", 0x03C0F809, "80010000  03C0F809  jalr    $ra, $fp"},
        {"lui", 0x3C048001, "80010000  3C048001  lui     $a0, 0x8001"},
        {"ori", 0x34840012, "80010000  34840012  ori     $a0, $a0, 0x0012"},
        {"branch", 0x1080FFFF, "80010000  1080FFFF  beq     $a0, $zero, 0x80010000"},
        {"regimm branch", 0x04810002, "80010000  04810002  bgez    $a0, 0x8001000C"},
        {"undefined regimm keeps its name", 0x04920002, "80010000  04920002  regimm? $a0, 0x8001000C"},
        // an eight-letter mnemonic fills its column, so no space follows it
        {"undefined special keeps its name", 0x0085303F, "80010000  0085303F  special?$a2, $a0, $a1"},
        {"opcode above 58", 0xFC000000, "80010000  FC000000  .word   0xFC000000"},
        {"coprocessor 0 load", 0xC0000000, "80010000  C0000000  .word   0xC0000000"},
        {"gte load with general names", 0xC8850004, "80010000  C8850004  lwc2    $a1, 4($a0)"},
        {"gte store", 0xE8850004, "80010000  E8850004  swc2    $a1, 4($a0)"},
        {"syscall alone", 0x0000000C, "80010000  0000000C  syscall"},
        {"break alone", 0x0001000D, "80010000  0001000D  break"},
        {"divide", 0x0085001A, "80010000  0085001A  div     $a0, $a1"},
        {"move from hi", 0x00001010, "80010000  00001010  mfhi    $v0"},
        {"move to lo", 0x00800013, "80010000  00800013  mtlo    $a0"},
        {"variable shift: rt shifted by rs", 0x00A42004, "80010000  00A42004  sllv    $a0, $a0, $a1"},
        {"coprocessor 0 move", 0x40026000, "80010000  40026000  mfc0    $t4, $zero, $v0"},
        {"gte command", 0x4A180001, "80010000  4A180001  gte     $zero, $s0, $t8"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_of(c.word), c.line);
    }
}

TEST(ListingLine, JumpTargetsNamedOnlyAtFunctionStarts) {
    AnalysisDb db;
    FunctionRecord f;
    f.addr = 0x80010040;
    f.end = 0x80010080;
    f.name = "draw_sprite";
    db.functions.push_back(f);
    EXPECT_EQ(line_of(0x0C004010, &db), "80010000  0C004010  jal     0x80010040 <draw_sprite>");
    EXPECT_EQ(line_of(0x0C004010), "80010000  0C004010  jal     0x80010040");
    EXPECT_EQ(line_of(0x08004010, &db), "80010000  08004010  j       0x80010040 <draw_sprite>");
    EXPECT_EQ(line_of(0x0C004011, &db), "80010000  0C004011  jal     0x80010044");
    // branches are never annotated
    EXPECT_EQ(line_of(0x1000000F, &db), "80010000  1000000F  beq     $zero, $zero, 0x80010040");
}

TEST(ListingRange, Bounds) {
    auto exe = exe_builder::make_exe({0x27BDFFE8, 0x8FBF0010, 0x03E00008, 0x00000000});
    ASSERT_TRUE(exe);
    struct Case {
        const char* name;
        std::uint32_t from, to;
        std::size_t lines;
    };
    const Case kCases[] = {
        {"empty range", kBase, kBase, 0},
        {"one byte asks for a whole word", kBase, kBase + 1, 1},
        {"reversed range", kBase + 8, kBase, 0},
        {"below the load address", kBase - 4, kBase + 16, 0},
        {"runs past the end", kBase + 8, kBase + 64, 2},
        {"whole image", kBase, kBase + 16, 4},
        {"unaligned start stops at the last whole word", kBase + 2, kBase + 16, 3},
        {"at the end", kBase + 16, kBase + 32, 0},
        {"top of the address space", 0xFFFFFFF0, 0xFFFFFFFF, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disassemble_range(*exe, c.from, c.to, nullptr).size(), c.lines);
    }
    const std::vector<std::string> unaligned = disassemble_range(*exe, kBase + 2, kBase + 3, nullptr);
    ASSERT_EQ(unaligned.size(), 1u);
    EXPECT_EQ(unaligned[0].substr(0, 18), "80010002  001027BD");
}

TEST(ListingRange, GuardDoesNotShortenTheListing) {
    auto exe = exe_builder::make_exe({0x27BDFFE8, 0x03E00008, 0x00000000, 0x12345678}, {.guard = 8});
    ASSERT_TRUE(exe);
    EXPECT_EQ(disassemble_range(*exe, kBase, kBase + 16, nullptr).size(), 4u);
}

// ---------------------------------------------------------------------------------------------------
// The listing against objdump. Our text is turned into objdump's spelling (register names without '$',
// "s8" for register 30, operands joined by ',', hexadecimal targets without "0x", shift amounts in
// hexadecimal); objdump's own annotations of branch targets are dropped since the listing names only
// j/jal targets that start a function. What cannot be made equal is an intended difference below.

std::string objdump_register(const std::string& ours) {
    if (ours == "$fp") return "s8";
    return ours.substr(1);
}

// Our listing text in objdump's spelling; "" when the instruction spells its operands on purpose
// differently (see intended_difference).
std::string to_objdump_spelling(const std::string& text, const DecodedInstruction& d) {
    if (text == "nop") return "sll\tzero,zero,0x0";
    if (text.starts_with(".word")) return ".word\t" + fmt::format("{:#010x}", d.word);
    const std::size_t space = text.find(' ');
    const std::string mnemonic = text.substr(0, space);
    std::vector<std::string> operands;
    if (space != std::string::npos) {
        std::string rest = text.substr(text.find_first_not_of(' ', space));
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t comma = rest.find(", ", start);
            if (comma == std::string::npos) comma = rest.size();
            operands.push_back(rest.substr(start, comma - start));
            start = comma + 2;
        }
    }
    const bool transfer = d.opcode >= 1 && d.opcode <= 7;
    const bool shift = d.opcode == 0 && (d.funct == 0 || d.funct == 2 || d.funct == 3);
    const bool cop_access = d.opcode == 50 || d.opcode == 58;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        std::string& op = operands[i];
        const std::size_t paren = op.find("($");
        if (cop_access && i == 0) {
            op = fmt::format("${}", d.rt);  // objdump numbers the GTE data register
        } else if (op.starts_with("$")) {
            op = objdump_register(op);
        } else if (paren != std::string::npos && op.ends_with(")")) {
            op = op.substr(0, paren) + "(" + objdump_register(op.substr(paren + 1, op.size() - paren - 2)) +
                 ")";
        } else if (op.starts_with("0x") && transfer) {
            std::string annotation;
            if (std::size_t sp = op.find(' '); sp != std::string::npos) {
                annotation = op.substr(sp);
                op = op.substr(0, sp);
            }
            op = fmt::format("{:x}", std::stoul(op, nullptr, 16)) + annotation;
        } else if (op.starts_with("0x")) {
            op = fmt::format("{:#x}", std::stoul(op, nullptr, 16));
        } else if (shift && i == 2) {
            op = fmt::format("{:#x}", std::stoul(op));
        }
    }
    // objdump writes the machine divide with its $zero destination, and jalr's $ra destination not at all
    if (d.opcode == 0 && (d.funct == 26 || d.funct == 27)) operands.insert(operands.begin(), "zero");
    if (d.opcode == 0 && d.funct == 9 && d.rd == 31) operands.erase(operands.begin());
    std::string joined;
    for (const std::string& op : operands) joined += (joined.empty() ? "" : ",") + op;
    return joined.empty() ? mnemonic : mnemonic + "\t" + joined;
}

// objdump annotates every target with the nearest symbol; ours names only j/jal targets that start a
// function, so "<sym+0x..>" and branch annotations are dropped before comparing.
std::string without_foreign_annotation(std::string theirs, const DecodedInstruction& d) {
    // without symbols (a raw binary) objdump writes targets with "0x"; with them, bare and annotated
    if (d.opcode >= 1 && d.opcode <= 7) {
        const std::size_t last = theirs.find_last_of(",\t");
        if (last != std::string::npos && theirs.compare(last + 1, 2, "0x") == 0) theirs.erase(last + 1, 2);
    }
    const std::size_t open = theirs.find(" <");
    if (open == std::string::npos) return theirs;
    const bool jump = d.opcode == 2 || d.opcode == 3;
    if (jump && theirs.find('+', open) == std::string::npos) return theirs;
    return theirs.substr(0, open);
}

// Where the listing writes a word differently from objdump on purpose.
const char* intended_difference(const DecodedInstruction& d, const std::string& ours,
                                const std::string& theirs) {
    // the R3000A executes words whose unused fields are set; objdump refuses to name them
    if (d.format != InstructionFormat::invalid && theirs.starts_with(".word")) return "ignored fields set";
    // the console has no COP1/COP3, no coprocessor 0/1/3 loads and stores: a data word for us
    if (d.format == InstructionFormat::invalid && ours.starts_with(".word")) return "absent on the console";
    // undefined SPECIAL and REGIMM codes keep the decoder's name with plain register operands
    if (d.format == InstructionFormat::invalid) return "undefined code keeps its name";
    // coprocessor words are listed with the generic three-register operands
    if (d.opcode == 16 || d.opcode == 18) return "coprocessor operands";
    // the code field of syscall and break is not listed
    if (d.opcode == 0 && (d.funct == 12 || d.funct == 13)) {
        return theirs.starts_with(d.funct == 12 ? "syscall" : "break") ? "trap code" : nullptr;
    }
    // objdump keeps its negate alias for a subtraction from $zero even under no-aliases
    if (d.opcode == 0 && (d.funct == 34 || d.funct == 35) && d.rs == 0 && theirs.starts_with("neg")) {
        return "negate alias";
    }
    return nullptr;
}

struct ObjdumpLine {
    std::uint32_t address;
    std::uint32_t word;
    std::string text;
};

std::vector<ObjdumpLine> parse_objdump(std::istream& in) {
    std::vector<ObjdumpLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        unsigned long address = 0;
        unsigned word = 0;
        int consumed = 0;
        if (std::sscanf(line.c_str(), " %lx:\t%8x \t%n", &address, &word, &consumed) == 2 && consumed > 0) {
            lines.push_back({static_cast<std::uint32_t>(address), word, line.substr(consumed)});
        }
    }
    return lines;
}

// Compares our line for each objdump line; counts the intended differences by class.
void compare(const PS1Executable& exe, const AnalysisDb* db, const std::vector<ObjdumpLine>& theirs,
             std::map<std::string, int>& explained, int& checked) {
    int failures = 0;
    for (const ObjdumpLine& t : theirs) {
        const std::vector<std::string> lines = disassemble_range(exe, t.address, t.address + 4, db);
        ASSERT_EQ(lines.size(), 1u) << fmt::format("{:08X}", t.address);
        const std::string& line = lines[0];
        ++checked;
        EXPECT_EQ(line.substr(0, 20), fmt::format("{:08X}  {:08X}  ", t.address, t.word));
        const DecodedInstruction d = MipsDecoder::decode(t.word, t.address);
        const std::string ours = line.substr(20);
        const std::string expected = without_foreign_annotation(t.text, d);
        if (to_objdump_spelling(ours, d) == expected) continue;
        if (const char* why = intended_difference(d, ours, t.text)) {
            ++explained[why];
            continue;
        }
        if (++failures <= 25) {
            ADD_FAILURE() << fmt::format("{:08X}: ours \"{}\" -> \"{}\", objdump \"{}\"", t.address, ours,
                                         to_objdump_spelling(ours, d), t.text);
        }
    }
}

TEST(ListingOracle, EveryFixtureWordMatchesObjdump) {
    const fs::path dir = fs::path(QUILLFER_FIXTURES) / "exe";
    int checked = 0;
    int images = 0;
    std::map<std::string, int> explained;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const fs::path path = entry.path();
        if (path.extension() != ".exe") continue;
        fs::path stem = path;
        stem.replace_extension();
        std::ifstream dump(stem.string() + ".objdump.txt");
        std::ifstream symbols(stem.string() + ".funcs.txt");
        if (!dump || !symbols) continue;
        SCOPED_TRACE(path.filename().string());
        std::string err;
        std::optional<PS1Executable> exe = PS1ExeParser::parse_file(path, err);
        ASSERT_TRUE(exe) << err;
        // the ELF's function symbols stand in for the analysis, so jal targets carry objdump's names
        AnalysisDb db;
        std::string line;
        while (std::getline(symbols, line)) {
            std::istringstream fields(line);
            FunctionRecord f;
            std::uint32_t size = 0;
            fields >> std::hex >> f.addr >> size >> f.name;
            f.end = f.addr + size;
            if (!f.name.empty()) db.functions.push_back(f);
        }
        sort_functions_unique(db.functions);
        compare(*exe, &db, parse_objdump(dump), explained, checked);
        ++images;
    }
    EXPECT_GE(images, 5);
    EXPECT_GT(checked, 300);
    for (const auto& [why, count] : explained)
        std::printf("  intended difference \"%s\": %d words\n", why.c_str(), count);
}

// The reference listing of words placed at kBase.
std::vector<ObjdumpLine> objdump_words(const std::vector<std::uint32_t>& words) {
    std::istringstream in(analyze_test::objdump_words(words, kBase));
    return parse_objdump(in);
}

TEST(ListingOracle, EncodingCorpusMatchesObjdump) {
    std::vector<std::uint32_t> words;
    // every primary opcode, SPECIAL function and REGIMM code with varied fields
    for (std::uint32_t op = 0; op < 64; ++op) words.push_back(op << 26 | 4u << 21 | 5u << 16 | 0x8FF0);
    for (std::uint32_t funct = 0; funct < 64; ++funct)
        words.push_back(4u << 21 | 5u << 16 | 6u << 11 | funct);
    for (std::uint32_t rt = 0; rt < 32; ++rt) words.push_back(1u << 26 | 30u << 21 | rt << 16 | 0xFFFE);
    for (std::uint32_t rs = 0; rs < 32; ++rs) {
        words.push_back(16u << 26 | rs << 21 | 2u << 16 | 12u << 11);
        words.push_back(18u << 26 | rs << 21 | 2u << 16 | 12u << 11);
    }
    std::mt19937 random(20261217);
    for (int i = 0; i < 3000; ++i) words.push_back(random());
    const std::vector<ObjdumpLine> theirs = objdump_words(words);
    ASSERT_EQ(theirs.size(), words.size());
    std::vector<std::uint32_t> image = words;
    auto exe = exe_builder::make_exe(image);
    ASSERT_TRUE(exe);
    std::map<std::string, int> explained;
    int checked = 0;
    compare(*exe, nullptr, theirs, explained, checked);
    for (const auto& [why, count] : explained)
        std::printf("  intended difference \"%s\": %d words\n", why.c_str(), count);
}

}  // namespace
}  // namespace Quillfer::Analysis
