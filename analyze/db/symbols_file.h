// The symbols file (symbols.toml): hand-edited [[func]] tables naming function starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/db/analysis_db.h"

namespace Quillfer::Analysis {

// What a reading saw besides the entries' names, kept for a merge into the same file: the merge then
// needs no second parse of an unchanged file, and text appended to it is checked without reading the
// whole file again.
struct SymbolsSource {
    std::string text;                   // the bytes read; empty when there is no file
    bool func_appendable = false;       // func is absent, or an array of [[func]] tables that more may follow
    std::vector<std::uint32_t> starts;  // the pc of every entry, ascending, repeats kept
};

// Reads the [[func]] entries of a symbols file in file order; entries without a pc or a name are
// skipped. An empty path or a missing file is success with no entries. False, with
// "symbols.toml parse failed: <reason>" in error, when the file is no regular file or does not parse.
// entries is cleared first in every case; source, when given, is filled on success.
bool load_symbols(const std::filesystem::path& file, std::vector<SymbolEntry>& entries, std::string& error,
                  SymbolsSource* source = nullptr);

// The same reading of symbols text already in memory; name stands for the file in messages.
bool read_symbols_text(std::string_view text, const std::string& name, std::vector<SymbolEntry>& entries,
                       std::string& error);

// The reading of the file as it is now, for a merge into it: `earlier` itself when the file still holds
// the bytes earlier was read from (a missing file holds none), else a new reading left in fresh. Null,
// with load_symbols's message in error, when the file does not read now.
const SymbolsSource* current_symbols(const std::filesystem::path& file, const SymbolsSource* earlier,
                                     SymbolsSource& fresh, std::string& error);

// Whether grown, the source text followed by appended lines, surely reads back as a symbols file,
// judged from the appended lines alone. They must be blank lines, comments, [[func]] headers and
// pc, name, status, note and emit keys of their types with plain values. False means not known: the
// caller then reads the whole grown text.
bool appended_reads_back(const SymbolsSource& source, std::string_view grown);

}  // namespace Quillfer::Analysis
