// Console block, widescreen_sites.json and the [widescreen.cull] block of the widescreen scan. The JSON
// file lists every ranked candidate for other tools; the TOML block only the sites at the gate.
#include "analyze/report/widescreen_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/report/analysis_export.h"
#include "analyze/report/line_text.h"
#include "analyze/report/widescreen_scan.h"

namespace Quillfer::Analysis {

namespace {

// Renders one widescreen scan result in three forms: a console block, a JSON document and a TOML
// block to paste into a configuration. The console and TOML forms walk kKinds and fetch each
// kind's sites through of_kind, which filters and sorts pointers into the result, while the JSON
// form writes the candidates in the order the scan left them. A kind's name serves both as the
// filter compared with a candidate's kind and as the TOML key, so it must equal the text the scan
// stores. Both file writers go through write_file, which owns opening and closing.
struct WsKind {
    const char* name;
    const char* label;         // console heading
    const char* toml_comment;  // comment above the kind's key in the TOML block
};

// The order in which the console and the TOML block present the kinds.
constexpr std::array<WsKind, 4> kKinds = {{
    {"bias_sites", "bias_sites   (addi/addiu horizontal margin)", "Horizontal-margin adds (addi/addiu)."},
    {"range_sites", "range_sites  (paired sltiu X window)",
     "X window compares paired with the bias above (sltiu)."},
    {"screen_x_sites", "screen_x_sites (W compare auto_screen_x misses)",
     "W compares outside any screen-extent funnel \u2014 auto_screen_x cannot reach these."},
    {"a1_sites", "a1_sites     (repurposable nop before an $a1 margin)",
     "Repurposable nops before a caller-supplied margin joins an X term."},
}};

const char* boolean(bool value) {
    return value ? "true" : "false";
}

// Console form of the immediates, without quotes: 320 and 368 become 0x140, 0x170. imm_list is the
// quoted counterpart for TOML.
void append_imm_text(std::string& out, const std::vector<std::uint32_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        fmt::format_to(std::back_inserter(out), "{}0x{:X}", i == 0 ? "" : ", ", values[i]);
    }
}

// Which of the discovered immediates match no console display mode; null when the note is not due.
const char* guess_note_subject(const WsScanResult& r) {
    // Configured immediates were chosen by the user, so they get no note.
    if (!r.imms_discovered) return nullptr;
    // With both flags false the result is "width and height"; with only the width unmatched it is
    // "widths", and with only the height unmatched, "heights".
    if (!r.w_canonical) return r.h_canonical ? "widths" : "width and height";
    if (!r.h_canonical) return "heights";
    return nullptr;
}

// Adds one kind's heading with its full count, then at most top sites of two lines each. A kind
// without sites still gets its heading.
void append_kind(std::string& out, const WsScanResult& result, const AnalysisDb& db, const WsKind& kind,
                 std::size_t top) {
    auto o = std::back_inserter(out);
    const std::vector<const WsCandidate*> sites = of_kind(result, kind.name, 0);
    fmt::format_to(o, "\n  {} \u2014 {} candidate(s)\n", kind.label, sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        // Checked before a site is printed, so with 5 sites and top 2 two are listed and "3 more"
        // follows. With top 0 this is met at the first site and only the count of the rest
        // appears; when top is at least the number of sites it is not reached.
        if (i == top) {
            fmt::format_to(o, "      \u2026 {} more\n", sites.size() - top);
            return;
        }
        const WsCandidate& c = *sites[i];
        // The function may have no record at this address, in which case "?" stands in for its
        // name.
        const FunctionRecord* f = db.find(c.func);
        fmt::format_to(o, "      0x{:08X}  {:>3}%  {:<26} in {}\n", c.pc, c.confidence, c.instr,
                       LineText{f != nullptr ? std::string_view(f->name) : "?"});
        fmt::format_to(o, "                      {}\n", c.evidence);
    }
}

// JSON has no hexadecimal numbers, so the lists are written in decimal: 320 and 368 give 320,368.
std::string decimal_list(const std::vector<std::uint32_t>& values) {
    return fmt::format("{}", fmt::join(values, ","));
}

// Applies no confidence gate, so a reader of the document has to filter by the confidence field
// itself.
void write_json(std::ostream& out, const WsScanResult& r) {
    out << "{\n  \"schema\": \"quillfer widescreen sites v1\",\n  \"static_only\": true,\n";
    out << fmt::format("  \"imms_discovered\": {},\n  \"w_canonical\": {},\n  \"h_canonical\": {},\n",
                       boolean(r.imms_discovered), boolean(r.w_canonical), boolean(r.h_canonical));
    out << fmt::format("  \"w_imms\": [{}],\n  \"h_imms\": [{}],\n  \"extent_funcs\": [{}],\n",
                       decimal_list(r.w_imms), decimal_list(r.h_imms), decimal_list(r.extent_funcs));
    out << "  \"candidates\": [\n";
    for (std::size_t i = 0; i < r.candidates.size(); ++i) {
        const WsCandidate& c = r.candidates[i];
        // Doubled braces are literal braces to fmt. The text fields have no quote marks in the
        // format because q supplies them. The comma is left out after the last candidate, since
        // JSON allows no trailing comma; an empty list still yields a valid empty array.
        out << fmt::format(
            "    {{\"kind\": {}, \"pc\": {}, \"func\": {}, \"partner\": {}, \"confidence\": {}, "
            "\"instr\": {}, \"evidence\": {}}}{}\n",
            q(c.kind), c.pc, c.func, c.partner, c.confidence, q(c.instr), q(c.evidence),
            i + 1 < r.candidates.size() ? "," : "");
    }
    out << "  ]\n}\n";
}

// Everything but the table header and the keys is written as TOML comments, so the block can be
// pasted as it is. The keys have to follow the [widescreen.cull] line to belong to that table.
void write_toml(std::ostream& out, const WsScanResult& r, int min_confidence) {
    out << "# [widescreen] candidates from `quillfer-analyze --scan-widescreen`.\n"
           "# Static analysis only \u2014 no runtime, trace, or overlay capture was read.\n"
           "#\n"
           "# These are CANDIDATES. Every one satisfies the instruction form\n"
           "# code_generator requires, so none can break the build, but only\n"
           "# playtesting shows whether a site is the right one to widen.\n"
           "# Paste into game.toml and cut what does not help.\n\n"
           "[widescreen.cull]\n"
           "auto_screen_x = true";
    // Continues the auto_screen_x line as a trailing comment, which is why the newline is written
    // only after this step.
    if (!r.extent_funcs.empty()) {
        out << fmt::format("   # {} function(s) carry the screen-extent signature", r.extent_funcs.size());
    }
    out << "\n";
    // True in the same cases in which guess_note_subject returns a subject, so the file and the
    // console warn together.
    if (r.imms_discovered && !(r.w_canonical && r.h_canonical)) {
        out << "# WARNING: these do not match a console display mode \u2014 treat as a guess.\n";
    }
    if (r.imms_discovered) {
        out << "# Discovered from the image: width/height compare immediates scored by\n"
               "# CO-OCCURRENCE in the same function (the screen-extent signature),\n"
               "# weighted toward GTE code and the console's real display modes.\n"
               "# Verify before trusting \u2014 extra entries only widen what auto_screen_x\n"
               "# considers, but a wrong one widens the wrong compare.\n";
    }
    out << "screen_w_imms = [" << imm_list(r.w_imms) << "]\n";
    out << "screen_h_imms = [" << imm_list(r.h_imms) << "]\n";
    for (const WsKind& kind : kKinds) {
        const std::vector<const WsCandidate*> sites = of_kind(r, kind.name, min_confidence);
        // A kind with no site at or above the gate leaves out its key altogether instead of
        // writing an empty array.
        if (sites.empty()) continue;
        out << "\n# " << kind.toml_comment << "\n";
        // The evidence goes into comment lines above the key, so that the array itself holds
        // nothing but addresses and a reader can still judge each one.
        for (const WsCandidate* c : sites) {
            out << fmt::format("#   0x{:08X}  {:<28} {}\n", c->pc, c->instr, c->evidence);
        }
        out << kind.name << " = [";
        for (std::size_t i = 0; i < sites.size(); ++i) {
            out << fmt::format("{}\"0x{:08X}\"", i == 0 ? "" : ", ", sites[i]->pc);
        }
        out << "]\n";
    }
}

// Runs write on the opened stream and leaves it to close_out to report whether the output
// succeeded, so the writers need no error handling of their own.
template <typename Write>
bool write_file(const std::filesystem::path& path, std::string& err, Write write) {
    OutFile out;
    if (!open_out(path, out, err)) return false;
    write(out.stream());
    return close_out(out, err);
}

}  // namespace

// The pointers refer into result.candidates, so they hold only while the result lives and its
// vector is unchanged.
std::vector<const WsCandidate*> of_kind(const WsScanResult& result, std::string_view kind,
                                        int min_confidence) {
    std::vector<const WsCandidate*> sites;
    for (const WsCandidate& c : result.candidates) {
        if (c.kind == kind && c.confidence >= min_confidence) sites.push_back(&c);
    }
    // Orders by address; the stable sort keeps candidates that share an address in the order of
    // the scan.
    std::stable_sort(sites.begin(), sites.end(),
                     [](const WsCandidate* a, const WsCandidate* b) { return a->pc < b->pc; });
    return sites;
}

// Gives the elements of a TOML array of strings without the brackets: 320 and 368 become "0x140",
// "0x170". An empty list gives empty text, so the caller's brackets still form a valid array.
std::string imm_list(const std::vector<std::uint32_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        fmt::format_to(std::back_inserter(out), "{}\"0x{:X}\"", i == 0 ? "" : ", ", values[i]);
    }
    return out;
}

std::string ws_report_text(const WsScanResult& result, const AnalysisDb& db, int top) {
    std::string out = "\n=== widescreen site scan (static) ===\n";
    // One empty list is enough to stop here, before any kind is listed. The JSON and TOML writers
    // have no such exit and write empty lists instead.
    if (result.w_imms.empty() || result.h_imms.empty()) {
        out +=
            "  No screen-extent immediates found. This title may not use a\n"
            "  GTE trivial-reject funnel, or its extents fall outside the\n"
            "  scanned range \u2014 pass --ws-w-imms / --ws-h-imms explicitly.\n\n";
        return out;
    }
    // The inserter appends at the current end of out, so writing through it can be mixed freely
    // with += and append_imm_text.
    auto o = std::back_inserter(out);
    out += "  screen_w_imms = [";
    append_imm_text(out, result.w_imms);
    out += "]   screen_h_imms = [";
    append_imm_text(out, result.h_imms);
    fmt::format_to(o, "]   ({})\n", result.imms_discovered ? "discovered from the image" : "configured");
    fmt::format_to(o,
                   "  {} GTE function(s); {} carry the screen-extent signature and are\n"
                   "  already handled by `auto_screen_x = true`.\n",
                   result.gte_functions, result.extent_funcs.size());
    if (const char* subject = guess_note_subject(result)) {
        fmt::format_to(o,
                       "  NOTE: the discovered {} do not match any console display mode,\n"
                       "  so this pair is a guess. Confirm against the game's own\n"
                       "  SetDefDispEnv/display setup before trusting the sites below,\n"
                       "  or pass --ws-w-imms / --ws-h-imms explicitly.\n",
                       subject);
    }
    // A negative top converted directly would become a huge unsigned limit and list everything, so
    // it is clamped to 0, which shows just the counts.
    const std::size_t shown = top > 0 ? static_cast<std::size_t>(top) : 0;
    for (const WsKind& kind : kKinds) append_kind(out, result, db, kind, shown);
    out += "\n";
    return out;
}

// The result of the write is not returned; run asks stdout for its error state at the end.
void print_ws_report(const WsScanResult& result, const AnalysisDb& db, int top) {
    const std::string text = ws_report_text(result, db, top);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

bool write_ws_sites_json(const WsScanResult& result, const std::filesystem::path& path, std::string& err) {
    return write_file(path, err, [&](std::ostream& out) { write_json(out, result); });
}

// Sites below min_confidence are left out of the block, though they remain in the JSON document
// and on the console.
bool write_ws_sites_toml(const WsScanResult& result, const std::filesystem::path& path, int min_confidence,
                         std::string& err) {
    return write_file(path, err, [&](std::ostream& out) { write_toml(out, result, min_confidence); });
}

}  // namespace Quillfer::Analysis
