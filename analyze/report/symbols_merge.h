// The symbols merge (--emit-symbols): appends a [[func]] table for every good-enough function that
// the developer's symbols file does not list yet, keeping everything already in it.
#pragma once

#include <filesystem>
#include <string>

#include "analyze/db/analysis_db.h"

namespace Quillfer::Analysis {

// Appends the new functions graded minimum or better (when collect is set) and prints one summary line
// on standard output. The file is replaced whole through a temporary file, and only when the grown text
// reads back as a symbols file; with nothing new it is not touched. False with the message in error
// when the file does not parse, cannot be read, or the grown text cannot be written or read back.
// earlier, when given, is the analysis's reading of the same file: while the file still holds those
// bytes it is not parsed again.
bool write_symbols_toml(const AnalysisDb& db, const std::filesystem::path& path, Confidence minimum,
                        bool collect, std::string& error, const SymbolsSource* earlier = nullptr);

}  // namespace Quillfer::Analysis
