// The three outputs of the widescreen scan: the console block, widescreen_sites.json and a
// [widescreen.cull] TOML block ready to paste into a game's game.toml.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Quillfer::Analysis {

struct AnalysisDb;
struct WsCandidate;
struct WsScanResult;

// The candidates of one kind with at least min_confidence, by ascending pc; they point into result.
std::vector<const WsCandidate*> of_kind(const WsScanResult& result, std::string_view kind,
                                        int min_confidence);

// TOML array contents: "0x140", "0x141" (upper-case hexadecimal, no leading zeros); empty for none.
std::string imm_list(const std::vector<std::uint32_t>& values);

// The console block; top is how many sites of each kind are listed (none when top <= 0).
std::string ws_report_text(const WsScanResult& result, const AnalysisDb& db, int top);

// Writes ws_report_text to standard output. A failed write leaves the stream's error state set.
void print_ws_report(const WsScanResult& result, const AnalysisDb& db, int top);

// Writes widescreen_sites.json (every candidate, ranked). False with "cannot write <path>" in err
// when the file cannot be written whole.
bool write_ws_sites_json(const WsScanResult& result, const std::filesystem::path& path, std::string& err);

// Writes the [widescreen.cull] block with the sites of at least min_confidence. False with
// "cannot write <path>" in err when the file cannot be written whole.
bool write_ws_sites_toml(const WsScanResult& result, const std::filesystem::path& path, int min_confidence,
                         std::string& err);

}  // namespace Quillfer::Analysis
