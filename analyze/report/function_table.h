// The function table (--emit-tsv): one tab-separated row per function record, for people and
// spreadsheets, and the input of the comparison with an earlier run (--diff).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>

namespace Quillfer::Analysis {

struct AnalysisDb;

// What the comparison keeps of one row of an earlier table.
struct Prev {
    std::uint32_t size = 0;
    std::string name;
    std::string confidence;
};

// Rows of an earlier table by address; a later row for an address replaces an earlier one.
using PrevTable = std::map<std::uint32_t, Prev>;

// Writes the header and one row per function record, data records included. False with
// "cannot write <path>" in message when the file cannot be created or written.
bool write_tsv(const AnalysisDb& db, const std::filesystem::path& path, std::string& message);

// Adds the rows of an earlier table's text; the first line is taken as the header, malformed rows
// are skipped.
void read_prev_rows(std::istream& in, PrevTable& rows);

// Reads an earlier table; the first line is taken as the header and malformed rows are skipped.
// False with "cannot read <path>" in message when it is no readable file.
bool read_prev_table(const std::filesystem::path& path, PrevTable& rows, std::string& message);

// The comparison text of the current database against an earlier table named path_text.
std::string diff_text(const AnalysisDb& db, const std::string& path_text, const PrevTable& rows);

// Reads the earlier table at path and prints the comparison on standard output. False with
// "cannot read <path>" in message, and nothing printed, when the table cannot be read.
bool print_diff(const AnalysisDb& db, const std::filesystem::path& path, std::string& message);

}  // namespace Quillfer::Analysis
