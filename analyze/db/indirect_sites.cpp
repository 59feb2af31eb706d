// Indirect sites and their resolution: BIOS dispatch, jump tables (proven first, then by pattern),
// calls through constant pointers; what stays unresolved keeps its listing lines.
#include "analyze/db/indirect_sites.h"

#include <algorithm>
#include <optional>
#include <string>

#include "analyze/db/build_state.h"
#include "analyze/db/disassembly.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/jump_table.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {

using namespace Quillfer::mips;

namespace {

// Search windows, in words before the starting address.
constexpr std::uint32_t kPointerDefWindow = 16;
// The window counts afresh for every link of an addiu chain, so a whole chain may reach back
// further than 48 words.
constexpr std::uint32_t kConstWindow = 48;
constexpr std::uint32_t kTableLoadWindow = 8;
constexpr std::uint32_t kIndexShiftWindow = 16;
// In bytes, unlike the windows above: 64 words.
constexpr std::uint32_t kGuardBytes = 256;
constexpr std::uint16_t kMaxGuardBound = 4096;
constexpr std::uint32_t kMaxScannedEntries = 256;
// Context of an unresolved site: this many bytes before it, then the site and its delay slot.
constexpr std::uint32_t kContextBytes = 64;

// The low six bits are a function code only under the SPECIAL opcode; in an immediate instruction
// they belong to the constant, so both fields are tested.
bool is_special(const DecodedInstruction& d, std::uint8_t funct) {
    return d.opcode == kSpecial && d.funct == funct;
}

std::optional<DecodedInstruction> def_before(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from,
                                             std::uint32_t reg, std::uint32_t n) {
    DecodedInstruction d;
    if (!find_def(exe, lo, from, reg, n, d)) return std::nullopt;
    return d;
}

// A table entry must be an aligned address of a loaded, valid instruction, either inside [func,
// end) or exactly at a known function start. The starts must be sorted, because they are searched
// by bisection.
bool is_good_entry(const PS1Executable& exe, std::uint32_t e, std::uint32_t func, std::uint32_t end,
                   std::uint32_t image_end, const std::vector<std::uint32_t>& starts) {
    // The entry's last byte must lie below image_end: with an end of 0x80010010, 0x8001000C passes
    // and 0x80010010 does not.
    if (e % 4 != 0 || e < exe.header.t_addr || std::uint64_t{e} + 3 >= image_end) return false;
    const std::optional<std::uint32_t> word = exe.read_word(e);
    if (!word) return false;
    if (!(func <= e && e < end) && !std::binary_search(starts.begin(), starts.end(), e)) return false;
    return FunctionAnalyzer::is_valid_mips_word(*word);
}

// The bound of an slti/sltiu on the index register within the 256 bytes before the jr; 0 when none.
std::uint32_t guard_bound(const PS1Executable& exe, std::uint32_t func, std::uint32_t pc,
                          std::uint32_t index) {
    // Needs pc >= func, or the subtraction wraps. With func 0x80010000, a pc of 0x80010200
    // searches down to 0x80010100, while a pc of 0x80010040 stops at func.
    const std::uint32_t lowest = pc - func > kGuardBytes ? pc - kGuardBytes : func;
    for (std::uint64_t a = pc; a >= lowest; a -= 4) {
        const std::optional<std::uint32_t> word = exe.read_word(static_cast<std::uint32_t>(a));
        if (!word) return 0;
        const DecodedInstruction d = MipsDecoder::decode(*word, static_cast<std::uint32_t>(a));
        // The nearest match below the jr wins. A bound of 0 is skipped because 0 means no guard,
        // and a negative immediate such as 0xFFFF reads as 65535 here and fails the upper limit.
        if ((d.opcode == kSlti || d.opcode == kSltiu) && d.rs == index && d.imm16 >= 1 &&
            d.imm16 <= kMaxGuardBound) {
            return d.imm16;
        }
        // The address is unsigned: when lowest is 0, stepping down from 0 would wrap to a huge
        // value and the loop condition would still hold.
        if (a < 4) break;
    }
    return 0;
}

// Value a register holds after its defining instruction, per (function start, instruction address);
// empty when it is no constant.
using ConstCache = std::unordered_map<std::uint64_t, std::optional<std::uint32_t>>;

// The function start fills the high half, as the same instruction can give another result when the
// search may reach lower. Start 0x80010000 with address 0x80010040 gives 0x8001000080010040.
std::uint64_t cache_key(std::uint32_t lo, std::uint32_t address) {
    return std::uint64_t{lo} << 32 | address;
}

// Walks back from the word at `from` through addiu links until a lui, a cached result or a dead
// end, then adds the offsets going forward again. For lui 0x8002 followed by addiu -16 the result
// is 0x80020000 - 0x10 = 0x8001FFF0. On failure `out` is left untouched.
bool cached_const_value(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from, std::uint32_t reg,
                        std::uint32_t& out, ConstCache& cache) {
    // A chain of ADDIU links is followed in a loop, not by recursion: a crafted image may chain
    // thousands of them. Each link lies below the previous one, so the loop ends. What each link
    // holds is remembered, so the many sites of one function that share a chain walk it once.
    std::vector<DecodedInstruction> links;
    std::optional<std::uint32_t> value;
    for (;;) {
        DecodedInstruction d;
        if (!find_def(exe, lo, from, reg, kConstWindow, d)) break;
        // A hit may also hold an empty value, meaning the register is known to be no constant;
        // that ends the walk just as a number does.
        if (auto known = cache.find(cache_key(lo, d.address)); known != cache.end()) {
            value = known->second;
            break;
        }
        if (d.opcode == kLui) {
            value = static_cast<std::uint32_t>(d.imm16) << 16;
            cache.emplace(cache_key(lo, d.address), value);
            break;
        }
        // Any other instruction ends the chain as no constant. So does an addiu on the function's
        // first word, since its source could only be set before lo.
        if (d.opcode != kAddiu || std::uint64_t{d.address} < std::uint64_t{lo} + 4) {
            cache.emplace(cache_key(lo, d.address), std::nullopt);
            break;
        }
        links.push_back(d);
        // The source is looked up strictly before the link, since an addiu may overwrite the
        // register it reads. The source may also be a different register, so reg changes with each
        // link.
        from = d.address - 4;
        reg = d.rs;
    }
    // The links were collected from last to first, so the reverse order adds the earliest offset
    // first and each link is cached with its own value. If the walk found no constant, they are
    // all cached as empty.
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        if (value) *value += static_cast<std::uint32_t>(link->simm);
        cache.emplace(cache_key(lo, link->address), value);
    }
    if (!value) return false;
    out = *value;
    return true;
}

// Matches a table jump backwards from the jr: the lw of the target, the add forming its address,
// then the shifted index and the constant base. With sll t0,a0,2; lui t1,0x8002; addu t0,t0,t1; lw
// t0,0x1000(t0); jr t0, the index is a0 and the table starts at 0x80021000. `out` is written only
// on success.
bool recover_table(const PS1Executable& exe, std::uint32_t func, std::uint32_t end, std::uint32_t pc,
                   std::uint32_t reg, const std::vector<std::uint32_t>& starts, RecoveredTable& out,
                   ConstCache& cache) {
    // The search starts one word before the jr, so that word must still belong to the function;
    // the load is held to the same rule below.
    if (std::uint64_t{pc} < std::uint64_t{func} + 4) return false;
    const std::optional<DecodedInstruction> load = def_before(exe, func, pc - 4, reg, kTableLoadWindow);
    if (!load || load->opcode != kLw || std::uint64_t{load->address} < std::uint64_t{func} + 4) return false;
    const std::optional<DecodedInstruction> add =
        def_before(exe, func, load->address - 4, load->rs, kTableLoadWindow);
    if (!add || !(is_special(*add, kAdd) || is_special(*add, kAddu))) return false;

    std::uint32_t index = 0;
    std::optional<std::uint32_t> constant;
    // Of several matches the operand examined last (rt) wins.
    for (std::uint32_t operand : {std::uint32_t{add->rs}, std::uint32_t{add->rt}}) {
        const std::optional<DecodedInstruction> shift =
            def_before(exe, func, add->address - 4, operand, kIndexShiftWindow);
        // A shift by 2 scales the index to four-byte entries. The register before the shift is
        // kept, because that is the one a bounds check compares.
        if (shift && is_special(*shift, kSll) && shift->shamt == 2) index = shift->rt;
    }
    // Both operands are tried because the add may name base and index in either order; one without
    // a constant value leaves the result as it was.
    for (std::uint32_t operand : {std::uint32_t{add->rs}, std::uint32_t{add->rt}}) {
        std::uint32_t value = 0;
        if (cached_const_value(exe, func, add->address - 4, operand, value, cache)) constant = value;
    }
    // Register 0 doubles as the mark for no index found.
    if (index == 0 || !constant) return false;

    const std::uint32_t ending = image_end(exe);
    const std::uint32_t base = *constant + static_cast<std::uint32_t>(load->simm);
    if (base % 4 != 0 || base < exe.header.t_addr || std::uint64_t{base} + 3 >= ending) return false;

    // Computed in 64 bits so that a table near the top of the address space ends there instead of
    // wrapping to address 0.
    auto slot = [&](std::uint32_t k) -> std::optional<std::uint32_t> {
        const std::uint64_t address = std::uint64_t{base} + 4ull * k;
        if (address > 0xFFFFFFFFu) return std::nullopt;
        return exe.read_word(static_cast<std::uint32_t>(address));
    };
    auto good = [&](std::uint32_t entry) { return is_good_entry(exe, entry, func, end, ending, starts); };

    // The guard's immediate is taken as the entry count: sltiu with 6 admits indexes 0 to 5, so
    // six entries are read.
    std::uint32_t count = guard_bound(exe, func, pc, index);
    const bool guarded = count != 0;
    if (!guarded) {
        // Without a guard the table is taken to run until the first word that is no good entry, or
        // to the cap. A single plausible word is too weak as evidence, hence the minimum of two.
        while (count < kMaxScannedEntries) {
            const std::optional<std::uint32_t> entry = slot(count);
            if (!entry || !good(*entry)) break;
            ++count;
        }
        if (count < 2) return false;
    }

    std::vector<std::uint32_t> targets;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::optional<std::uint32_t> entry = slot(k);
        if (!entry) return false;
        if (!good(*entry)) {
            // A guard fixes the length, so one bad entry within it rejects the whole table rather
            // than shortening it.
            if (guarded) return false;
            break;
        }
        targets.push_back(*entry);
    }
    if (targets.size() < 2) return false;
    out.base = base;
    // The count must be read before the targets are moved out on the next line.
    out.count = static_cast<std::uint32_t>(targets.size());
    out.targets = std::move(targets);
    out.method = guarded ? "guarded" : "scanned";
    return true;
}

// Result shared by table jumps and pointer calls; the table fields stay 0 for a pointer call.
struct Resolution {
    std::string classification;
    std::vector<std::uint32_t> targets;
    std::uint32_t table_base = 0;
    std::uint32_t table_count = 0;
};

// The resolver's table is preferred, and the pattern match runs only when that gives no table with
// a nonzero base and count.
std::optional<Resolution> resolve_jump_table(BuildState& s, const FunctionRecord& record, std::uint32_t pc,
                                             std::uint32_t reg, ConstCache& cache,
                                             JumpTableResolver& tables) {
    ExactJumpTable proven;
    if (tables.resolve(pc, reg, proven, 0, 0) && proven.table_base != 0 && proven.table_count != 0) {
        Resolution r{"jump_table:proven", {}, proven.table_base, proven.table_count};
        for (const auto& entry : proven.entries) r.targets.push_back(entry.second);
        return r;
    }
    RecoveredTable recovered;
    if (recover_table(s.exe, record.addr, record.end, pc, reg, s.starts, recovered, cache)) {
        return Resolution{std::string("jump_table:") + recovered.method, std::move(recovered.targets),
                          recovered.base, recovered.count};
    }
    return std::nullopt;
}

// The function start a register holds at a call, built from constants directly ("immediate") or
// loaded from a constant address ("static_slot").
std::optional<Resolution> resolve_pointer_call(const BuildState& s, const FunctionRecord& record,
                                               std::uint32_t pc, std::uint32_t reg, ConstCache& cache) {
    if (std::uint64_t{pc} < std::uint64_t{record.addr} + 4) return std::nullopt;
    const std::optional<DecodedInstruction> def =
        def_before(s.exe, record.addr, pc - 4, reg, kPointerDefWindow);
    if (!def) return std::nullopt;
    std::uint32_t value = 0;
    const char* method = nullptr;
    if (def->opcode == kLui || def->opcode == kAddiu) {
        // The search restarts at the definition itself, so it finds the same instruction again and
        // evaluates it together with any links before it.
        if (!cached_const_value(s.exe, record.addr, def->address, reg, value, cache)) return std::nullopt;
        method = "immediate";
    } else if (def->opcode == kLw && std::uint64_t{def->address} >= std::uint64_t{record.addr} + 4) {
        std::uint32_t base = 0;
        // The base is evaluated before the load, because a load such as lw v0,16(v0) replaces its
        // own base register.
        if (!cached_const_value(s.exe, record.addr, def->address - 4, def->rs, base, cache))
            return std::nullopt;
        const std::optional<std::uint32_t> slot =
            s.exe.read_word(base + static_cast<std::uint32_t>(def->simm));
        if (!slot) return std::nullopt;
        value = *slot;
        method = "static_slot";
    } else {
        return std::nullopt;
    }
    // A constant that is no function start is not accepted as a call target, and the site stays
    // unresolved.
    if (!s.is_function_start(value)) return std::nullopt;
    return Resolution{std::string("call_ptr:") + method, {value}, 0, 0};
}

// The targets inside the function become block starts, sorted once the function's last site is done.
void add_table_targets(BuildState& s, std::size_t index, std::uint32_t pc,
                       const std::vector<std::uint32_t>& targets) {
    FunctionRecord& record = s.db.functions[index];
    for (std::uint32_t target : targets) {
        if (record.addr <= target && target < record.end) {
            record.blocks.push_back(target);
        } else {
            s.add_code_edge(index, pc, target, CallEdge::Kind::jump_table);
        }
    }
    // pass_indirect_sites compares this counter before and after a function to learn whether its
    // blocks need sorting, so it must rise whenever targets are added. Repeated targets count each
    // time in the total below.
    ++s.db.jump_tables_resolved;
    s.db.jump_table_targets += static_cast<std::uint32_t>(targets.size());
}

// Tries the explanations in a fixed order and returns at the first that fits: BIOS thunk, jump
// table (jr only), constant pointer, unresolved. Besides building the site, it updates the record,
// the code edges and the counters.
IndirectSite classify_site(BuildState& s, std::size_t index, const DecodedInstruction& d, const char* kind,
                           ConstCache& cache, JumpTableResolver& tables) {
    IndirectSite site;
    site.func = s.db.functions[index].addr;
    site.pc = d.address;
    site.reg = d.rs;
    site.kind = kind;

    const FunctionRecord& record = s.db.functions[index];
    if (!record.bios_call.empty()) {
        site.classification = fmt::format("bios_dispatch:{}", record.bios_call);
        return site;
    }
    if (site.kind == "jr" && s.options.resolve_jump_tables) {
        if (std::optional<Resolution> table = resolve_jump_table(s, record, d.address, d.rs, cache, tables)) {
            site.classification = std::move(table->classification);
            site.targets = std::move(table->targets);
            site.table_base = table->table_base;
            site.table_count = table->table_count;
            if (!site.targets.empty()) add_table_targets(s, index, d.address, site.targets);
            return site;
        }
    }
    // Also reached by a jr that matched no table, which covers a jump to another function through
    // a constant pointer. A resolution from here holds exactly one target, so front() is valid.
    if (std::optional<Resolution> call = resolve_pointer_call(s, record, d.address, d.rs, cache)) {
        site.classification = std::move(call->classification);
        site.targets = std::move(call->targets);
        s.add_code_edge(index, d.address, site.targets.front(), CallEdge::Kind::indirect);
        return site;
    }

    FunctionRecord& unresolved = s.db.functions[index];
    ++unresolved.unresolved_indirect;
    ++s.db.indirect_unresolved;
    // A site at 0x80010100 in a function at 0x80010000 lists from 0x800100C0 up to but not
    // including 0x80010108: 16 words of context, the site and its delay slot. Nearer the start,
    // the listing begins at the function.
    const std::uint32_t from = std::uint64_t{d.address} >= std::uint64_t{unresolved.addr} + kContextBytes
                                   ? d.address - kContextBytes
                                   : unresolved.addr;
    const auto to =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{d.address} + 8, 0xFFFFFFFFu));
    site.context = disassemble_range(s.exe, from, to, nullptr);
    return site;
}

}  // namespace

// Finds the nearest instruction at or before `from` that writes reg, going down in address order
// without following branches. `out` is set only on success, and an unreadable word ends the
// search.
bool find_def(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from, std::uint32_t reg,
              std::uint32_t n, DecodedInstruction& out) {
    const std::uint64_t window = 4ull * n;
    // Both ends are included: from 0x80010100 with n = 16 the bound is 0x800100C0 unless lo is
    // higher, so up to 17 words are examined. The 64-bit sum keeps lo + window from wrapping.
    const std::uint64_t bound = std::uint64_t{lo} + window >= from ? lo : from - window;
    if (from < bound) return false;
    for (std::uint64_t a = from;; a -= 4) {
        const std::optional<std::uint32_t> word = exe.read_word(static_cast<std::uint32_t>(a));
        if (!word) return false;
        const DecodedInstruction d = MipsDecoder::decode(*word, static_cast<std::uint32_t>(a));
        const auto written = static_cast<std::uint32_t>(reg_effect(d) >> 32);
        // The upper half of the effect is a mask with one bit per written register. The range test
        // comes first because shifting a 32-bit value by 32 or more is undefined.
        if (reg < 32 && ((written >> reg) & 1u) != 0) {
            out = d;
            return true;
        }
        // Tested after the word is examined, so the bound itself is included, and before the step,
        // so an address below 4 cannot wrap.
        if (a <= 3 || a <= bound) return false;
    }
}

bool const_value(const PS1Executable& exe, std::uint32_t lo, std::uint32_t from, std::uint32_t reg,
                 std::uint32_t& out) {
    ConstCache cache;
    return cached_const_value(exe, lo, from, reg, out, cache);
}

bool recover_jump_table(const PS1Executable& exe, std::uint32_t func, std::uint32_t end, std::uint32_t pc,
                        std::uint32_t reg, const std::unordered_map<std::uint32_t, std::size_t>& starts,
                        RecoveredTable& out) {
    ConstCache cache;
    // The map has no order, while the entry check needs a sorted list; only the keys, the start
    // addresses, are used.
    std::vector<std::uint32_t> sorted;
    sorted.reserve(starts.size());
    for (const auto& start : starts) sorted.push_back(start.first);
    std::sort(sorted.begin(), sorted.end());
    return recover_table(exe, func, end, pc, reg, sorted, out, cache);
}

void pass_indirect_sites(BuildState& s) {
    const std::uint32_t t_addr = s.exe.header.t_addr;
    // One cache can serve all functions because its keys include the function start.
    ConstCache cache;
    for (std::size_t i = 0; i < s.db.functions.size(); ++i) {
        if (s.db.functions[i].is_data || s.db.functions[i].size == 0) continue;
        const std::uint32_t addr = s.db.functions[i].addr;
        const std::uint32_t end = s.db.functions[i].end;
        // The function's branches, indexed for all its sites once it has one: most functions have none.
        std::optional<JumpTableResolver> tables;
        const std::uint32_t tables_before = s.db.jump_tables_resolved;
        for (std::uint64_t pc = addr; pc < end; pc += 4) {
            // Stops at the first word outside the loaded image; a function that begins below the
            // load address is therefore passed over entirely.
            if (pc < t_addr || pc + 3 >= s.image_end) break;
            const auto address = static_cast<std::uint32_t>(pc);
            const DecodedInstruction d = MipsDecoder::decode(s.exe.read_word(address).value_or(0), address);
            const char* kind = nullptr;
            // jr $ra is an ordinary return and no indirect site, whereas a jalr counts whichever
            // register it uses.
            if (is_special(d, kJr) && d.rs != kRegRa) kind = "jr";
            if (is_special(d, kJalr)) kind = "jalr";
            if (kind == nullptr) continue;
            if (!tables) tables.emplace(s.exe, addr, end);
            s.db.indirect_sites.push_back(classify_site(s, i, d, kind, cache, *tables));
        }
        // Several table slots often share one target, such as a default case, and a target may
        // already be a block start. Sorting first is required, as unique drops only neighbouring
        // duplicates.
        if (s.db.jump_tables_resolved != tables_before) {
            std::vector<std::uint32_t>& blocks = s.db.functions[i].blocks;
            std::sort(blocks.begin(), blocks.end());
            blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        }
    }
}

}  // namespace Quillfer::Analysis
