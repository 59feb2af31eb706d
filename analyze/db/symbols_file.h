// The symbols file (symbols.toml): hand-edited [[func]] tables naming function starts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/db/analysis_db.h"

namespace Quillfer::Analysis {

// Reads the [[func]] entries of a symbols file in file order; entries without a pc or a name are
// skipped. An empty path or a missing file is success with no entries. False, with
// "symbols.toml parse failed: <reason>" in error, when the file is no regular file or does not parse.
// entries is cleared first in every case.
bool load_symbols(const std::filesystem::path& file, std::vector<SymbolEntry>& entries, std::string& error);

// The same reading of symbols text already in memory; name stands for the file in messages.
bool read_symbols_text(std::string_view text, const std::string& name, std::vector<SymbolEntry>& entries,
                       std::string& error);

}  // namespace Quillfer::Analysis
