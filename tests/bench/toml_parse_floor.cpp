// The floor of reading a symbols file: toml11's parse of the file and nothing else, for
// analyze_symbols_file.sh to time beside the analyser's own reading of the same file.
#include <cstdio>
#include <exception>

#include <toml.hpp>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: toml_parse_floor <file.toml>\n", stderr);
        return 2;
    }
    try {
        const toml::value document = toml::parse(argv[1]);
        return document.is_table() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
