// Bounded jump-table resolver. Two fixed layouts are recognised (the guard's delay slot holds either a
// nop or the table's lui); every check must hold, and one bad slot rejects the whole site. The questions
// about the rest of the function (does anything branch into the sequence?) go to one sorted index of
// its branches, so that a function with many switches is read once, not once per switch.
//
// The two layouts, addresses growing downwards. The short names below are these words' addresses or
// registers:
//
//   nop form                                   lui form
//   ---------------------------------------    ---------------------------------------
//        lui   G, HI   (or lui H, HI;          n:   sltiu t, i, COUNT
//              addiu G, H, LO)  base, above    m:   beq   t, $zero, def
//   n:   sltiu t, i, COUNT                     x:   lui   H, HI          base.lui = m + 4
//   m:   beq   t, $zero, def                        addiu G, H, LO       base.addiu = l - 12
//   x:   nop                                        sll   k, i, 2
//        sll   k, i, 2                         u:   addu  b, k, G
//   u:   addu  b, k, G   (either order)        l:   lw    reg, d(b)
//   l:   lw    reg, d(b)                            jr    reg            jr_pc = l + 4
//        [nop]                                      nop
//        jr    reg       jr_pc = l + 4 or l + 8
//        nop
//
// i is the index, t the bound's flag, k the scaled index, G the table's base, b the slot address and
// reg the loaded target. g0 is where the sequence starts (base.lui in the nop form, n in the lui form);
// def is the default target and must lie outside the sequence.
#include "analyze/exe/jump_table.h"

#include <algorithm>
#include <optional>

#include "analyze/exe/branch_index.h"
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

}  // namespace

// The function the sites lie in, with the sorted index of its branches built on first use.
struct JumpTableResolver::Function {
    Function(const PS1Executable& image, std::uint32_t start, std::uint32_t end, JumpTableAddressMap map)
        : exe(image), lo(start), hi(end), map_address(std::move(map)) {}

    const PS1Executable& exe;
    std::uint32_t lo;
    std::uint32_t hi;
    JumpTableAddressMap map_address;
    std::optional<BranchIndex> branches;  // static transfers of [lo, hi)
    std::vector<std::uint8_t> flags;      // per word of [lo, hi + 4): kVisited | kWanted, clear between uses

    // The index, built once. A word that cannot be read rejects every site of the function (the final
    // scan of the function would fail anyway), so it leaves the index incomplete.
    const BranchIndex& index() {
        if (!branches)
            branches.emplace(exe, BranchWindow{lo, hi, WordGrid::kFromStart, UnreadableWord::kEmptiesIndex});
        return *branches;
    }
};

namespace {

using Function = JumpTableResolver::Function;

constexpr std::uint8_t kVisited = 1;
constexpr std::uint8_t kWanted = 2;

// The dispatch sequence of one site, named as in the diagram at the top.
struct Layout {
    std::uint32_t jr_pc = 0;
    std::uint32_t reg = 0;
    std::uint64_t l = 0;
    std::uint32_t b = 0;
    std::int32_t d = 0;
    std::uint32_t k = 0;
    std::uint32_t i = 0;
    std::uint32_t g = 0;
    bool nop_form = false;
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    std::uint32_t count = 0;
    BaseDef base;
    std::uint64_t g0 = 0;
};

// The jr, the load of the slot (directly before the jr or one nop earlier) and the index arithmetic:
// sll k, i, 2 then addu b, k, G (either order).
bool match_load(const Site& site, std::uint64_t lo64, Layout& s) {
    const std::optional<std::uint32_t> jr = site.word(s.jr_pc);
    if (!jr || *jr != ((s.reg << 21) | kJr)) return false;
    if (s.jr_pc < lo64 + 4) return false;
    s.l = s.jr_pc - 4;
    std::optional<std::uint32_t> lw = site.word(s.l);
    if (!lw) return false;
    if (*lw == 0) {
        if (s.jr_pc < lo64 + 8) return false;
        s.l = s.jr_pc - 8;
        lw = site.word(s.l);
        if (!lw) return false;
    }
    if (opcode_of(*lw) != kLw || rt_of(*lw) != s.reg || rs_of(*lw) == kRegZero) return false;
    s.b = rs_of(*lw);
    s.d = simm_of(*lw);
    if (s.l < lo64 + 8 || site.in_delay_slot(s.l)) return false;

    const std::optional<std::uint32_t> addu = site.word(s.l - 4);
    const std::optional<std::uint32_t> sll = site.word(s.l - 8);
    if (!addu || !sll) return false;
    if (opcode_of(*addu) != kSpecial || funct_of(*addu) != kAddu || shamt_of(*addu) != 0 ||
        rd_of(*addu) != s.b) {
        return false;
    }
    if (opcode_of(*sll) != kSpecial || funct_of(*sll) != kSll || rs_of(*sll) != 0 || shamt_of(*sll) != 2) {
        return false;
    }
    s.k = rd_of(*sll);
    s.i = rt_of(*sll);
    if (s.k == kRegZero || s.i == kRegZero) return false;
    if (rs_of(*addu) != s.k && rt_of(*addu) != s.k) return false;
    s.g = rs_of(*addu) != s.k ? rs_of(*addu) : rt_of(*addu);
    return s.g != kRegZero && s.g != s.k && !site.in_delay_slot(s.l - 4);
}

// The bound layout (a nop in the guard's delay slot, or the table's lui there), the guard
// sltiu t, i, COUNT; beq t, $zero, def, and a default that leaves the sequence.
bool match_guard(const Site& site, std::uint32_t lo, std::uint32_t hi, Layout& s) {
    const std::uint64_t lo64 = lo;
    if (s.l - 8 < lo64 + 12) return false;
    const std::optional<std::uint32_t> x = site.word(s.l - 12);
    if (!x) return false;
    s.nop_form = *x == 0;
    if (s.nop_form) {
        s.m = s.l - 16;
    } else {
        if (s.l != std::uint64_t{s.jr_pc} - 8 || s.l - 8 < lo64 + 16) return false;
        const std::optional<std::uint32_t> lui = site.word(s.l - 16);
        if (!lui || opcode_of(*lui) != kLui || rs_of(*lui) != kRegZero || rt_of(*lui) == kRegZero)
            return false;
        const std::uint32_t h = rt_of(*lui);
        if (opcode_of(*x) != kAddiu || rs_of(*x) != h || rt_of(*x) != s.g) return false;
        if (s.i == h || s.i == s.g) return false;
        s.m = s.l - 20;
    }
    s.n = s.m - 4;

    const std::optional<std::uint32_t> beq = site.word(s.m);
    const std::optional<std::uint32_t> sltiu = site.word(s.n);
    if (!beq || !sltiu || opcode_of(*beq) != kBeq) return false;
    if ((rs_of(*beq) == kRegZero) == (rt_of(*beq) == kRegZero)) return false;
    const std::uint32_t t = rs_of(*beq) != kRegZero ? rs_of(*beq) : rt_of(*beq);
    if (opcode_of(*sltiu) != kSltiu || rs_of(*sltiu) != s.i || rt_of(*sltiu) != t || s.i == t) return false;
    s.count = imm16_of(*sltiu);
    if (s.count < 1 || s.count > 511 || site.in_delay_slot(s.n)) return false;

    // A default at the guard's own delay slot (the nop) would fall into the table load with an
    // unbounded index.
    const std::uint64_t def = s.m + 4 + static_cast<std::int64_t>(simm_of(*beq)) * 4;
    if (def < lo || def >= hi) return false;
    return def <= s.n || def >= std::uint64_t{s.jr_pc} + 8 || (s.nop_form && def < s.l - 8 && def != s.m + 4);
}

// The base definition and the checks between it and its use: no way in past it, no call, no other
// transfer but the guard, and no other write of G (or of H before the addiu).
bool match_base(const Site& site, Function& fn, Layout& s) {
    const std::optional<BaseDef> base = find_base(site, static_cast<std::uint32_t>(s.l - 8), s.g);
    if (!base) return false;
    s.base = *base;
    if (!s.nop_form && (base->lui != s.m + 4 || !base->addiu || *base->addiu != s.l - 12)) return false;
    const std::uint64_t u = s.l - 4;
    if (s.nop_form && site.in_delay_slot(base->lui)) return false;
    if (base->addiu && site.in_delay_slot(*base->addiu)) return false;
    const BranchIndex& branches = fn.index();
    if (!branches.complete()) return false;
    // No word of the function below the definition branches past it, up to the use.
    if (branches.any_into(base->lui, u, fn.lo, base->lui)) return false;
    if (base->addiu && branches.any_into(*base->addiu, u, fn.lo, *base->addiu)) return false;
    for (std::uint64_t a = base->lui; a < u; a += 4) {
        const std::optional<std::uint32_t> w = site.word(a);
        if (!w) return false;
        const ExactCfKind kind = exact_classify_cf(static_cast<std::uint32_t>(a), *w).kind;
        if (kind == ExactCfKind::call || kind == ExactCfKind::indirect_call) return false;
    }
    for (std::uint64_t a = std::uint64_t{base->lui} + 4; a < s.l - 8; a += 4) {
        const std::optional<std::uint32_t> w = site.word(a);
        if (!w) return false;
        if (a != s.m && exact_classify_cf(static_cast<std::uint32_t>(a), *w).kind != ExactCfKind::none)
            return false;
    }
    if (base->addiu) {
        const std::uint32_t h = rs_of(*site.word(*base->addiu));
        if (site.writes_between(std::uint64_t{*base->addiu} + 4, u, s.g)) return false;
        if (site.writes_between(std::uint64_t{base->lui} + 4, *base->addiu, h)) return false;
    } else if (site.writes_between(std::uint64_t{base->lui} + 4, u, s.g)) {
        return false;
    }
    s.g0 = s.nop_form ? base->lui : s.n;
    return true;
}

// The table: every slot a code address inside the function.
std::optional<ExactJumpTable> read_slots(const Function& fn, const Layout& s, std::uint32_t code_lo,
                                         std::uint32_t code_hi) {
    const std::int64_t table = (static_cast<std::int64_t>(s.base.hi16) << 16) + s.base.lo16 + s.d;
    if (table < 0 || table >= (std::int64_t{1} << 32) || table % 4) return std::nullopt;
    if (table + 4 * static_cast<std::int64_t>(s.count) > (std::int64_t{1} << 32)) return std::nullopt;
    const auto map = [&](std::uint32_t a) { return fn.map_address ? fn.map_address(a, fn.exe) : a; };

    ExactJumpTable result;
    result.table_base = static_cast<std::uint32_t>(table);
    result.table_count = s.count;
    result.entries.reserve(s.count);
    for (std::uint32_t slot = 0; slot < s.count; ++slot) {
        const std::uint32_t s_mapped = map(static_cast<std::uint32_t>(table + 4 * std::int64_t{slot}));
        if (s_mapped < code_lo || std::uint64_t{s_mapped} + 4 > code_hi) return std::nullopt;
        const std::optional<std::uint32_t> v = fn.exe.read_word(s_mapped);
        if (!v || *v % 4) return std::nullopt;
        const std::uint32_t target = map(*v);
        if (target < fn.lo || target >= fn.hi) return std::nullopt;
        if (!s.nop_form && !(target <= s.n || std::uint64_t{target} >= std::uint64_t{s.jr_pc} + 8)) {
            return std::nullopt;
        }
        if (target < code_lo || target >= code_hi || target % 4) return std::nullopt;
        const std::optional<std::uint32_t> tw = fn.exe.read_word(target);
        if (!tw || !FunctionAnalyzer::is_valid_mips_word(*tw)) return std::nullopt;
        result.entries.emplace_back(*v, target);
    }
    return result;
}

// Walks every path from the slots' targets, bounded at 2048 words in breadth-first order, until each
// wanted word (flags kWanted, `pending` of them) has been visited; true when all were. Delay slots are
// marked, not examined. Leaves flags clear.
bool cases_reach_all(Function& fn, const ExactJumpTable& table, std::uint32_t code_lo, std::uint32_t code_hi,
                     std::size_t pending, std::vector<std::uint32_t>& touched) {
    std::size_t visited = 0;
    const auto visit = [&](std::uint32_t a) {
        std::uint8_t& f = fn.flags[(a - fn.lo) / 4];
        if (f & kVisited) return;
        if (!f) touched.push_back(a);
        f |= kVisited;
        ++visited;
        if (f & kWanted) --pending;
    };
    std::vector<std::uint32_t> queue;
    for (const auto& entry : table.entries) queue.push_back(entry.second);
    // No rule of its own: a call is stepped over, an exit ends its path, and only the words reached count.
    struct {
        decltype(visit)& delay_slot;
        std::vector<std::uint32_t>& queue;
        void next(std::uint32_t x) { queue.push_back(x); }
        void branch(std::uint32_t x) { queue.push_back(x); }
    } successors{visit, queue};
    for (std::size_t head = 0; head < queue.size() && visited <= 2047 && pending > 0; ++head) {
        const std::uint32_t a = queue[head];
        if (a < fn.lo || a >= fn.hi || a < code_lo || a >= code_hi) continue;
        if (fn.flags[(a - fn.lo) / 4] & kVisited) continue;
        const std::optional<std::uint32_t> w = fn.exe.read_word(a);
        if (!w || !FunctionAnalyzer::is_valid_mips_word(*w)) continue;
        visit(a);
        exact_successors(a, *w, successors);
    }
    for (std::uint32_t a : touched) fn.flags[(a - fn.lo) / 4] = 0;
    return pending == 0;
}

// No other way into the sequence (g0, jr_pc]. In the nop form a case body may loop back to the dispatch:
// such a branch must lie on a path from the cases.
bool no_other_entry(Function& fn, const Layout& s, const ExactJumpTable& table, std::uint32_t code_lo,
                    std::uint32_t code_hi) {
    std::vector<std::uint32_t> touched;
    std::size_t pending = 0;
    for (const BranchEdge& edge : fn.index().into(static_cast<std::uint32_t>(s.g0), s.jr_pc)) {
        if (edge.source >= s.g0 && edge.source <= s.jr_pc) continue;
        if (!s.nop_form) return false;
        if (fn.flags.empty()) fn.flags.assign((std::uint64_t{fn.hi} - fn.lo) / 4 + 1, 0);
        std::uint8_t& f = fn.flags[(edge.source - fn.lo) / 4];
        if (f & kWanted) continue;
        f = kWanted;
        touched.push_back(edge.source);
        ++pending;
    }
    return pending == 0 || cases_reach_all(fn, table, code_lo, code_hi, pending, touched);
}

bool resolve_site(Function& fn, std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out,
                  std::uint32_t code_lo, std::uint32_t code_hi) {
    const std::uint32_t lo = fn.lo;
    const std::uint32_t hi = fn.hi;
    if (!(lo < hi && lo <= jr_pc && jr_pc < hi) || lo % 4 || hi % 4 || jr_pc % 4) return false;
    if (reg == kRegZero || reg == kRegRa) return false;
    if (code_lo == 0 && code_hi == 0) {
        code_lo = fn.exe.header.t_addr;
        code_hi = image_end(fn.exe);
    }
    if (code_lo >= code_hi || code_lo % 4 || code_hi % 4) return false;

    const Site site(fn.exe, lo);
    Layout s;
    s.jr_pc = jr_pc;
    s.reg = reg;
    if (!match_load(site, lo, s) || !match_guard(site, lo, hi, s) || !match_base(site, fn, s)) return false;
    std::optional<ExactJumpTable> table = read_slots(fn, s, code_lo, code_hi);
    if (!table || !no_other_entry(fn, s, *table, code_lo, code_hi)) return false;
    out = std::move(*table);
    return true;
}

// A rejected site must leave nothing behind, not even reserved storage.
void clear(ExactJumpTable& out) {
    out.table_base = 0;
    out.table_count = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(out.entries);
}

}  // namespace

JumpTableResolver::JumpTableResolver(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi,
                                     JumpTableAddressMap map_address)
    : function_(std::make_unique<Function>(exe, lo, hi, std::move(map_address))) {}

JumpTableResolver::~JumpTableResolver() = default;

bool JumpTableResolver::resolve(std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out,
                                std::uint32_t code_lo, std::uint32_t code_hi) {
    clear(out);
    return resolve_site(*function_, jr_pc, reg, out, code_lo, code_hi);
}

bool resolve_exact_bounded_jump_table(const PS1Executable& exe, std::uint32_t lo, std::uint32_t hi,
                                      std::uint32_t jr_pc, std::uint32_t reg, ExactJumpTable& out,
                                      const JumpTableAddressMap& map_address, std::uint32_t code_lo,
                                      std::uint32_t code_hi) {
    return JumpTableResolver(exe, lo, hi, map_address).resolve(jr_pc, reg, out, code_lo, code_hi);
}

}  // namespace Quillfer
