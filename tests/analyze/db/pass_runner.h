// Runs the whole database build over a hand-assembled image with function bounds given by the test in
// place of discovery, keeping the working state; plus the instruction encoders the images are made of.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyze/db/analysis_db.h"
#include "analyze/db/build_state.h"
#include "analyze/db/confidence.h"
#include "analyze/db/indirect_sites.h"
#include "analyze/db/reachability.h"
#include "analyze/exe/function_analysis.h"
#include "tests/analyze/db/exe_builder.h"

namespace pass_runner {

// Builds machine words, function records and a finished analysis database for one small test
// image. A test lines up words from the encoders, takes addresses from at_word, describes its
// functions with function() and hands all of it to Build. The Build constructor loads the image,
// then runs the passes one after another over a single shared state, whose results land in db.
// Tests read them through at() and site(), which throw when nothing was recorded at the address.
constexpr std::uint32_t kBase = 0x80010000;
enum Reg : std::uint32_t {
    zero = 0,
    at = 1,
    v0 = 2,
    v1 = 3,
    a0 = 4,
    a1 = 5,
    a2 = 6,
    a3 = 7,
    t0 = 8,
    t1 = 9,
    t2 = 10,
    t3 = 11,
    s0 = 16,
    s1 = 17,
    t9 = 25,
    gp = 28,
    sp = 29,
    fp = 30,
    ra = 31
};

// The mask keeps a negative immediate from spilling its sign bits into the register and opcode
// fields. With addiu(sp, sp, -24), -24 becomes 0xFFE8 and the word is 0x27BDFFE8.
inline std::uint32_t itype(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}
inline std::uint32_t lui(std::uint32_t rt, std::uint32_t imm) {
    return itype(15, 0, rt, static_cast<std::int32_t>(imm));
}
inline std::uint32_t addiu(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(9, rs, rt, imm);
}
inline std::uint32_t ori(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(13, rs, rt, imm);
}
inline std::uint32_t sltiu(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(11, rs, rt, imm);
}
// Loads and stores take the offset before the base, as assembly writes `lw rt, off(base)`, while
// itype wants the base first.
inline std::uint32_t lw(std::uint32_t rt, std::int32_t off, std::uint32_t base) {
    return itype(35, base, rt, off);
}
inline std::uint32_t lbu(std::uint32_t rt, std::int32_t off, std::uint32_t base) {
    return itype(36, base, rt, off);
}
inline std::uint32_t sh(std::uint32_t rt, std::int32_t off, std::uint32_t base) {
    return itype(41, base, rt, off);
}
inline std::uint32_t sw(std::uint32_t rt, std::int32_t off, std::uint32_t base) {
    return itype(43, base, rt, off);
}
// The distance counts instructions from the delay slot, so a branch at word i goes to word i + 1 +
// words; -1 branches to itself.
inline std::uint32_t beq(std::uint32_t rs, std::uint32_t rt, std::int32_t words) {
    return itype(4, rs, rt, words);
}
// Takes a full byte address and keeps bits 2 to 27; the processor supplies the top four bits from
// the delay slot's address. jal(0x80010010) gives 0x0C004004.
inline std::uint32_t jal(std::uint32_t target) {
    return 3u << 26 | ((target >> 2) & 0x3FFFFFF);
}
inline std::uint32_t j(std::uint32_t target) {
    return 2u << 26 | ((target >> 2) & 0x3FFFFFF);
}
inline std::uint32_t jr(std::uint32_t rs) {
    return rs << 21 | 8;
}
inline std::uint32_t jalr(std::uint32_t rd, std::uint32_t rs) {
    return rs << 21 | rd << 11 | 9;
}
inline std::uint32_t addu(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) {
    return rs << 21 | rt << 16 | rd << 11 | 33;
}
inline std::uint32_t sll(std::uint32_t rd, std::uint32_t rt, std::uint32_t shamt) {
    return rt << 16 | rd << 11 | shamt << 6;
}
constexpr std::uint32_t kNop = 0;
constexpr std::uint32_t kJrRa = 0x03E00008;
constexpr std::uint32_t kUndefined = 0xFC000000;  // opcode 63
inline std::uint32_t prologue(std::int32_t frame) {
    return addiu(sp, sp, -frame);
}

inline Quillfer::Function function(std::uint32_t start, std::uint32_t end, bool prologue = false,
                                   bool data = false) {
    Quillfer::Function f;
    f.start = start;
    f.end = end;
    // The end is exclusive. Bounds that are empty or reversed get size 0, since the unsigned
    // subtraction would otherwise wrap to a huge size.
    f.size = end > start ? end - start : 0;
    f.has_prologue = prologue;
    f.is_likely_data = data;
    return f;
}

// Address of word i of the image.
constexpr std::uint32_t at_word(std::uint32_t i) {
    return kBase + 4 * i;
}

struct Build {
    std::optional<Quillfer::PS1Executable> exe;
    Quillfer::Analysis::Options options;
    Quillfer::Analysis::AnalysisDb db;
    // Declared after exe, options and db, from which it is built, so it is destroyed before them.
    std::unique_ptr<Quillfer::Analysis::BuildState> state;
    std::string err;

    // Passes 1 and 4 to 14 (discovery replaced by the given functions); with `through` 6 it stops after
    // the BIOS thunk pass, with 7 after the indirect-site pass.
    Build(const std::vector<std::uint32_t>& words, const std::vector<Quillfer::Function>& functions,
          Quillfer::Analysis::Options build_options = {}, exe_builder::ImageSpec spec = {},
          int through = 14) {
        using namespace Quillfer::Analysis;
        options = std::move(build_options);
        exe = exe_builder::make_exe(words, spec);
        if (!exe) throw std::runtime_error("test image does not load");
        state = std::make_unique<BuildState>(*exe, options, db);
        pass_header_values(*state, "test.exe");
        pass_function_records(*state, functions);
        pass_per_instruction(*state);
        pass_bios_thunks(*state);
        // Only the exact values 6 and 7 stop early; any other number, 5 or 10 included, runs on to
        // the last pass.
        if (through == 6) return;
        pass_indirect_sites(*state);
        if (through == 7) return;
        pass_pointer_tables(*state);
        pass_reachability(*state);
        pass_degrees(*state);
        // A symbols failure does not throw: the constructor returns normally with confidence,
        // counters and final order not run, so a test of those results depends on this pass having
        // succeeded.
        if (!pass_symbols(*state, err)) return;
        pass_confidence(*state);
        pass_counters(*state);
        pass_final_order(*state);
    }

    const Quillfer::Analysis::FunctionRecord& at(std::uint32_t addr) const {
        const Quillfer::Analysis::FunctionRecord* f = db.find(addr);
        if (f == nullptr) throw std::runtime_error("no record");
        return *f;
    }
    // Scans in stored order and returns the first site with this pc, as a reference into db that
    // must not outlive the Build.
    const Quillfer::Analysis::IndirectSite& site(std::uint32_t pc) const {
        for (const auto& s : db.indirect_sites) {
            if (s.pc == pc) return s;
        }
        throw std::runtime_error("no site");
    }
};

}  // namespace pass_runner
