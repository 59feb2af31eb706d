// Key map INI reader: [section] headers, key = value lines, whole-line comments; values taken as written.
#include "launcher/settings/key_map_ini.h"

#include <cstdint>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A '#' after a blank starts a comment unless it ends the value: "Keypad #" and a bare "#" are key names,
// "X  # jump" and "X #jump" are X with a comment. A quoted value's comment can only follow its closing quote.
std::string_view without_comment(std::string_view value) {
    size_t from = 1;
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const size_t close = value.find(value.front(), 1);
        if (close != std::string_view::npos) from = close + 1;
    }
    for (size_t i = from; i + 1 < value.size(); ++i)
        if (value[i] == '#' && is_blank(value[i - 1])) return value.substr(0, i);
    return value;
}

bool is_quoted(std::string_view value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

}  // namespace

tl::Doc parse_key_map(std::string_view text) {
    tl::Doc doc;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = tl::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            section = tl::trim(
                std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = tl::trim(std::string_view(line).substr(0, eq));
        doc[section].insert_or_assign(
            key, tl::trim(without_comment(tl::trim(std::string_view(line).substr(eq + 1)))));
    }
    return doc;
}

tl::Doc read_key_map(const std::filesystem::path& path) {
    // a folder or device is no key map (and a FIFO would block the read)
    return parse_key_map(tl::read_head(path, SIZE_MAX));
}

std::string key_map_value(const tl::Doc& doc, std::string_view section, std::string_view key,
                          std::string_view def) {
    const auto table = doc.find(section);
    if (table == doc.end()) return std::string(def);
    const auto value = table->second.find(key);
    if (value == table->second.end() || value->second.empty()) return std::string(def);
    if (is_quoted(value->second)) return tl::toml_string(value->second);
    return value->second;
}
