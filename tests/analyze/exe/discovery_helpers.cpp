// Test helpers for function discovery and jump tables (see discovery_helpers.h).
#include "discovery_helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace discovery_test {

namespace {

namespace fs = std::filesystem;

// QUILLFER_FIXTURES must be a string supplied by the build. A program's .exe, .elf and
// .objdump.txt share one stem in this folder, so one name reaches all three.
const fs::path kExeFixtures = fs::path(QUILLFER_FIXTURES) / "exe";

// A file that cannot be opened gives an empty vector and no error; read_elf_symbols turns that
// into a test failure through its size check.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads past the end give 0 instead of failing. The top byte is widened before its shift, because
// a byte promoted to int would be shifted into the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Stops at the NUL or at the end of the buffer; a start beyond the end gives an empty string.
std::string c_string(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::string s;
    while (at < b.size() && b[at] != 0) s.push_back(static_cast<char>(b[at++]));
    return s;
}

}  // namespace

Quillfer::PS1Executable make_exe(const std::vector<std::uint32_t>& words, std::uint32_t t_addr,
                                 std::uint32_t guard_bytes) {
    Quillfer::PS1Executable exe;
    std::memcpy(exe.header.magic, "PS-X EXE", 8);
    exe.header.pc0 = t_addr;
    exe.header.t_addr = t_addr;
    exe.header.t_size = static_cast<std::uint32_t>(words.size() * 4);
    for (std::uint32_t w : words) {
        // Low byte first whatever the host's order: 0x03E00008 is stored as 08 00 E0 03.
        for (int i = 0; i < 4; ++i) exe.code.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    exe.analysis_guard_bytes = guard_bytes;
    return exe;
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kExeFixtures, ec)) {
        if (entry.path().extension() == ".exe") names.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified, so sorting keeps the list the same between runs.
    std::sort(names.begin(), names.end());
    return names;
}

Quillfer::PS1Executable load_fixture(const std::string& name) {
    std::string err;
    auto exe = Quillfer::PS1ExeParser::parse_file(kExeFixtures / (name + ".exe"), err);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the caller goes on with an empty executable.
    EXPECT_TRUE(exe.has_value()) << name << ": " << err;
    return exe ? std::move(*exe) : Quillfer::PS1Executable{};
}

std::map<std::string, ElfSymbol> read_elf_symbols(const std::string& name) {
    const std::vector<std::uint8_t> elf = read_bytes(kExeFixtures / (name + ".elf"));
    std::map<std::string, ElfSymbol> symbols;
    // 52 bytes is the size of a 32-bit ELF header. The literal is split because E is a hex digit
    // and would otherwise be read as part of the \x7F escape.
    if (elf.size() < 52 || std::memcmp(elf.data(),
                                       "\x7F"
                                       "ELF",
                                       4) != 0) {
        ADD_FAILURE() << name << ".elf is not an ELF file";
        return symbols;
    }
    const std::uint32_t shoff = le32(elf, 0x20);
    const std::uint16_t shentsize = le16(elf, 0x2E);
    const std::uint16_t shnum = le16(elf, 0x30);
    for (std::uint32_t i = 0; i < shnum; ++i) {
        const std::size_t sh = shoff + std::size_t{i} * shentsize;
        if (le32(elf, sh + 4) != 2) continue;  // SHT_SYMTAB
        const std::uint32_t offset = le32(elf, sh + 16);
        const std::uint32_t size = le32(elf, sh + 20);
        const std::uint32_t link = le32(elf, sh + 24);
        const std::uint32_t entsize = le32(elf, sh + 36);
        // For a symbol table, the link field is the section index of its string table; symbol
        // names are offsets into that section.
        const std::uint32_t strtab = le32(elf, shoff + std::size_t{link} * shentsize + 16);
        // An entry size of 0 would never advance, so it skips the table; a partial entry at the
        // end is not read.
        for (std::uint32_t at = offset; entsize != 0 && at + entsize <= offset + size; at += entsize) {
            const std::string sym_name = c_string(elf, strtab + le32(elf, at));
            if (sym_name.empty()) continue;
            // The low four bits hold the symbol's type, the high four its binding.
            const bool is_function = (elf[at + 12] & 0xF) == 2;  // STT_FUNC
            // When a name occurs twice, the later entry replaces the earlier one.
            symbols[sym_name] = {le32(elf, at + 4), le32(elf, at + 8), is_function};
        }
    }
    return symbols;
}

std::vector<ObjdumpLine> read_objdump(const std::string& name) {
    std::ifstream in(kExeFixtures / (name + ".objdump.txt"));
    std::vector<ObjdumpLine> lines;
    std::string line;
    // "80010000:\t3c1d801f \tlui\tsp,0x801f"; labels, headers and "..." lines do not have this shape
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, word, mnemonic, operands;
        if (!(fields >> address >> word >> mnemonic)) continue;
        if (address.size() != 9 || address.back() != ':' || word.size() != 8) continue;
        // The first character that is not a hex digit must be the colon at index 8.
        if (address.find_first_not_of("0123456789abcdef", 0) != 8) continue;
        if (word.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        // An instruction without operands, such as nop, leaves the string empty.
        std::getline(fields >> std::ws, operands);
        lines.push_back({static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)),
                         static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)), mnemonic, operands});
    }
    return lines;
}

std::uint32_t i_type(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
    // The mask keeps a negative immediate out of the register fields: -4 becomes 0xFFFC.
    return (op << 26) | (rs << 21) | (rt << 16) | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}

std::uint32_t r_type(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t shamt,
                     std::uint32_t funct) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (shamt << 6) | funct;
}

std::uint32_t j_type(std::uint32_t op, std::uint32_t target) {
    // The top four address bits are dropped, as the processor takes them from pc + 4: 0x80012340
    // is encoded as 0x48D0.
    return (op << 26) | ((target >> 2) & 0x03FFFFFF);
}

std::uint32_t branch(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t at,
                     std::uint32_t to) {
    // Offsets count words from the delay slot, and the signed cast makes backward ones negative:
    // from 0x80010000 to 0x8000FFF0 is -20 bytes, so -5. Both addresses should be word-aligned,
    // since the division drops a remainder.
    const std::int32_t offset = static_cast<std::int32_t>(to - (at + 4)) / 4;
    return i_type(op, rs, rt, offset);
}

}  // namespace discovery_test
