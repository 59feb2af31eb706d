// Reader of the symbols file. toml11 reports every problem by exception; all of them are caught here
// and become the one "symbols.toml parse failed" message.
#include "analyze/db/symbols_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string_view>
#include <system_error>

#include <toml.hpp>

#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

namespace {

constexpr const char* kParseFailed = "symbols.toml parse failed: ";

// Reads a regular file (so the read ends) in blocks, calling take(block) for each until take returns
// false. False when the file cannot be opened or read.
template <typename Take>
bool read_blocks(const std::filesystem::path& file, Take take) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::array<char, 1 << 16> block;
    while (in.read(block.data(), block.size()) || in.gcount() > 0) {
        if (!take(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())))) return true;
    }
    return !in.bad();
}

// The whole file as bytes, in a string sized once from the file's length: a symbols file can be tens
// of megabytes, and the text is held while toml11 parses its own copy.
bool read_file(const std::filesystem::path& file, std::string& text) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size < text.max_size()) text.reserve(static_cast<std::size_t>(size));
    return read_blocks(file, [&](std::string_view block) {
        text.append(block);
        return true;
    });
}

// Whether the file holds exactly these bytes, compared block by block without a copy of the file.
bool holds_bytes(const std::filesystem::path& file, std::string_view text) {
    bool same = true;
    const bool read = read_blocks(file, [&](std::string_view block) {
        same = text.starts_with(block);
        text.remove_prefix(same ? block.size() : 0);
        return same;
    });
    return read && same && text.empty();
}

// A read-only stream over text in memory, for toml11, which parses a stream: a string stream would
// first copy the whole text.
class TextStreamBuf : public std::streambuf {
public:
    explicit TextStreamBuf(std::string_view text) {
        // the get area is only read from; streambuf asks for non-const pointers all the same
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
        const off_type base = from == std::ios_base::beg   ? 0
                              : from == std::ios_base::cur ? gptr() - eback()
                                                           : egptr() - eback();
        if (base + offset < 0 || base + offset > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + base + offset, egptr());
        return pos_type(base + offset);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

// toml11 parses nested arrays and inline tables by recursion, so a file of thousands of opening
// brackets would exhaust the stack. Brackets are counted outside strings and comments; no real
// symbols file comes near the limit.
constexpr int kMaxNesting = 128;

bool nesting_within_limit(std::string_view text) {
    int depth = 0;
    std::size_t i = 0;
    auto at = [&](std::string_view token) { return text.substr(i, token.size()) == token; };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (at("\"\"\"") || at("'''")) {
            const std::string_view close = text.substr(i, 3);
            const bool escapes = c == '"';
            i += 3;
            while (i < text.size() && !at(close)) i += (escapes && text[i] == '\\') ? 2 : 1;
            i += 3;
        } else if (c == '"' || c == '\'') {
            const bool escapes = c == '"';
            ++i;
            while (i < text.size() && text[i] != c && text[i] != '\n')
                i += (escapes && text[i] == '\\') ? 2 : 1;
            ++i;
        } else {
            if (c == '[' || c == '{') {
                if (++depth > kMaxNesting) return false;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            ++i;
        }
    }
    return true;
}

// toml11 appends [[func]] tables only to an array that [[func]] headers began: its first table's
// source region starts with "[[" (an inline array of tables has a fixed size).
// The keys an appended table may hold, each with the one kind of value read_entries takes for it.
enum class ValueKind { integer, string, boolean };
struct AppendedKey {
    std::string_view name;
    ValueKind kind;
};
constexpr AppendedKey kAppendedKeys[] = {{"pc", ValueKind::integer},
                                         {"name", ValueKind::string},
                                         {"emit", ValueKind::boolean},
                                         {"status", ValueKind::string},
                                         {"note", ValueKind::string}};

// Bytes TOML allows unescaped in a basic string (a comment also allows the quote and the backslash).
bool plain_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

// A value toml11 reads as the kind: hexadecimal digits after 0x (at most eight, so it fits), true or
// false, or a basic string without escapes.
bool plain_value(std::string_view value, ValueKind kind) {
    switch (kind) {
        case ValueKind::integer:
            return value.size() > 2 && value.size() <= 10 && value.starts_with("0x") &&
                   std::all_of(value.begin() + 2, value.end(),
                               [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        case ValueKind::boolean:
            return value == "true" || value == "false";
        case ValueKind::string:
            return value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                   std::all_of(value.begin() + 1, value.end() - 1,
                               [](char c) { return plain_byte(c) && c != '"' && c != '\\'; });
    }
    return false;
}

// One appended line: blank, a comment, a [[func]] header, or a known key of the current table, given
// once with a plain value. keys holds the current table's keys; in_table tells whether there is one.
bool plain_line(std::string_view line, bool& in_table, std::vector<std::string_view>& keys) {
    if (line.empty()) return true;
    if (line.front() == '#') return std::all_of(line.begin(), line.end(), plain_byte);
    if (line == "[[func]]") {
        in_table = true;
        keys.clear();
        return true;
    }
    const std::size_t equals = line.find(" = ");
    // a key before the first header would land in the last table of the existing text
    if (!in_table || equals == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, equals);
    const auto known = std::find_if(std::begin(kAppendedKeys), std::end(kAppendedKeys),
                                    [&](const AppendedKey& k) { return k.name == key; });
    const bool repeated = std::find(keys.begin(), keys.end(), key) != keys.end();
    if (known == std::end(kAppendedKeys) || repeated) return false;
    keys.push_back(key);
    return plain_value(line.substr(equals + 3), known->kind);
}

bool func_appendable(const toml::value& document) {
    if (!document.is_table()) return false;
    if (!document.contains("func")) return true;
    const toml::value& func = document.at("func");
    if (!func.is_array() || func.as_array().empty() || !func.as_array().front().is_table()) return false;
    const toml::detail::region_base* region = toml::detail::get_region(func.as_array().front());
    return region != nullptr && region->str().starts_with("[[");
}

void read_entries(const toml::value& document, std::vector<SymbolEntry>& entries) {
    if (!document.is_table() || !document.contains("func")) return;
    const toml::value& funcs = document.at("func");
    if (!funcs.is_array()) return;
    for (const toml::value& table : funcs.as_array()) {
        // contains() on a value that is no table throws, which fails the whole file as it should.
        if (!table.contains("pc")) continue;
        SymbolEntry entry;
        entry.pc = static_cast<std::uint32_t>(table.at("pc").as_integer());
        if (table.contains("name")) entry.name = table.at("name").as_string().str;
        if (entry.name.empty()) continue;
        if (table.contains("status")) entry.status = table.at("status").as_string().str;
        if (table.contains("note")) entry.note = table.at("note").as_string().str;
        if (table.contains("emit")) entry.emit = table.at("emit").as_boolean();
        entries.push_back(std::move(entry));
    }
}

// Reads the entries of text; source, when given, gets what a merge needs besides them (not the text).
bool read_text(std::string_view text, const std::string& name, std::vector<SymbolEntry>& entries,
               std::string& error, SymbolsSource* source) {
    entries.clear();
    // toml11 reads past the end of its buffer on some malformed sequences inside strings, so the text
    // is checked to be UTF-8 (which TOML text must be) before it is parsed.
    if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
        error = kParseFailed + name + ": not valid UTF-8 at byte " + std::to_string(bad);
        return false;
    }
    if (!nesting_within_limit(text)) {
        error =
            kParseFailed + name + ": brackets nested deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    try {
        TextStreamBuf buffer(text);
        std::istream stream(&buffer);
        const toml::value document = toml::parse(stream, name);
        read_entries(document, entries);
        if (source != nullptr) source->func_appendable = func_appendable(document);
    } catch (const std::exception& e) {
        // toml11 quotes the offending lines, which may hold control characters
        error = kParseFailed + escaped_text(e.what(), true);
        return false;
    }
    if (source != nullptr) {
        source->starts.clear();
        for (const SymbolEntry& entry : entries) source->starts.push_back(entry.pc);
        std::sort(source->starts.begin(), source->starts.end());
    }
    return true;
}

// What a path names: nothing (an empty path, a missing file, or one whose status cannot be read), a
// regular file, or something else.
enum class Found { nothing, regular_file, other };

Found find_file(const std::filesystem::path& file) {
    if (file.empty()) return Found::nothing;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return Found::nothing;
    return std::filesystem::is_regular_file(status) ? Found::regular_file : Found::other;
}

// The file's bytes into text: none when nothing is there. False with the reader's message when the
// path names no regular file, or the file cannot be read.
bool read_bytes(const std::filesystem::path& file, std::string& text, std::string& error) {
    text.clear();
    const Found found = find_file(file);
    if (found == Found::nothing) return true;
    // A folder, FIFO or device is no symbols file: reading one would fail oddly, block or look empty.
    if (found == Found::other) {
        error = kParseFailed + file.string() + " is not a regular file";
        return false;
    }
    try {
        if (read_file(file, text)) return true;
        error = kParseFailed + file.string() + " cannot be read";
    } catch (const std::exception& e) {
        error = kParseFailed + std::string(e.what());
    }
    return false;
}

// Whether read_bytes would give exactly text, found without reading the file into a copy.
bool still_holds(const std::filesystem::path& file, std::string_view text) {
    const Found found = find_file(file);
    if (found != Found::regular_file) return found == Found::nothing && text.empty();
    try {
        return holds_bytes(file, text);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool read_symbols_text(std::string_view text, const std::string& name, std::vector<SymbolEntry>& entries,
                       std::string& error) {
    return read_text(text, name, entries, error, nullptr);
}

bool appended_reads_back(const SymbolsSource& source, std::string_view grown) {
    if (!source.func_appendable || !grown.starts_with(source.text)) return false;
    std::string_view added = grown.substr(source.text.size());
    // a last line without its line end is ended by the first appended byte
    if (!source.text.empty() && source.text.back() != '\n') {
        if (!added.starts_with('\n')) return false;
        added.remove_prefix(1);
    }
    if (!added.ends_with('\n') || first_invalid_utf8(added) != std::string_view::npos) return false;
    if (!nesting_within_limit(grown)) return false;
    bool in_table = false;
    std::vector<std::string_view> keys;
    while (!added.empty()) {
        const std::size_t end = added.find('\n');
        if (!plain_line(added.substr(0, end), in_table, keys)) return false;
        added.remove_prefix(end + 1);
    }
    return true;
}

bool load_symbols(const std::filesystem::path& file, std::vector<SymbolEntry>& entries, std::string& error,
                  SymbolsSource* source) {
    entries.clear();
    std::string text;
    if (!read_bytes(file, text, error)) return false;
    SymbolsSource read{"", true, {}};
    if (!text.empty() && !read_text(text, file.string(), entries, error, &read)) return false;
    if (source != nullptr) {
        *source = std::move(read);
        source->text = std::move(text);
    }
    return true;
}

const SymbolsSource* current_symbols(const std::filesystem::path& file, const SymbolsSource* earlier,
                                     SymbolsSource& fresh, std::string& error) {
    // The file is compared with what was read before rather than read into a second copy: then a merge
    // needs no more memory than the read did.
    if (earlier != nullptr && still_holds(file, earlier->text)) return earlier;
    std::vector<SymbolEntry> entries;
    return load_symbols(file, entries, error, &fresh) ? &fresh : nullptr;
}

}  // namespace Quillfer::Analysis
