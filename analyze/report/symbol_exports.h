// Hand-offs to other tools: the symbol address list (--emit-symbol-addrs) and the Ghidra import
// script (--emit-ghidra), both over the code functions of the database.
#pragma once

#include <filesystem>
#include <string>

namespace Quillfer::Analysis {

struct AnalysisDb;

// "name = 0xADDR; // type:func size:0x.. conf:.." per code function. False with "cannot write <file>"
// in error when the file cannot be created or written.
bool write_symbol_addrs(const AnalysisDb& db, const std::filesystem::path& file, std::string& error);

// A Python script for Ghidra that creates and names the code functions, notes their grade and
// bookmarks the unresolved indirect sites. False with "cannot write <file>" in error on failure.
bool write_ghidra_script(const AnalysisDb& db, const std::filesystem::path& file, std::string& error);

}  // namespace Quillfer::Analysis
