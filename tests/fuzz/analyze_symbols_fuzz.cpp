// Fuzzes the symbols file reader with arbitrary file contents, and the JSON string escaping with the
// same bytes: nothing may crash, and an escaped text never holds a raw control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/db/symbols_file.h"
#include "analyze/report/analysis_export.h"

namespace {

std::filesystem::path g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    g_file = std::filesystem::temp_directory_path(ec) /
             ("analyze_symbols_fuzz." + std::to_string(std::random_device{}()) + ".toml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<Quillfer::Analysis::SymbolEntry> entries;
    std::string error;
    if (!Quillfer::Analysis::load_symbols(g_file, entries, error) &&
        error.rfind("symbols.toml parse failed: ", 0) != 0) {
        std::abort();
    }
    for (const Quillfer::Analysis::SymbolEntry& entry : entries) {
        if (entry.name.empty()) std::abort();
    }

    for (const char c : Quillfer::Analysis::json_escape(bytes)) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}
