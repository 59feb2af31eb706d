// Test helpers for function discovery and jump tables: images built from words, the fixture images and
// their ELF truth (symbols from the ELF file itself, instructions from objdump's listing).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analyze/exe/ps1_exe_parser.h"

namespace discovery_test {

inline constexpr std::uint32_t kBase = 0x80010000;

// An image whose program bytes are `words`, loaded at t_addr (entry point = t_addr).
Quillfer::PS1Executable make_exe(const std::vector<std::uint32_t>& words, std::uint32_t t_addr = kBase,
                                 std::uint32_t guard_bytes = 0);

// Names of the fixture programs in tests/fixtures/exe (without extension).
std::vector<std::string> fixture_names();

// tests/fixtures/exe/<name>.exe, parsed; fails the test when it does not load.
Quillfer::PS1Executable load_fixture(const std::string& name);

struct ElfSymbol {
    std::uint32_t value = 0;
    std::uint32_t size = 0;
    bool is_function = false;
};
// Every named symbol of tests/fixtures/exe/<name>.elf, read from its symbol table.
std::map<std::string, ElfSymbol> read_elf_symbols(const std::string& name);

struct ObjdumpLine {
    std::uint32_t address = 0;
    std::uint32_t word = 0;
    std::string mnemonic;  // objdump's, lower case
    std::string operands;
};
// The instruction lines of tests/fixtures/exe/<name>.objdump.txt.
std::vector<ObjdumpLine> read_objdump(const std::string& name);

// Encoders for hand-made code.
std::uint32_t i_type(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm);
std::uint32_t r_type(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t shamt,
                     std::uint32_t funct);
std::uint32_t j_type(std::uint32_t op, std::uint32_t target);
// A branch at `at` to `to` (opcode op, registers rs and rt).
std::uint32_t branch(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t at,
                     std::uint32_t to);

inline constexpr std::uint32_t kNop = 0;
inline constexpr std::uint32_t kJrRa = 0x03E00008;

}  // namespace discovery_test
