// Reader of the symbols file. toml11 reports every problem by exception; all of them are caught here
// and become the one "symbols.toml parse failed" message.
#include "analyze/db/symbols_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <toml.hpp>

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
    try {
        std::string text;
        if (!read_file(file, text)) {
            error = kParseFailed + name + " cannot be read";
            return false;
        }
        std::istringstream stream(std::move(text));
        read_entries(toml::parse(stream, name), entries);
    } catch (const std::exception& e) {
        error = kParseFailed + std::string(e.what());
        return false;
    }
    return true;
}

}  // namespace Quillfer::Analysis
