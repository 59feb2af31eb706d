// Bounded jump-table resolver. Two fixed layouts are recognised (the guard's delay slot holds either a
// nop or the table's lui); every check must hold, and one bad slot rejects the whole site.
#include "analyze/exe/jump_table.h"

#include <deque>
#include <optional>
#include <set>

#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

using namespace mips;

namespace {

// Word access and the small checks of one site; lo is the start of the function that holds the jr.
class Site {
public:
    Site(const PS1Executable& exe, std::uint32_t lo) : exe_(exe), lo_(lo) {}

    // A word of the loaded text, [t_addr, t_addr + t_size).
    std::optional<std::uint32_t> word(std::uint64_t a) const {
        const std::uint64_t t_addr = exe_.header.t_addr;
        if (a < t_addr || a >= t_addr + exe_.header.t_size) return std::nullopt;
        return exe_.read_word(static_cast<std::uint32_t>(a));
    }

    bool writes_between(std::uint64_t from, std::uint64_t to, std::uint32_t r) const {
        for (std::uint64_t a = from; a < to; a += 4) {
            const std::optional<std::uint32_t> w = word(a);
            if (!w || exact_instruction_writes_gpr(*w, r)) return true;
        }
        return false;
    }

    // Some earlier word of the function branches into (def, use], past the definition.
    bool branch_into(std::uint64_t def, std::uint64_t use) const {
        for (std::uint64_t a = lo_; a < def; a += 4) {
            const std::optional<std::uint32_t> w = word(a);
            if (!w) return true;
            const ExactCf cf = exact_classify_cf(static_cast<std::uint32_t>(a), *w);
            if (has_static_target(cf.kind) && cf.target > def && cf.target <= use) return true;
        }
        return false;
    }

    bool in_delay_slot(std::uint64_t a) const {
        if (a < std::uint64_t{lo_} + 4) return false;
        const std::optional<std::uint32_t> w = word(a - 4);
        return w && exact_classify_cf(static_cast<std::uint32_t>(a - 4), *w).kind != ExactCfKind::none;
    }

    // The nearest word at or below from (at most 32 words, never below lo) that writes r.
    std::optional<std::uint32_t> last_writer(std::uint64_t from, std::uint32_t r) const {
        for (std::uint64_t back = 0; back < 32; ++back) {
            if (from < std::uint64_t{lo_} + 4 * back) return std::nullopt;
            const std::uint64_t a = from - 4 * back;
            const std::optional<std::uint32_t> w = word(a);
            if (!w) return std::nullopt;
            if (exact_instruction_writes_gpr(*w, r)) return static_cast<std::uint32_t>(a);
        }
        return std::nullopt;
    }

private:
    const PS1Executable& exe_;
    std::uint32_t lo_;
};

// Where the table's base register G gets its value: lui alone, or lui h then addiu G, h, LO.
struct BaseDef {
    std::uint32_t lui = 0;
    std::optional<std::uint32_t> addiu;
    std::uint32_t hi16 = 0;
    std::int32_t lo16 = 0;
};

std::optional<BaseDef> find_base(const Site& site, std::uint32_t from, std::uint32_t g) {
    const std::optional<std::uint32_t> at = site.last_writer(from, g);
    if (!at) return std::nullopt;
    const std::uint32_t w = *site.word(*at);
    BaseDef def;
    if (opcode_of(w) == kLui && rs_of(w) == kRegZero) {
        def.lui = *at;
        def.hi16 = imm16_of(w);
        return def;
    }
    if (opcode_of(w) != kAddiu || rs_of(w) == kRegZero) return std::nullopt;
    const std::uint32_t h = rs_of(w);
    const std::optional<std::uint32_t> lui_at = site.last_writer(std::uint64_t{*at} - 4, h);
    if (!lui_at) return std::nullopt;
    const std::uint32_t lui = *site.word(*lui_at);
    if (opcode_of(lui) != kLui || rs_of(lui) != kRegZero) return std::nullopt;
    def.lui = *lui_at;
    def.addiu = *at;
    def.hi16 = imm16_of(lui);
    def.lo16 = simm_of(w);
    return def;
}

// Every path from a slot's target, bounded; delay slots are marked, not examined.
std::set<std::uint32_t> walk_cases(const PS1Executable& exe, const ExactJumpTable& table, std::uint32_t lo,
                                   std::uint32_t hi, std::uint32_t code_lo, std::uint32_t code_hi) {
    std::set<std::uint32_t> visited;
    std::deque<std::uint32_t> queue;
    for (const auto& entry : table.entries) queue.push_back(entry.second);
    while (!queue.empty() && visited.size() <= 2047) {
        const std::uint32_t a = queue.front();
        queue.pop_front();
        if (visited.count(a) || a < lo || a >= hi || a < code_lo || a >= code_hi) continue;
        const std::optional<std::uint32_t> w = exe.read_word(a);
        if (!w || !FunctionAnalyzer::is_valid_mips_word(*w)) continue;
        visited.insert(a);
        const ExactCf cf = exact_classify_cf(a, *w);
        switch (cf.kind) {
        case ExactCfKind::none: queue.push_back(a + 4); break;
        case ExactCfKind::conditional:
            visited.insert(a + 4);
            queue.push_back(a + 8);
            queue.push_back(cf.target);
            break;
        case ExactCfKind::never_taken:
        case ExactCfKind::call:
        case ExactCfKind::indirect_call:
            visited.insert(a + 4);
            queue.push_back(a + 8);
            break;
        case ExactCfKind::never_taken_likely: queue.push_back(a + 8); break;
        case ExactCfKind::jump:
            visited.insert(a + 4);
            queue.push_back(cf.target);
            break;
        case ExactCfKind::return_ra:
        case ExactCfKind::indirect_jump: visited.insert(a + 4); break;
        }
    }
    return visited;
}

bool resolve(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi, std::uint32_t jr_pc,
             std::uint32_t reg, ExactJumpTable& out, const JumpTableAddressMap& map_address,
             std::uint32_t code_lo, std::uint32_t code_hi) {
    if (!(lo < hi && lo <= jr_pc && jr_pc < hi) || lo % 4 || hi % 4 || jr_pc % 4) return false;
    if (reg == kRegZero || reg == kRegRa) return false;
    if (code_lo == 0 && code_hi == 0) {
        code_lo = exe.header.t_addr;
        code_hi = image_end(exe);
    }
    if (code_lo >= code_hi || code_lo % 4 || code_hi % 4) return false;

    const Site site(exe, lo);
    const std::uint64_t lo64 = lo;

    // The jump itself: exactly jr reg.
    const std::optional<std::uint32_t> jr = site.word(jr_pc);
    if (!jr || *jr != ((reg << 21) | kJr)) return false;

    // The load of the slot, directly before the jr or one nop earlier.
    if (jr_pc < lo64 + 4) return false;
    std::uint64_t l = jr_pc - 4;
    std::optional<std::uint32_t> lw = site.word(l);
    if (!lw) return false;
    if (*lw == 0) {
        if (jr_pc < lo64 + 8) return false;
        l = jr_pc - 8;
        lw = site.word(l);
        if (!lw) return false;
    }
    if (opcode_of(*lw) != kLw || rt_of(*lw) != reg || rs_of(*lw) == kRegZero) return false;
    const std::uint32_t b = rs_of(*lw);
    const std::int32_t d = simm_of(*lw);
    if (l < lo64 + 8 || site.in_delay_slot(l)) return false;

    // Index arithmetic: sll k, i, 2 then addu b, k, G (either order).
    const std::optional<std::uint32_t> addu = site.word(l - 4);
    const std::optional<std::uint32_t> sll = site.word(l - 8);
    if (!addu || !sll) return false;
    if (opcode_of(*addu) != kSpecial || funct_of(*addu) != kAddu || shamt_of(*addu) != 0 ||
        rd_of(*addu) != b) {
        return false;
    }
    if (opcode_of(*sll) != kSpecial || funct_of(*sll) != kSll || rs_of(*sll) != 0 || shamt_of(*sll) != 2) {
        return false;
    }
    const std::uint32_t k = rd_of(*sll);
    const std::uint32_t i = rt_of(*sll);
    if (k == kRegZero || i == kRegZero) return false;
    if (rs_of(*addu) != k && rt_of(*addu) != k) return false;
    const std::uint32_t g = rs_of(*addu) != k ? rs_of(*addu) : rt_of(*addu);
    if (g == kRegZero || g == k || site.in_delay_slot(l - 4)) return false;

    // Bound layout: a nop in the guard's delay slot, or the table's lui there.
    if (l - 8 < lo64 + 12) return false;
    const std::optional<std::uint32_t> x = site.word(l - 12);
    if (!x) return false;
    const bool nop_form = *x == 0;
    std::uint64_t m = 0;
    if (nop_form) {
        m = l - 16;
    } else {
        if (l != std::uint64_t{jr_pc} - 8 || l - 8 < lo64 + 16) return false;
        const std::optional<std::uint32_t> lui = site.word(l - 16);
        if (!lui || opcode_of(*lui) != kLui || rs_of(*lui) != kRegZero || rt_of(*lui) == kRegZero) return false;
        const std::uint32_t h = rt_of(*lui);
        if (opcode_of(*x) != kAddiu || rs_of(*x) != h || rt_of(*x) != g) return false;
        if (i == h || i == g) return false;
        m = l - 20;
    }
    const std::uint64_t n = m - 4;

    // Guard: sltiu t, i, COUNT then beq t, $zero, default.
    const std::optional<std::uint32_t> beq = site.word(m);
    const std::optional<std::uint32_t> sltiu = site.word(n);
    if (!beq || !sltiu || opcode_of(*beq) != kBeq) return false;
    if ((rs_of(*beq) == kRegZero) == (rt_of(*beq) == kRegZero)) return false;
    const std::uint32_t t = rs_of(*beq) != kRegZero ? rs_of(*beq) : rt_of(*beq);
    if (opcode_of(*sltiu) != kSltiu || rs_of(*sltiu) != i || rt_of(*sltiu) != t || i == t) return false;
    const std::uint32_t count = imm16_of(*sltiu);
    if (count < 1 || count > 511 || site.in_delay_slot(n)) return false;

    // The default branch must leave the sequence. A default at the guard's own delay slot (the nop)
    // would fall into the table load with an unbounded index.
    const std::uint64_t def = m + 4 + static_cast<std::int64_t>(simm_of(*beq)) * 4;
    if (def < lo || def >= hi) return false;
    const bool def_outside =
        def <= n || def >= std::uint64_t{jr_pc} + 8 || (nop_form && def < l - 8 && def != m + 4);
    if (!def_outside) return false;

    // Base definition and the checks between it and its use.
    const std::optional<BaseDef> base = find_base(site, l - 8, g);
    if (!base) return false;
    if (!nop_form && (base->lui != m + 4 || !base->addiu || *base->addiu != l - 12)) return false;
    const std::uint64_t u = l - 4;
    if (nop_form && site.in_delay_slot(base->lui)) return false;
    if (base->addiu && site.in_delay_slot(*base->addiu)) return false;
    if (site.branch_into(base->lui, u)) return false;
    if (base->addiu && site.branch_into(*base->addiu, u)) return false;
    for (std::uint64_t a = base->lui; a < u; a += 4) {
        const std::optional<std::uint32_t> w = site.word(a);
        if (!w) return false;
        const ExactCfKind kind = exact_classify_cf(static_cast<std::uint32_t>(a), *w).kind;
        if (kind == ExactCfKind::call || kind == ExactCfKind::indirect_call) return false;
    }
    for (std::uint64_t a = std::uint64_t{base->lui} + 4; a < l - 8; a += 4) {
        const std::optional<std::uint32_t> w = site.word(a);
        if (!w) return false;
        if (a != m && exact_classify_cf(static_cast<std::uint32_t>(a), *w).kind != ExactCfKind::none)
            return false;
    }
    if (base->addiu) {
        const std::uint32_t h = rs_of(*site.word(*base->addiu));
        if (site.writes_between(std::uint64_t{*base->addiu} + 4, u, g)) return false;
        if (site.writes_between(std::uint64_t{base->lui} + 4, *base->addiu, h)) return false;
    } else if (site.writes_between(std::uint64_t{base->lui} + 4, u, g)) {
        return false;
    }

    // Table address.
    const std::int64_t table = (static_cast<std::int64_t>(base->hi16) << 16) + base->lo16 + d;
    if (table < 0 || table >= (std::int64_t{1} << 32) || table % 4) return false;
    if (table + 4 * static_cast<std::int64_t>(count) > (std::int64_t{1} << 32)) return false;

    // Slots: every one a code address inside the function.
    ExactJumpTable result;
    result.table_base = static_cast<std::uint32_t>(table);
    result.table_count = count;
    result.entries.reserve(count);
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        const std::uint32_t s = static_cast<std::uint32_t>(table + 4 * std::int64_t{slot});
        const std::uint32_t s_mapped = map_address ? map_address(s, exe) : s;
        if (s_mapped < code_lo || std::uint64_t{s_mapped} + 4 > code_hi) return false;
        const std::optional<std::uint32_t> v = exe.read_word(s_mapped);
        if (!v || *v % 4) return false;
        const std::uint32_t target = map_address ? map_address(*v, exe) : *v;
        if (target < lo || target >= hi) return false;
        if (!nop_form && !(target <= n || std::uint64_t{target} >= std::uint64_t{jr_pc} + 8)) return false;
        if (target < code_lo || target >= code_hi || target % 4) return false;
        const std::optional<std::uint32_t> tw = exe.read_word(target);
        if (!tw || !FunctionAnalyzer::is_valid_mips_word(*tw)) return false;
        result.entries.emplace_back(*v, target);
    }

    // No other way into the sequence. In the nop form a case body may loop back to the dispatch.
    const std::set<std::uint32_t> cases = walk_cases(exe, result, lo, hi, code_lo, code_hi);
    const std::uint64_t g0 = nop_form ? base->lui : n;
    for (std::uint64_t a = lo; a < hi; a += 4) {
        const std::optional<std::uint32_t> w = exe.read_word(static_cast<std::uint32_t>(a));
        if (!w) return false;
        const ExactCf cf = exact_classify_cf(static_cast<std::uint32_t>(a), *w);
        if (!has_static_target(cf.kind) || cf.target <= g0 || cf.target > jr_pc) continue;
        if (a >= g0 && a <= jr_pc) continue;
        if (!nop_form || !cases.count(static_cast<std::uint32_t>(a))) return false;
    }

    out = std::move(result);
    return true;
}

}  // namespace

bool resolve_exact_bounded_jump_table(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi,
                                      std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out,
                                      const JumpTableAddressMap& map_address, std::uint32_t code_lo,
                                      std::uint32_t code_hi) {
    // A rejected site must leave nothing behind, not even reserved storage.
    out.table_base = 0;
    out.table_count = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(out.entries);
    return resolve(exe, lo, hi, jr_pc, reg, out, map_address, code_lo, code_hi);
}

}  // namespace Quillfer
