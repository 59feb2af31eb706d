// A small hand-made database for the report writers: code records of every grade, a BIOS thunk, a
// record named from the symbols file, a data record, and indirect sites of each classification.
#pragma once

#include <cstdint>
#include <string>

#include "analyze/db/analysis_db.h"

namespace report_test {

using Quillfer::Analysis::AnalysisDb;
using Quillfer::Analysis::Confidence;
using Quillfer::Analysis::FunctionRecord;
using Quillfer::Analysis::IndirectSite;

// Fills the fields the report tests rely on and leaves the rest at their defaults. The end is
// exclusive, and the instruction count is size / 4 because a MIPS instruction takes four bytes.
// Records start out reachable, so a test that wants the orphan tag has to clear that flag.
inline FunctionRecord record(std::uint32_t addr, std::uint32_t size, const std::string& name,
                             Confidence grade) {
    FunctionRecord f;
    f.addr = addr;
    f.size = size;
    f.end = addr + size;
    f.instructions = size / 4;
    f.name = name;
    f.confidence = grade;
    f.confidence_reason = "reason";
    f.prototype = "void " + name + "(void)";
    f.reachable = true;
    return f;
}

// Several tests spell out the text made from these values, so a change here has to be carried into
// the expected tables, blocks and counts.
inline AnalysisDb sample_db() {
    AnalysisDb db;
    db.image = "game.exe";
    db.load_address = 0x80010000;

    FunctionRecord start = record(0x80010000, 0x20, "main", Confidence::verified);
    start.user_named = true;
    start.leaf = false;
    start.args = 2;
    start.returns_v0 = true;
    start.in_degree = 3;
    start.out_degree = 2;
    start.stack_frame = 24;
    // Bits 16 and 31 are $s0 and $ra, which the table prints as s0|ra.
    start.saved = 0x80010000u;
    start.uses_gp = true;
    db.functions.push_back(start);

    FunctionRecord thunk = record(0x80010020, 0x8, "bios_printf", Confidence::verified);
    // A non-empty text here gives the record its bios tag and also supplies the wording of the
    // note in the symbols file.
    thunk.bios_call = "A0:3F printf";
    thunk.in_degree = 12;
    db.functions.push_back(thunk);

    FunctionRecord high = record(0x80010028, 0x1C, "func_80010028", Confidence::high);
    high.args = 1;
    high.in_degree = 1;
    // Only v1 is set, so the u32 in the return column cannot come from v0.
    high.returns_v1 = true;
    high.gte = true;
    high.mmio = true;
    high.partial = true;
    // Set by hand to agree with the sites below: of the four in this function only the one at
    // 0x80010030 is unresolved.
    high.unresolved_indirect = 1;
    db.functions.push_back(high);

    // Size 0 right at the end of the record before it, [0x80010028, 0x80010044).
    FunctionRecord medium = record(0x80010044, 0x0, "func_80010044", Confidence::medium);
    medium.reachable = false;
    medium.address_taken = true;
    medium.syscall = true;
    medium.uses_break = true;
    medium.alias_of = 0x80010028;
    medium.stack_frame = -8;
    db.functions.push_back(medium);

    // The quotes and the backslash pass through the table unchanged but would break a TOML string,
    // which the merge tests use on purpose.
    FunctionRecord low = record(0x80010048, 0x10, "say \"hi\"\\now", Confidence::low);
    low.user_named = true;
    db.functions.push_back(low);

    FunctionRecord data = record(0x80010058, 0x8, "func_80010058", Confidence::data);
    data.is_data = true;
    data.reachable = false;
    db.functions.push_back(data);

    const struct {
        std::uint32_t pc;
        std::uint8_t reg;
        const char* kind;
        const char* classification;
    } sites[] = {
        {0x80010030, 2, "jr", "unresolved"},
        {0x80010034, 3, "jr", "jump_table:guarded"},
        {0x80010038, 25, "jalr", "call_ptr:0x80010000"},
        {0x80010040, 9, "jr", "bios_dispatch:A0"},
        {0x80010050, 31, "jalr", "unresolved"},
    };
    for (const auto& s : sites) {
        IndirectSite site;
        // The owner follows from the address: the first four sites lie in [0x80010028,
        // 0x80010044), and 0x80010050 lies in [0x80010048, 0x80010058).
        site.func = s.pc < 0x80010048 ? 0x80010028 : 0x80010048;
        site.pc = s.pc;
        site.reg = s.reg;
        site.kind = s.kind;
        site.classification = s.classification;
        db.indirect_sites.push_back(site);
    }
    return db;
}

}  // namespace report_test
