// Program entry of quillfer-analyze: read the command line, load the image, build the analysis
// database, print the console report, then run each requested writer in a fixed order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/db/symbols_file.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/heap_reuse.h"
#include "analyze/platform/stdout_mute.h"
#include "analyze/report/analysis_export.h"
#include "analyze/report/command_line.h"
#include "analyze/report/console_report.h"
#include "analyze/report/disasm_listing.h"
#include "analyze/report/function_table.h"
#include "analyze/report/symbol_exports.h"
#include "analyze/report/symbols_merge.h"
#include "analyze/report/widescreen_report.h"
#include "analyze/report/widescreen_scan.h"

namespace {

using Quillfer::Analysis::AnalysisDb;
using Quillfer::Analysis::SymbolsSource;

void write_text(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int fail(const std::string& message) {
    write_text(stderr, "error: " + message + "\n");
    return 1;
}

// Buffered output fails only when flushed, so this flushes before it asks.
bool stdout_failed() {
    std::cout.flush();
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
}

constexpr const char* kStdoutFailure = "cannot write to standard output";

// Whether two paths name one file, also when it does not exist yet.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    std::error_code ec_a, ec_b;
    const std::filesystem::path full_a = std::filesystem::weakly_canonical(a, ec_a);
    const std::filesystem::path full_b = std::filesystem::weakly_canonical(b, ec_b);
    return !ec_a && !ec_b && full_a == full_b;
}

// Loads the image, prints the opening line and builds the database. False with the message when the
// image does not load or the analysis fails.
bool analyse(RunSettings& s, std::optional<Quillfer::PS1Executable>& exe, AnalysisDb& db,
             SymbolsSource& symbols_read, std::string& message) {
    if (s.no_refs) s.options.collect_refs = false;
    exe = Quillfer::PS1ExeParser::parse_file(s.input, message);
    if (!exe) return false;
    // A warning left beside a successful parse (entry point outside the text) is not an error.
    message.clear();

    std::vector<std::uint32_t>& seeds = s.options.seeds;
    std::sort(seeds.begin(), seeds.end());
    seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());

    const std::string image_name = std::filesystem::path(s.input).filename().string();
    if (!s.quiet) {
        std::string line = fmt::format("Analyzing {} ({} bytes at 0x{:08X})", image_name, exe->header.t_size,
                                       exe->header.t_addr);
        if (!seeds.empty()) line += fmt::format(" with {} seed(s)", seeds.size());
        write_text(stdout, line + "\n");
    }
    StdoutMute mute(s.quiet);
    // a merge writes into the symbols file the build reads, so the build's reading is kept for it
    db = Quillfer::Analysis::build_analysis_db(*exe, image_name, s.options, message,
                                               s.emit_symbols ? &symbols_read : nullptr);
    return message.empty();
}

// The JSON documents, the symbols merge, the symbol list and the Ghidra script, in that order.
bool write_database_outputs(const RunSettings& s, const AnalysisDb& db, const SymbolsSource& symbols_read,
                            std::string& message) {
    if (!s.out_dir.empty()) {
        if (!Quillfer::Analysis::write_json_bundle(db, s.out_dir, !s.no_refs, message)) return false;
        write_text(stdout, "  wrote " + s.out_dir + "/analysis.json, edges.json, indirect.json" +
                               (s.no_refs ? "" : ", refs.json") + "\n");
    }
    if (s.emit_symbols) {
        if (s.options.symbols.empty()) {
            message = "--emit-symbols requires --symbols <path>";
            return false;
        }
        if (!Quillfer::Analysis::write_symbols_toml(db, s.options.symbols, s.min_confidence, true, message,
                                                    &symbols_read)) {
            return false;
        }
    }
    if (!s.symbol_addrs_path.empty()) {
        if (!Quillfer::Analysis::write_symbol_addrs(db, s.symbol_addrs_path, message)) return false;
        write_text(stdout, "  wrote " + s.symbol_addrs_path + "\n");
    }
    if (!s.ghidra_path.empty()) {
        if (!Quillfer::Analysis::write_ghidra_script(db, s.ghidra_path, message)) return false;
        write_text(stdout, "  wrote " + s.ghidra_path + "\n");
    }
    return true;
}

// The function table and the disassembly listing.
bool write_tables(const RunSettings& s, const Quillfer::PS1Executable& exe, const AnalysisDb& db,
                  std::string& message) {
    if (!s.tsv_path.empty()) {
        if (!Quillfer::Analysis::write_tsv(db, s.tsv_path, message)) return false;
        write_text(stdout, "  wrote " + s.tsv_path + "\n");
    }
    if (!s.disasm_path.empty()) {
        if (!Quillfer::Analysis::write_disasm(db, exe, s.disasm_at, s.disasm_path, message)) return false;
        write_text(stdout, "  wrote " + s.disasm_path + "\n");
    }
    return true;
}

// The widescreen scan: its report, then its JSON document (with --out) and its TOML block.
bool write_widescreen(const RunSettings& s, const Quillfer::PS1Executable& exe, const AnalysisDb& db,
                      std::string& message) {
    Quillfer::Analysis::WsScanOptions ws_options;
    ws_options.w_imms = s.ws_w_imms;
    ws_options.h_imms = s.ws_h_imms;
    const Quillfer::Analysis::WsScanResult ws = Quillfer::Analysis::scan_widescreen(exe, db, ws_options);
    if (!s.quiet) Quillfer::Analysis::print_ws_report(ws, db, s.top);
    if (!s.out_dir.empty()) {
        const std::filesystem::path json = std::filesystem::path(s.out_dir) / "widescreen_sites.json";
        if (!Quillfer::Analysis::write_ws_sites_json(ws, json, message)) return false;
        write_text(stdout, "  wrote " + s.out_dir + "/widescreen_sites.json\n");
    }
    if (!s.ws_sites_path.empty()) {
        if (!Quillfer::Analysis::write_ws_sites_toml(ws, s.ws_sites_path, s.ws_min_confidence, message)) {
            return false;
        }
        write_text(stdout, "  wrote " + s.ws_sites_path + "\n");
    }
    return true;
}

int run(RunSettings& s) {
    std::string message;
    std::optional<Quillfer::PS1Executable> exe;
    AnalysisDb db;
    SymbolsSource symbols_read;
    if (!analyse(s, exe, db, symbols_read, message)) return fail(message);

    if (!s.quiet) Quillfer::Analysis::print_report(db, s.top);
    if (stdout_failed()) return fail(kStdoutFailure);
    if (!write_database_outputs(s, db, symbols_read, message)) return fail(message);

    // A --diff naming the table that --emit-tsv replaces compares against the earlier table.
    const bool diff_read_first =
        !s.tsv_path.empty() && !s.diff_path.empty() && same_file(s.tsv_path, s.diff_path);
    Quillfer::Analysis::PrevTable earlier;
    std::string earlier_failure;
    if (diff_read_first) Quillfer::Analysis::read_prev_table(s.diff_path, earlier, earlier_failure);
    if (!write_tables(s, *exe, db, message)) return fail(message);
    if (s.scan_widescreen && !write_widescreen(s, *exe, db, message)) return fail(message);

    if (diff_read_first) {
        if (!earlier_failure.empty()) return fail(earlier_failure);
        write_text(stdout, Quillfer::Analysis::diff_text(db, s.diff_path, earlier));
    } else if (!s.diff_path.empty() && !Quillfer::Analysis::print_diff(db, s.diff_path, message)) {
        return fail(message);
    }
    if (stdout_failed()) return fail(kStdoutFailure);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    CommandLineResult command_line = parse_command_line(args);
    if (!command_line.run) {
        write_text(stdout, command_line.stdout_text);
        write_text(stderr, command_line.stderr_text);
        if (stdout_failed()) return fail(kStdoutFailure);
        return command_line.exit_code;
    }
    keep_freed_memory();
    try {
        return run(command_line.settings);
    } catch (const std::system_error&) {
        // {fmt}'s console printing throws when standard output cannot be written (a full disc, a
        // closed pipe); that is this program's failure to report, not a crash.
        return fail(kStdoutFailure);
    }
}
