// Disassembly listing over the listing lines of disassemble_range, whose first eight characters are
// the instruction's address: that is where the block labels are placed.
#include "analyze/report/disasm_listing.h"

#include <cstdlib>
#include <ostream>
#include <set>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/db/disassembly.h"
#include "analyze/report/analysis_export.h"

namespace Quillfer::Analysis {

namespace {

void write_section(std::ostream& o, const AnalysisDb& db, const PS1Executable& executable,
                   const FunctionRecord& f) {
    o << "\n/* ------------------------------------------------------------ */\n";
    o << fmt::format("/* {}  [0x{:08X}..0x{:08X})  {} bytes */\n", f.name, f.addr, f.end, f.size);
    o << fmt::format("/* {}  confidence={} ({}) */\n", f.prototype, confidence_name(f.confidence),
                     f.confidence_reason);
    o << fmt::format("/* callers={} callees={} frame={} saved={} */\n", f.in_degree, f.out_degree,
                     f.stack_frame, saved_regs_str(f.saved));
    if (!f.confident) o << "/* NOTE: signature scan is approximate here (loop or partial decode) */\n";

    const std::set<std::uint32_t> block_starts(f.blocks.begin(), f.blocks.end());
    for (const std::string& line : disassemble_range(executable, f.addr, f.end, &db)) {
        const std::string address_text = line.substr(0, 8);
        const auto address = static_cast<std::uint32_t>(std::strtoul(address_text.c_str(), nullptr, 16));
        if (address != f.addr && block_starts.contains(address)) o << fmt::format("\n.L_{:08X}:\n", address);
        o << "    " << line << '\n';
    }
}

}  // namespace

bool write_disasm(const AnalysisDb& db, const PS1Executable& executable, std::uint32_t at,
                  const std::filesystem::path& path, std::string& message) {
    OutFile out;
    if (!open_out(path, out, message)) return false;
    if (at != 0) {
        const FunctionRecord* f = db.find(at);
        if (f == nullptr) f = db.containing(at);
        if (f == nullptr) {
            // the listing file is still created, empty, as the run asked for it
            if (!close_out(out, message)) return false;
            message = fmt::format("no function at or containing 0x{:08X}", at);
            return false;
        }
        write_section(out.stream(), db, executable, *f);
    } else {
        for (const FunctionRecord& f : db.functions) {
            if (!f.is_data) write_section(out.stream(), db, executable, f);
        }
    }
    return close_out(out, message);
}

}  // namespace Quillfer::Analysis
