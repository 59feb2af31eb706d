// Command line of quillfer-analyze: option parsing, addresses, the seeds file and the usage text.
// Kept apart from main so each rule can be tested without running the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/db/analysis_db.h"

// The fixed 37-line usage text, every line ended by a line feed.
extern const std::string_view kUsageText;

// Address text to number as a 32-bit strtoul would read it ("0x" hexadecimal, leading 0 octal, else
// decimal; white space and a sign in front accepted, a '-' negating modulo 2^32). False, with value
// untouched, when no digit converts, the value needs more than 32 bits, or text follows the number.
bool parse_addr(const std::string& text, std::uint32_t& value);

// Appends the first address of every line of a seeds file ('#' starts a comment). False with
// "cannot read <path>" in message when the file is no readable regular file.
bool load_seed_file(const std::filesystem::path& file, std::vector<std::uint32_t>& seeds,
                    std::string& message);

// Everything the command line asks for. Paths are kept as typed, since the wrote lines echo them.
struct RunSettings {
    std::string input;
    Quillfer::Analysis::Options options;
    std::string out_dir;
    bool no_refs = false;
    bool emit_symbols = false;
    Quillfer::Analysis::Confidence min_confidence = Quillfer::Analysis::Confidence::high;
    std::string symbol_addrs_path;
    std::string ghidra_path;
    std::string tsv_path;
    std::string disasm_path;
    std::uint32_t disasm_at = 0;  // 0 = whole image
    std::string diff_path;
    bool quiet = false;
    bool scan_widescreen = false;
    std::string ws_sites_path;
    int ws_min_confidence = 70;
    std::vector<std::uint32_t> ws_w_imms;
    std::vector<std::uint32_t> ws_h_imms;
    int top = 15;
};

// What main does after reading the command line: run with the settings, or print and exit.
struct CommandLineResult {
    bool run = false;
    int exit_code = 0;        // when not run
    std::string stdout_text;  // the usage text, when it is to be shown
    std::string stderr_text;  // one "error: ...\n" line, when reading failed
    RunSettings settings;
};

// Reads the arguments that follow the program name, left to right; the first bad one ends reading.
CommandLineResult parse_command_line(const std::vector<std::string>& args);
