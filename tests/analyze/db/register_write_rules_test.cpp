// The two register-write rules of the analysis, compared on every decoder row: the database's
// reg_effect (per-instruction pass, definition search) and the exact primitives'
// exact_instruction_writes_gpr (constant proof, jump-table resolver). They must agree except where the
// exact rule deliberately assumes a write the decoder does not see: assuming a write only makes a
// constant proof fail, never succeed wrongly.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/mips_decoder.h"

namespace {

using namespace Quillfer;
using namespace Quillfer::mips;

// Operands that differ from each other and from every register a rule writes implicitly ($ra).
constexpr std::uint32_t kRs = 5, kRt = 6, kRd = 7;

std::uint32_t make_word(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t rd,
                        std::uint32_t funct) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | funct;
}

struct Row {
    std::string name;
    std::uint32_t word;
};

// One word per decoder row: every primary opcode, and every second-level row of the four groups.
std::vector<Row> decoder_rows() {
    std::vector<Row> rows;
    for (std::uint32_t op = 0; op < 64; ++op) {
        if (op == kSpecial) {
            for (std::uint32_t f = 0; f < 64; ++f) {
                rows.push_back({fmt::format("special {}", f), make_word(op, kRs, kRt, kRd, f)});
            }
        } else if (op == kRegimm) {
            for (std::uint32_t rt = 0; rt < 32; ++rt) {
                rows.push_back({fmt::format("regimm {}", rt), make_word(op, kRs, rt, kRd, 0)});
            }
        } else if (op == kCop0 || op == kCop2) {
            for (std::uint32_t rs = 0; rs < 32; ++rs) {
                rows.push_back({fmt::format("cop{} {}", op - kCop0, rs), make_word(op, rs, kRt, kRd, 0)});
            }
        } else {
            rows.push_back({fmt::format("opcode {}", op), make_word(op, kRs, kRt, kRd, 0)});
        }
    }
    return rows;
}

std::uint32_t exact_writes(std::uint32_t word) {
    std::uint32_t mask = 0;
    for (std::uint32_t r = 0; r < 32; ++r) {
        if (exact_instruction_writes_gpr(word, r)) mask |= 1u << r;
    }
    return mask;
}

TEST(RegisterWriteRules, AgreeOnEveryDecoderRowButTheListedOnes) {
    // The rows where the exact rule writes more, and why; nowhere may it write less.
    std::map<std::string, std::uint32_t> meant;  // row -> registers only the exact rule writes
    const char* why_undefined = "an undefined function code is taken to write rd";
    for (std::uint32_t f = 0; f < 64; ++f) {
        const std::uint32_t word = make_word(kSpecial, kRs, kRt, kRd, f);
        if (MipsDecoder::decode(word, 0).format == InstructionFormat::invalid) {
            meant[fmt::format("special {}", f)] = 1u << kRd;
        }
    }
    meant["cop0 2"] = 1u << kRt;     // CFC0: the decoder has no such COP0 move; taken as a write
    meant["opcode 48"] = 1u << kRt;  // LWC0 loads a coprocessor register; taken as a write
    meant["opcode 50"] = 1u << kRt;  // LWC2 loads a GTE register; taken as a write

    for (const Row& row : decoder_rows()) {
        SCOPED_TRACE(row.name);
        const auto db =
            static_cast<std::uint32_t>(Analysis::reg_effect(MipsDecoder::decode(row.word, 0)) >> 32);
        const std::uint32_t exact = exact_writes(row.word);
        EXPECT_EQ(db & ~exact, 0u) << "the exact rule misses a write the database sees";
        const auto it = meant.find(row.name);
        EXPECT_EQ(exact & ~db, it == meant.end() ? 0u : it->second)
            << (row.name.rfind("special", 0) == 0 ? why_undefined : "");
    }
}

}  // namespace
