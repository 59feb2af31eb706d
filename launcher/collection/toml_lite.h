// A small line-oriented reader for the TOML/INI subset of the launcher's configuration files, the
// line reader and writer the in-place editors build on, the file replacement every writer goes through,
// and the helpers that decode raw value text. Nothing here throws or makes a message for the player; a
// failed save's reason goes to standard error. Unreadable files read as empty.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tl {

// key -> raw value text (quotes, escapes and brackets kept as written)
using Table = std::map<std::string, std::string, std::less<>>;
// table name -> table; keys before any header are in table "", [[name]] blocks are name#0, name#1, ...
using Doc = std::map<std::string, Table, std::less<>>;

// Reads a file; the empty document when it cannot be opened.
Doc read_toml(const std::filesystem::path& path);
// The same reader over bytes already in memory.
Doc parse_toml(std::string_view text);

// The raw value text, or "" when the table or key is missing.
std::string get(const Doc& doc, std::string_view table, std::string_view key);
// true for exactly "true", false for exactly "false", else the default.
bool get_bool(const Doc& doc, std::string_view table, std::string_view key, bool def);
// Integer with automatic base (0x.., 0.., decimal), trailing text ignored; the default when no digit
// is read or the value does not fit 32 bits signed.
int get_int(const Doc& doc, std::string_view table, std::string_view key, int def);
// Floating-point number, trailing text ignored; the default when nothing is read or out of range.
float get_float(const Doc& doc, std::string_view table, std::string_view key, float def);
// The raw text decoded by toml_string; the default when the raw text is empty.
std::string get_str(const Doc& doc, std::string_view table, std::string_view key, std::string_view def);

// The first line of a file, trimmed; "" when the file cannot be opened or is empty.
std::string read_first_line(const std::filesystem::path& path);

// Up to max_bytes from the start of a file (as much as could be read); "" when the path is no regular
// file or cannot be opened.
std::string read_head(const std::filesystem::path& path, std::size_t max_bytes);
// The file's lines split at LF, one trailing CR removed from each. False (lines untouched) when the
// file cannot be opened or a read fails part-way, so no editor rewrites a file it only half read.
bool read_lines(const std::filesystem::path& path, std::vector<std::string>& lines);
// Replaces the file with these lines, in the file's own line ending (CR LF when its first line has
// one, else LF), through replace_file. True when the new file is in place; on failure the file is
// untouched, the temporary file removed and the reason written to standard error.
bool write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Why replace_file failed: the system's reason, and whether the new file was made but could not be
// renamed over the old one (else it could not be made or written).
struct ReplaceFailure {
    std::error_code reason;
    bool at_rename = false;
};
// Replaces the file's bytes through a new temporary file beside it whose name no other writer shares
// ("<path>.<16 hex digits>.tmp"), every write and the close checked, the bytes forced onto the disk, a
// rename and the folder forced onto the disk, so that even a power cut leaves the old file or the new one
// whole. The new file keeps the old one's mode. True once the new file is in place: when only the
// folder's flush failed, that goes to standard error. On failure the file is untouched, the temporary
// file removed and `failure` says why.
bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceFailure& failure);
// Writes "<path>: <reason>" to standard error (the reason as error_reason words it): why a save failed,
// for callers whose message to the player has no room for it.
void print_save_failure(const std::filesystem::path& path, const std::error_code& reason);

// Sets keys of one [table] in place, keeping every other line; adds the table at the end when missing.
// Values are written exactly as given (already TOML text). True when the file was written.
bool set_keys(const std::filesystem::path& path, std::string_view table,
              const std::vector<std::pair<std::string, std::string>>& pairs);

// Without space, tab, CR and LF at both ends.
std::string trim(std::string_view text);
// The text before the first '#' outside quotes (not trimmed).
std::string strip_comment(std::string_view text);
// A TOML basic string: quotes around, a backslash before each '"' and '\', nothing else escaped.
std::string quote(std::string_view text);
// A raw value decoded as a TOML string; bare values come back unchanged.
std::string toml_string(std::string_view raw);
// The quoted elements of a raw array value, each decoded; everything else ignored.
std::vector<std::string> toml_array(std::string_view raw);

}  // namespace tl
