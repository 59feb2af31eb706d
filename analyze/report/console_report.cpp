// Console report of quillfer-analyze (printed after the build unless --quiet).
#include "analyze/report/console_report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/report/line_text.h"

namespace Quillfer::Analysis {

namespace {

double percent_of_image(std::uint32_t bytes, std::uint32_t image_bytes) {
    return image_bytes == 0 ? 0.0 : static_cast<double>(bytes) * 100.0 / static_cast<double>(image_bytes);
}

void append_top_lists(const AnalysisDb& db, std::size_t top, std::string& out) {
    // The inserter refers to the string itself, so formatted rows and the plain += headings may be
    // mixed and land in the order written.
    auto o = std::back_inserter(out);
    // Pointers are sorted instead of records, which leaves the database order untouched; they are
    // valid only while db.functions is not changed.
    std::vector<const FunctionRecord*> ranked;
    for (const FunctionRecord& f : db.functions) {
        if (!f.is_data) ranked.push_back(&f);
    }
    // Most callers first, then the larger size: 12 callers with 80 bytes precede 12 with 40, and
    // both precede 9 callers with 400. Functions equal in both come in no promised order.
    std::sort(ranked.begin(), ranked.end(), [](const FunctionRecord* a, const FunctionRecord* b) {
        return a->in_degree != b->in_degree ? a->in_degree > b->in_degree : a->size > b->size;
    });
    out += "\nMost-called functions (best first targets for naming):\n";
    for (std::size_t i = 0; i < ranked.size() && i < top; ++i) {
        const FunctionRecord& f = *ranked[i];
        fmt::format_to(o, "  {:>4} callers  0x{:08X}  {:<28} {:<9} {}\n", f.in_degree, f.addr,
                       LineText{f.name}, confidence_name(f.confidence), LineText{f.prototype});
    }

    std::vector<const IndirectSite*> unresolved;
    for (const IndirectSite& site : db.indirect_sites) {
        if (site.classification == "unresolved") unresolved.push_back(&site);
    }
    // With nothing unresolved the heading is dropped too.
    if (unresolved.empty()) return;
    out += "\nUnresolved indirect sites (the discovery worklist):\n";
    for (std::size_t i = 0; i < unresolved.size() && i < top; ++i) {
        const IndirectSite& site = *unresolved[i];
        // The lookup can yield null, in which case the row shows "?" as the function.
        const FunctionRecord* f = db.find(site.func);
        fmt::format_to(o, "  0x{:08X}  {} ${:<2}  in {}\n", site.pc, site.kind, site.reg,
                       LineText{f != nullptr ? std::string_view(f->name) : "?"});
    }
    // This list states what it cut: 20 sites with a limit of 15 end in "5 more".
    if (unresolved.size() > top) fmt::format_to(o, "  \u2026 {} more\n", unresolved.size() - top);
}

}  // namespace

std::string report_text(const AnalysisDb& db, int top) {
    std::string out;
    auto o = std::back_inserter(out);
    fmt::format_to(o, "\n=== {} ===\n", db.image);
    fmt::format_to(o, "  load 0x{:08X}  entry 0x{:08X}  gp 0x{:08X}  size 0x{:X}\n", db.load_address,
                   db.entry_point, db.initial_gp, db.image_size);
    fmt::format_to(o, "\nFunctions: {}  ({} instructions, {:.1f}% of image covered)\n", db.total_functions,
                   db.total_instructions, percent_of_image(db.bytes_covered, db.bytes_image));
    fmt::format_to(o, "  verified {:6}   high {:6}   medium {:6}   low {:6}   data {:6}\n", db.verified,
                   db.high, db.medium, db.low, db.data);
    fmt::format_to(o, "  reachable from entry: {}   orphans: {}   named: {}\n", db.reachable, db.orphans,
                   db.named);
    out += "\nControl flow:\n";
    fmt::format_to(o, "  direct calls               {}\n", db.direct_edges);
    fmt::format_to(o, "  jump tables recovered      {} ({} targets)\n", db.jump_tables_resolved,
                   db.jump_table_targets);
    fmt::format_to(o, "  indirect sites unresolved  {}\n", db.indirect_unresolved);
    // Shown only when some function was decoded in part.
    if (db.partial_functions != 0) {
        fmt::format_to(o, "  partial decodes            {} functions, {} words\n", db.partial_functions,
                       db.undecoded_words);
    }
    out += "\nStatic coverage gap (NOT filled from any runtime source):\n";
    fmt::format_to(o, "  {} indirect transfer(s) have no proven target set.\n", db.indirect_unresolved);
    // The comparison guards the unsigned subtraction, which would wrap to a huge gap if coverage
    // exceeded the image size. With 900 of 1000 bytes covered the gap is 100, or 10.0%.
    const std::uint32_t gap = db.bytes_covered < db.bytes_image ? db.bytes_image - db.bytes_covered : 0;
    fmt::format_to(o, "  {} bytes ({:.1f}%) of the image belong to no code function.\n", gap,
                   percent_of_image(gap, db.bytes_image));
    // The sign is tested before the cast, because -1 as a size_t would lift the limit and list
    // every row; zero or less omits both lists.
    if (top > 0) append_top_lists(db, static_cast<std::size_t>(top), out);
    out += "\n";
    return out;
}

void print_report(const AnalysisDb& db, int top) {
    const std::string text = report_text(db, top);
    // Writing by length keeps percent signs and zero bytes in names from being interpreted.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace Quillfer::Analysis
