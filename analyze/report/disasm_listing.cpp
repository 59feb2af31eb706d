// Disassembly listing: the listing lines of each function, with a label before each block but the first.
#include "analyze/report/disasm_listing.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/db/disassembly.h"
#include "analyze/report/analysis_export.h"
#include "analyze/report/line_text.h"

namespace Quillfer::Analysis {

namespace {

// One function's header and lines, formatted into one buffer and written at once. blocks is sorted (it
// is made from an ordered set), so a label is found by binary search.
void write_section(std::ostream& o, fmt::memory_buffer& text, const AnalysisDb& db,
                   const PS1Executable& executable, const FunctionRecord& f) {
    text.clear();
    const fmt::appender out(text);
    fmt::format_to(out, "\n/* ------------------------------------------------------------ */\n");
    fmt::format_to(out, "/* {}  [0x{:08X}..0x{:08X})  {} bytes */\n", LineText{f.name}, f.addr, f.end,
                   f.size);
    fmt::format_to(out, "/* {}  confidence={} ({}) */\n", LineText{f.prototype},
                   confidence_name(f.confidence), f.confidence_reason);
    fmt::format_to(out, "/* callers={} callees={} frame={} saved={} */\n", f.in_degree, f.out_degree,
                   f.stack_frame, saved_regs_str(f.saved));
    if (!f.confident) {
        fmt::format_to(out, "/* NOTE: signature scan is approximate here (loop or partial decode) */\n");
    }

    for (std::uint64_t a = f.addr; a < f.end; a += 4) {
        const auto address = static_cast<std::uint32_t>(a);
        const std::size_t line_start = text.size();
        const bool label = address != f.addr && std::binary_search(f.blocks.begin(), f.blocks.end(), address);
        if (label) fmt::format_to(out, FMT_COMPILE("\n.L_{:08X}:\n"), address);
        text.append(std::string_view("    "));
        if (!append_listing_line(text, executable, address, &db)) {
            text.resize(line_start);
            break;
        }
        text.push_back('\n');
    }
    o.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

bool write_disasm(const AnalysisDb& db, const PS1Executable& executable, std::uint32_t at,
                  const std::filesystem::path& path, std::string& message) {
    OutFile out;
    if (!open_out(path, out, message)) return false;
    fmt::memory_buffer text;
    if (at != 0) {
        const FunctionRecord* f = db.find(at);
        if (f == nullptr) f = db.containing(at);
        if (f == nullptr) {
            // the listing file is still created, empty, as the run asked for it
            if (!close_out(out, message)) return false;
            message = fmt::format("no function at or containing 0x{:08X}", at);
            return false;
        }
        write_section(out.stream(), text, db, executable, *f);
    } else {
        for (const FunctionRecord& f : db.functions) {
            if (!f.is_data) write_section(out.stream(), text, db, executable, f);
        }
    }
    return close_out(out, message);
}

}  // namespace Quillfer::Analysis
