// The widescreen candidate scan: finds the screen width and height compare immediates of an image (or
// takes them as given), the functions that compare against both, and the instructions a widescreen
// patch may want to widen, each with a confidence and a one-sentence reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Quillfer {
struct PS1Executable;
}  // namespace Quillfer

namespace Quillfer::Analysis {

struct AnalysisDb;

struct WsScanOptions {
    std::vector<std::uint32_t> w_imms;  // empty: discovered from the image
    std::vector<std::uint32_t> h_imms;  // empty: discovered from the image
    int max_candidates = 512;           // ranked candidates kept; never negative
};

struct WsCandidate {
    std::string kind;  // "bias_sites", "range_sites", "screen_x_sites" or "a1_sites"
    std::uint32_t pc = 0;
    std::uint32_t func = 0;
    std::uint32_t partner = 0;  // the paired instruction; 0 when none
    int confidence = 0;         // percent
    std::string evidence;
    std::string instr;  // listing text of the instruction at pc
};

struct WsScanResult {
    std::vector<std::uint32_t> w_imms;
    std::vector<std::uint32_t> h_imms;
    bool imms_discovered = false;                     // at least one list was missing, so discovery ran
    bool w_canonical = false;                         // some width is a console display-mode width
    bool h_canonical = false;                         // some height is a console display-mode height
    std::vector<std::uint32_t> extent_funcs;          // ascending
    std::vector<WsCandidate> candidates;              // confidence descending, then pc ascending
    std::map<std::uint32_t, std::uint32_t> w_counts;  // compare immediates 256..656 -> compares
    std::map<std::uint32_t, std::uint32_t> h_counts;  // compare immediates 192..513 -> compares
    std::uint32_t gte_functions = 0;
};

// Scans the code functions of db over the words of exe. Never fails: nothing to find gives empty lists.
WsScanResult scan_widescreen(const PS1Executable& exe, const AnalysisDb& db, const WsScanOptions& opts);

// The instruction text of the listing line at pc (jump targets named from db); empty when pc is not
// inside the program bytes.
std::string dis1(const PS1Executable& exe, std::uint32_t pc, const AnalysisDb& db);

}  // namespace Quillfer::Analysis
