// Reader of the symbols file. toml11 reports every problem by exception; all of them are caught here
// and become the one "symbols.toml parse failed" message.
#include "analyze/db/symbols_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include <toml.hpp>

#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

namespace {

constexpr const char* kParseFailed = "symbols.toml parse failed: ";

// The whole file as bytes; only called for a regular file, so the read ends.
bool read_file(const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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
            while (i < text.size() && text[i] != c && text[i] != '\n') i += (escapes && text[i] == '\\') ? 2 : 1;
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

}  // namespace

bool read_symbols_text(std::string_view text, const std::string& name, std::vector<SymbolEntry>& entries,
                       std::string& error) {
    entries.clear();
    // toml11 reads past the end of its buffer on some malformed sequences inside strings, so the text
    // is checked to be UTF-8 (which TOML text must be) before it is parsed.
    if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
        error = kParseFailed + name + ": not valid UTF-8 at byte " + std::to_string(bad);
        return false;
    }
    if (!nesting_within_limit(text)) {
        error = kParseFailed + name + ": brackets nested deeper than " + std::to_string(kMaxNesting) +
                " levels";
        return false;
    }
    try {
        std::istringstream stream{std::string(text)};
        read_entries(toml::parse(stream, name), entries);
    } catch (const std::exception& e) {
        // toml11 quotes the offending lines, which may hold control characters
        error = kParseFailed + escaped_text(e.what(), true);
        return false;
    }
    return true;
}

bool load_symbols(const std::filesystem::path& file, std::vector<SymbolEntry>& entries, std::string& error) {
    entries.clear();
    if (file.empty()) return true;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return true;

    const std::string name = file.string();
    // A folder, FIFO or device is no symbols file: reading one would fail oddly, block or look empty.
    if (!std::filesystem::is_regular_file(status)) {
        error = kParseFailed + name + " is not a regular file";
        return false;
    }
    std::string text;
    try {
        if (!read_file(file, text)) {
            error = kParseFailed + name + " cannot be read";
            return false;
        }
    } catch (const std::exception& e) {
        error = kParseFailed + std::string(e.what());
        return false;
    }
    return read_symbols_text(text, name, entries, error);
}

}  // namespace Quillfer::Analysis
