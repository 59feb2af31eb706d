// Option table, address parsing, seeds file and usage text of quillfer-analyze.
#include "analyze/report/command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

using Quillfer::Analysis::Confidence;

// Turns the argument strings into either settings for a run or a finished answer of text and exit
// code, printing nothing itself. parse_command_line walks the arguments once, looks them up in
// kOptions through find_option, fetches the following argument where the table asks for one, and
// lets apply_option store the result in RunSettings. Addresses from options, comma lists and the
// seeds file all pass through parse_addr, so they share one number syntax. A new option needs an
// OptionId, a table row, a case in apply_option and its lines in this text, which is not built
// from the table.
const std::string_view kUsageText =
    "quillfer-analyze \u2014 static function discovery for PS-X EXE images\n"
    "\n"
    "USAGE\n"
    "  quillfer-analyze <EXE> [options]\n"
    "\n"
    "INPUT\n"
    "  --symbols <file>     symbols.toml to read names from (and merge back into\n"
    "                       with --emit-symbols). Existing names always win.\n"
    "  --entry <0xADDR>     extra seed entry point; repeatable\n"
    "  --seeds <file>       file of one address per line (# comments allowed)\n"
    "  --exact              reachability-only partition (no whole-image prologue\n"
    "                       scan). Fewer, higher-confidence functions.\n"
    "\n"
    "OUTPUT\n"
    "  --out <dir>          write analysis.json / edges.json / indirect.json\n"
    "                       (+ refs.json unless --no-refs)\n"
    "  --no-refs            skip refs.json (it is the largest artifact)\n"
    "  --emit-symbols       merge discovered functions into --symbols path\n"
    "  --min-confidence <c> gate for --emit-symbols: verified|high|medium|low\n"
    "                       (default: high)\n"
    "  --emit-symbol-addrs <file>   decomp-style \"name = 0xADDR;\" map\n"
    "  --emit-ghidra <file>         Ghidra import script (.py)\n"
    "  --emit-tsv <file>            one line per function; also the --diff input\n"
    "  --disasm <file>              annotated listing for --at (or whole image)\n"
    "  --at <0xADDR>        function to disassemble with --disasm\n"
    "  --diff <file>        compare against a previous run's TSV\n"
    "\n"
    "WIDESCREEN\n"
    "  --scan-widescreen    find [widescreen.cull] site candidates statically\n"
    "  --ws-w-imms <list>   screen_w_imms override, e.g. 0x140,0x141 (else discovered)\n"
    "  --ws-h-imms <list>   screen_h_imms override, e.g. 0xF0,0xE0\n"
    "  --emit-ws-sites <f>  write a ready-to-paste [widescreen.cull] TOML block\n"
    "  --ws-min-confidence <n>  gate for --emit-ws-sites (default 70)\n"
    "  --top <n>            rows in the stdout report's top lists (default 15)\n"
    "  --quiet              suppress the stdout report\n"
    "\n"
    "Static analysis only. No runtime, trace, or overlay-capture input is consulted.\n";

namespace {

// The cast matters because std::isspace is undefined for a negative char, which a UTF-8 byte is
// where char is signed.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The standard atoi reading, without its undefined behaviour on overflow: the value is clamped.
int to_int(const std::string& text) {
    // strtoll saturates at the long long limits, so even a number of thirty digits arrives here as
    // a large value and is clamped below. Text with no leading number gives 0, and text after the
    // number is ignored, so "12x" gives 12.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Words are compared exactly and case-sensitively; low is the fall-through result, not a compared
// word.
Confidence confidence_from_word(const std::string& word) {
    if (word == "verified") return Confidence::verified;
    if (word == "high") return Confidence::high;
    if (word == "medium") return Confidence::medium;
    return Confidence::low;
}

// Pieces of a comma list that convert are appended; empty and bad pieces are dropped silently.
void append_address_list(const std::string& list, std::vector<std::uint32_t>& out) {
    std::size_t start = 0;
    // The bound is <= so that a list ending in a comma gets one last, empty piece; substr accepts
    // a start equal to the size. "0x140,,0x141" has 11 characters and is cut at 5, 6 and 11,
    // giving 0x140, an empty piece and 0x141; start then becomes 12 and the loop ends.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string piece = list.substr(start, comma - start);
        std::uint32_t value = 0;
        // Values are added to what out already holds, so repeating the option extends the list.
        if (!piece.empty() && parse_addr(piece, value)) out.push_back(value);
        start = comma + 1;
    }
}

enum class OptionId {
    help,
    symbols,
    out,
    no_refs,
    exact,
    emit_symbols,
    min_confidence,
    symbol_addrs,
    ghidra,
    tsv,
    disasm,
    at,
    diff,
    quiet,
    scan_widescreen,
    emit_ws_sites,
    ws_min_confidence,
    ws_w_imms,
    ws_h_imms,
    top,
    entry,
    seeds,
};

// takes_value decides whether the parser consumes the next argument, so a wrong flag would shift
// the reading of everything after it.
struct OptionInfo {
    std::string_view name;
    OptionId id;
    bool takes_value;
};

constexpr OptionInfo kOptions[] = {
    {"-h", OptionId::help, false},
    {"--help", OptionId::help, false},
    {"--symbols", OptionId::symbols, true},
    {"--out", OptionId::out, true},
    {"--no-refs", OptionId::no_refs, false},
    {"--exact", OptionId::exact, false},
    {"--emit-symbols", OptionId::emit_symbols, false},
    {"--min-confidence", OptionId::min_confidence, true},
    {"--emit-symbol-addrs", OptionId::symbol_addrs, true},
    {"--emit-ghidra", OptionId::ghidra, true},
    {"--emit-tsv", OptionId::tsv, true},
    {"--disasm", OptionId::disasm, true},
    {"--at", OptionId::at, true},
    {"--diff", OptionId::diff, true},
    {"--quiet", OptionId::quiet, false},
    {"--scan-widescreen", OptionId::scan_widescreen, false},
    {"--emit-ws-sites", OptionId::emit_ws_sites, true},
    {"--ws-min-confidence", OptionId::ws_min_confidence, true},
    {"--ws-w-imms", OptionId::ws_w_imms, true},
    {"--ws-h-imms", OptionId::ws_h_imms, true},
    {"--top", OptionId::top, true},
    {"--entry", OptionId::entry, true},
    {"--seeds", OptionId::seeds, true},
};

// Only the whole spelling matches: "--out=dir" is not found and ends as an unknown option. The
// result points into the static table and stays valid for the whole run.
const OptionInfo* find_option(const std::string& arg) {
    for (const OptionInfo& option : kOptions) {
        if (option.name == arg) return &option;
    }
    return nullptr;
}

// Builds the results that end the program without a run: run keeps its default false, and settings
// gathered so far are left behind.
CommandLineResult finish(int exit_code, std::string stdout_text, std::string stderr_text) {
    CommandLineResult result;
    result.exit_code = exit_code;
    result.stdout_text = std::move(stdout_text);
    result.stderr_text = std::move(stderr_text);
    return result;
}

// Applies one option; false with the error line in stderr_text when its value is rejected.
// clang-format off
bool apply_option(OptionId id, const std::string& value, RunSettings& s, std::string& stderr_text) {
    // Plain settings are overwritten, so the last use of a repeated option wins, while seeds and
    // the two immediate lists accumulate. Options without a value arrive here with an empty
    // string.
    switch (id) {
    case OptionId::help: break;  // handled by the caller
    case OptionId::symbols: s.options.symbols = value; break;
    case OptionId::out: s.out_dir = value; break;
    case OptionId::no_refs: s.no_refs = true; break;
    case OptionId::exact: s.options.exact = true; break;
    case OptionId::emit_symbols: s.emit_symbols = true; break;
    case OptionId::min_confidence: s.min_confidence = confidence_from_word(value); break;
    case OptionId::symbol_addrs: s.symbol_addrs_path = value; break;
    case OptionId::ghidra: s.ghidra_path = value; break;
    case OptionId::tsv: s.tsv_path = value; break;
    case OptionId::disasm: s.disasm_path = value; break;
    case OptionId::diff: s.diff_path = value; break;
    case OptionId::quiet: s.quiet = true; break;
    case OptionId::scan_widescreen: s.scan_widescreen = true; break;
    case OptionId::emit_ws_sites:
        s.ws_sites_path = value;
        // Asking for the site file implies the scan, so the user need not also give
        // --scan-widescreen; the two immediate lists below do the same.
        s.scan_widescreen = true;
        break;
    case OptionId::ws_min_confidence: s.ws_min_confidence = to_int(value); break;
    case OptionId::ws_w_imms:
        append_address_list(value, s.ws_w_imms);
        s.scan_widescreen = true;
        break;
    case OptionId::ws_h_imms:
        append_address_list(value, s.ws_h_imms);
        s.scan_widescreen = true;
        break;
    case OptionId::top: s.top = to_int(value); break;
    case OptionId::at:
    case OptionId::entry: {
        std::uint32_t address = 0;
        // A bad address typed as an option stops the program, unlike one in a comma list or a
        // seeds file, which is skipped.
        if (!parse_addr(value, address)) {
            stderr_text = "error: bad address '" + value + "'\n";
            return false;
        }
        if (id == OptionId::at) {
            // Zero is also the default that means the whole image, so "--at 0" has the same effect
            // as leaving the option out.
            s.disasm_at = address;
        } else {
            s.options.seeds.push_back(address);
        }
        break;
    }
    case OptionId::seeds: {
        std::string message;
        if (!load_seed_file(value, s.options.seeds, message)) {
            stderr_text = "error: " + message + "\n";
            return false;
        }
        break;
    }
    }
    return true;
}
// clang-format on

}  // namespace

bool parse_addr(const std::string& text, std::uint32_t& value) {
    if (text.empty()) return false;
    // Only an unsigned, unindented "0x" is seen here. For "-0x10" the base stays 0, and strtoull
    // then recognises the prefix by itself.
    const bool hex_prefix = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const int base = hex_prefix ? 16 : 0;

    // strtoull alone would read "-5" as 2^64 - 5; a 32-bit strtoul checks the magnitude and then
    // negates modulo 2^32, so the sign is taken off here and applied afterwards.
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // strtoull would skip white space and accept a sign of its own, so a digit is demanded first;
    // this turns away "--5" and "- 5", and also text that ends after the sign.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;

    const char* begin = text.c_str() + i;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(begin, &end, base);
    // The number must reach the real end of the string. "08" fails because octal reading stops
    // before the 8, and an embedded zero byte fails because the comparison uses size().
    if (end == begin || end != text.c_str() + text.size()) return false;
    // No errno check is needed: on overflow strtoull returns its maximum, which is also above the
    // 32-bit limit.
    if (magnitude > 0xFFFFFFFFull) return false;
    auto result = static_cast<std::uint32_t>(magnitude);
    // Unsigned subtraction wraps by definition, so "-5" becomes 0xFFFFFFFB and "-0" stays 0.
    value = negative ? static_cast<std::uint32_t>(0u - result) : result;
    return true;
}

bool load_seed_file(const std::filesystem::path& file, std::vector<std::uint32_t>& seeds,
                    std::string& message) {
    // A folder or device would "open" here and then read nothing or block; only a file is a seeds file.
    std::error_code ec;
    std::ifstream in;
    // The error_code overload keeps a missing or unreachable path from throwing. The stream then
    // simply stays closed, and the check below reports it with seeds unchanged.
    if (std::filesystem::is_regular_file(file, ec)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        message = "cannot read " + file.string();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t hash = line.find('#');
        // The comment is cut before the line is split, so "0x80010000#start" still yields its
        // address and a line holding only a comment counts as blank.
        if (hash != std::string::npos) line.erase(hash);
        std::size_t begin = 0;
        while (begin < line.size() && is_space(line[begin])) ++begin;
        if (begin == line.size()) continue;
        std::size_t end = begin;
        while (end < line.size() && !is_space(line[end])) ++end;
        std::uint32_t address = 0;
        // Only the first word is read, so "0x80010000 main" gives 0x80010000. A word that is no
        // address is skipped without a message, and duplicates are kept.
        if (parse_addr(line.substr(begin, end - begin), address)) seeds.push_back(address);
    }
    return true;
}

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return finish(1, std::string(kUsageText), {});

    CommandLineResult result;
    RunSettings& s = result.settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The table is consulted before the leading dash is judged, so only unlisted words can
        // become the input path or an error.
        const OptionInfo* option = find_option(arg);
        if (option == nullptr) {
            if (!arg.empty() && arg[0] == '-') return finish(1, {}, "error: unknown option '" + arg + "'\n");
            // One input is allowed, and it may stand before, between or after the options.
            if (!s.input.empty()) return finish(1, {}, "error: unexpected argument '" + arg + "'\n");
            s.input = arg;
            continue;
        }
        // Help ends reading at once with exit code 0, so later mistakes go unnoticed, but an
        // earlier one has already returned its error.
        if (option->id == OptionId::help) return finish(0, std::string(kUsageText), {});
        std::string value;
        if (option->takes_value) {
            if (i + 1 >= args.size()) {
                return finish(1, {}, "error: " + std::string(option->name) + " requires a value\n");
            }
            // The next argument is taken as it stands, even with a leading dash, which lets
            // "--entry -5" through to parse_addr. The increment keeps the loop from reading it
            // again as an option.
            value = args[++i];
        }
        std::string stderr_text;
        if (!apply_option(option->id, value, s, stderr_text)) return finish(1, {}, stderr_text);
    }
    // Options alone are not enough for a run. An empty argument also ends here, since it leaves
    // input empty.
    if (s.input.empty()) return finish(1, std::string(kUsageText), {});
    result.run = true;
    return result;
}
