// The annotated disassembly listing (--disasm): a commented header per function, a label before each
// basic block but the first, and the function's instructions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Quillfer {
struct PS1Executable;
}

namespace Quillfer::Analysis {

struct AnalysisDb;

// Lists the record at or containing `at` (data records too), or every code function when at is 0.
// False with "cannot write <path>" when the file cannot be written, or with
// "no function at or containing 0xADDR" when no record holds `at` (the file is then left empty).
bool write_disasm(const AnalysisDb& db, const PS1Executable& executable, std::uint32_t at,
                  const std::filesystem::path& path, std::string& message);

}  // namespace Quillfer::Analysis
