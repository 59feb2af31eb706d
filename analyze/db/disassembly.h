// Annotated disassembly: listing lines "AAAAAAAA  WWWWWWWW  text" for a stretch of the loaded program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace Quillfer {
struct PS1Executable;
struct DecodedInstruction;
}  // namespace Quillfer

namespace Quillfer::Analysis {

struct AnalysisDb;

// One line per word from `from` while below `to`, stopping at the first word that is not wholly loaded.
// With a database, j and jal targets that are function starts carry the function's name.
std::vector<std::string> disassemble_range(const PS1Executable& exe, std::uint32_t from, std::uint32_t to,
                                           const AnalysisDb* db);

// Appends the listing line of the word at address, without a line end: the writers format many
// thousands of lines into one buffer. False, appending nothing, when the word is not wholly loaded.
bool append_listing_line(fmt::memory_buffer& text, const PS1Executable& exe, std::uint32_t address,
                         const AnalysisDb* db);

// The assembler-style text of one decoded instruction (the third field of a listing line).
std::string instruction_text(const DecodedInstruction& instruction, const AnalysisDb* db);

}  // namespace Quillfer::Analysis
