// Heuristic function discovery: eight phases collect candidate starts, each announced on standard
// output with its count, then the bounds walk closes every function at its end or data mark.
#include "analyze/exe/function_analysis.h"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/core.h>

#include "analyze/exe/function_analysis_internal.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/exe/start_set.h"
#include "analyze/platform/large_arrays.h"

namespace Quillfer {

using namespace mips;

namespace {

// JAL targets stay in KSEG0 whatever the region of the call site.
constexpr std::uint32_t kseg0_jal_target(std::uint32_t w) {
    // The 26-bit field counts words, so the shift makes it a byte address of at most 28 bits, and
    // the top four bits are fixed to 8. The word 0x0C004000 has the field 0x4000 and gives
    // 0x80010000.
    return 0x80000000u | (target26_of(w) << 2);
}
constexpr bool is_jal(std::uint32_t w) {
    return opcode_of(w) == kJal;
}

// sw $ra, N(base)
constexpr bool is_save_ra(std::uint32_t w, std::uint32_t base) {
    // The offset is not compared, so a store of $ra at any distance from base counts.
    return opcode_of(w) == kSw && rs_of(w) == base && rt_of(w) == kRegRa;
}

bool is_prologue_word(std::uint32_t w) {
    std::int32_t frame = 0;
    return FunctionAnalyzer::is_prologue(w, frame);
}

// The word 4 bytes earlier is readable and a control transfer.
bool in_delay_slot(const PS1Executable& exe, std::uint32_t a) {
    // Callers test first that a lies at least one word above their lower bound, so the word looked
    // at here still belongs to the range they scan.
    const std::optional<std::uint32_t> before = exe.read_word(a - 4);
    return before && FunctionAnalyzer::is_branch_or_jump(*before);
}

constexpr bool is_setup_target(std::uint32_t reg) {
    return reg != kRegZero && reg != kRegSp && reg != kRegRa;
}

// Accepts the words [from, prologue) as lui / li / load-through-a-lui'd-register setup code with at
// least one load.
bool is_setup_run(const PS1Executable& exe, std::uint32_t from, std::uint32_t prologue) {
    // For lui $v0 followed by lw $a0, N($v0), the lui sets bit 2 and the load finds its base
    // register 2 in the mask. A load whose base comes from anywhere else ends the test with false,
    // because the run would then depend on code in front of it.
    std::uint32_t lui_regs = 0;  // bit n: register n was set by a lui of this run
    bool saw_load = false;
    for (std::uint32_t a = from; a < prologue; a += 4) {
        const std::optional<std::uint32_t> w = exe.read_word(a);
        if (!w) return false;
        const std::uint32_t op = opcode_of(*w);
        const std::uint32_t rt = rt_of(*w);
        if (!is_setup_target(rt)) return false;
        if (op == kLui) {
            lui_regs |= 1u << rt;
        } else if ((op == kAddiu || op == kOri) && rs_of(*w) == kRegZero) {
            // li rt, imm
        } else if (op >= kLb && op <= kLwr && (lui_regs >> rs_of(*w)) & 1) {
            saw_load = true;
        } else {
            return false;
        }
    }
    // Constants alone do not qualify. An empty run, with from equal to prologue, has no load and
    // fails here too.
    return saw_load;
}

// Working collections of one analyze run.
struct Discovery {
    Discovery(std::uint32_t lo, std::uint32_t hi) : starts(lo, hi) {}

    StartSet starts;
    std::map<std::uint32_t, std::uint32_t> last_return;  // start -> its last jr $ra (or thunk jr)

    // Keeps the highest return per start, so the order in which returns are reported does not
    // matter: after 0x80010020, a report of 0x80010010 changes nothing.
    void note_return(std::uint32_t start, std::uint32_t ret) {
        auto [it, inserted] = last_return.emplace(start, ret);
        if (!inserted && it->second < ret) it->second = ret;
    }
    // The largest start not above (or, with strict, below) a.
    std::optional<std::uint32_t> start_before(std::uint32_t a, bool strict) const {
        return starts.last_before(a, strict);
    }
    // a lies before the delay slot end of the last return attributed to start u.
    bool inside_closed(std::optional<std::uint32_t> u, std::uint64_t a, std::uint64_t slack) const {
        // A start without a recorded return encloses nothing. With a return at R, slack 8 puts
        // both the jr and its delay slot inside, so R + 8 is the first address outside; slack 1
        // counts addresses up to R itself.
        if (!u) return false;
        const auto it = last_return.find(*u);
        return it != last_return.end() && a < std::uint64_t{it->second} + slack;
    }
};

}  // namespace

// Tries runs of one to six words that end right before the prologue and keeps the longest one
// accepted. out is written only on success, and callers use that by presetting it to the prologue
// address and ignoring the result.
bool find_preprologue_setup_start(const PS1Executable& exe, std::uint32_t prologue, std::uint32_t lower,
                                  std::uint32_t& out) {
    std::optional<std::uint32_t> lowest;
    for (std::uint32_t back = 1; back <= 6; ++back) {
        // The sum is taken in 64 bits, so a lower bound near the top of the address space cannot
        // wrap and let a candidate below it through.
        if (prologue < std::uint64_t{lower} + 4 * back) break;
        const std::uint32_t c = prologue - 4 * back;
        // A word in a delay slot belongs to the transfer before it and cannot be an entry. Longer
        // runs would contain that transfer and fail in is_setup_run, so only a shorter run can
        // still win.
        if (c >= std::uint64_t{lower} + 4 && in_delay_slot(exe, c)) continue;
        // A failure does not end the search, since a short run may merely lack its lui. With lui
        // at 0x80010018, lw at 0x8001001C and the prologue at 0x80010020, back = 1 sees a load
        // without its lui and fails, while back = 2 succeeds.
        if (is_setup_run(exe, c, prologue)) lowest = c;
    }
    if (!lowest) return false;
    out = *lowest;
    return true;
}

std::string function_name(std::uint32_t start) {
    // Built by hand: one name per function, and a format call costs more than the rest of the record.
    std::string name = "func_00000000";
    // Digits replace the zeros from the right, so short addresses stay padded and 0 keeps all
    // eight zeros. A 32-bit value has at most eight hex digits, so the prefix is never
    // overwritten.
    for (std::size_t i = name.size(); start != 0; start >>= 4) name[--i] = "0123456789ABCDEF"[start & 0xF];
    return name;
}

FunctionAnalyzer::FunctionAnalyzer(const PS1Executable& image) : exe(&image) {}

void FunctionAnalyzer::add_forced_entry(std::uint32_t address) {
    // An address outside the image is dropped silently. Duplicates are kept here and sorted out
    // when the forced entries are added to the starts.
    if (address >= exe->header.t_addr && address < image_end(*exe)) forced_entries.push_back(address);
}

bool FunctionAnalyzer::is_jr_ra(std::uint32_t word) {
    return word == kJrRaWord;
}

bool FunctionAnalyzer::is_prologue(std::uint32_t word, std::int32_t& frame) {
    // Matches addiu $sp, $sp, -N only; frame stays untouched on failure. The word 0x27BDFFE8 has
    // the immediate -24 and yields a frame of 24.
    if (opcode_of(word) != kAddiu || rs_of(word) != kRegSp || rt_of(word) != kRegSp || simm_of(word) >= 0) {
        return false;
    }
    frame = -simm_of(word);
    return true;
}

bool FunctionAnalyzer::is_epilogue(std::uint32_t word, std::int32_t& frame) {
    // The mirror image of is_prologue: 0x27BD0018 yields 24. An adjustment of zero is neither a
    // prologue nor an epilogue.
    if (opcode_of(word) != kAddiu || rs_of(word) != kRegSp || rt_of(word) != kRegSp || simm_of(word) <= 0) {
        return false;
    }
    frame = simm_of(word);
    return true;
}

bool FunctionAnalyzer::is_branch_or_jump(std::uint32_t word) {
    const std::uint32_t op = opcode_of(word);
    if (op >= kRegimm && op <= kBgtz) return true;
    if (op == kSpecial) return funct_of(word) == kJr || funct_of(word) == kJalr;
    return (op == kCop1 || op == kCop2) && rs_of(word) == kBc;
}

bool FunctionAnalyzer::is_valid_mips_word(std::uint32_t word) {
    const std::uint32_t op = opcode_of(word);
    if (op == kSpecial) {
        // One bit per funct value; the field has six bits, so the shift stays below 64. The wider
        // masks cover neighbours: four moves to and from HI/LO, four multiply and divide forms,
        // and eight ALU operations from add to nor. An all-zero word is sll, the nop, and
        // therefore valid.
        constexpr std::uint64_t kFuncts =
            (1ull << kSll) | (1ull << kSrl) | (1ull << kSra) | (1ull << kSllv) | (1ull << kSrlv) |
            (1ull << kSrav) | (1ull << kJr) | (1ull << kJalr) | (1ull << kSyscall) | (1ull << kBreak) |
            (0xFull << kMfhi) | (0xFull << kMult) | (0xFFull << kAdd) | (1ull << kSlt) | (1ull << kSltu);
        return (kFuncts >> funct_of(word)) & 1;
    }
    if (op == kRegimm) {
        const std::uint32_t rt = rt_of(word);
        return rt == kBltz || rt == kBgez || rt == kBltzal || rt == kBgezal;
    }
    return valid_opcode[op] != 0;
}

// Recognises three words: li of a BIOS vector into some register, jr through that same register,
// and li $t1 with the function number in the delay slot. jr_address receives the middle word and
// is written only when all three match.
bool FunctionAnalyzer::is_bios_dispatch_thunk(std::uint32_t address, std::uint32_t& jr_address) const {
    // The third word, at address + 8, must start inside the text.
    if (std::uint64_t{address} + 8 >= std::uint64_t{exe->header.t_addr} + exe->header.t_size) return false;
    const auto is_li = [](std::uint32_t w) {
        return (opcode_of(w) == kAddiu || opcode_of(w) == kOri) && rs_of(w) == kRegZero;
    };
    // Every scan asks this at each word, so the first word is tested before the others are read.
    const std::optional<std::uint32_t> load = exe->read_word(address);
    if (!load || !is_li(*load)) return false;
    const std::uint32_t vector = *load & 0xFFFF;
    if (vector != 0xA0 && vector != 0xB0 && vector != 0xC0) return false;
    const std::optional<std::uint32_t> jump = exe->read_word(address + 4);
    if (!jump || opcode_of(*jump) != kSpecial || funct_of(*jump) != kJr || rs_of(*jump) != rt_of(*load)) {
        return false;
    }
    const std::optional<std::uint32_t> number = exe->read_word(address + 8);
    if (!number || !is_li(*number) || rt_of(*number) != kRegT1) return false;
    jr_address = address + 4;
    return true;
}

bool FunctionAnalyzer::is_likely_data_section(std::uint32_t start, std::uint32_t end) const {
    // The minimum of 100 bytes gives the percentages at least 25 words to work on, which also
    // rules out a division by zero below.
    if (end <= start || end - start < 100) return false;
    const std::uint32_t size = end - start;
    std::uint32_t bad = 0;
    std::uint32_t invalid = 0;
    for (std::uint64_t a = start; a < end; a += 4) {
        const std::optional<std::uint32_t> w = exe->read_word(static_cast<std::uint32_t>(a));
        if (!w) break;
        if (is_jal(*w)) {
            if (kseg0_jal_target(*w) >= 0x80200000u) ++bad;  // beyond 2 MiB of RAM
        } else if (!valid_opcode[opcode_of(*w)]) {
            ++invalid;
        }
    }
    const std::uint64_t words = size / 4;
    // Percentages round down, and longer ranges need a smaller share because a few odd words in a
    // short range prove little. For 25 words, 16 impossible calls give 64 and pass the limit of
    // 60, while 15 give exactly 60 and do not.
    const std::uint64_t bad_pct = bad * 100ull / words;
    const std::uint64_t inv_pct = invalid * 100ull / words;
    return (size > 9999 && bad_pct > 5) || (size > 999 && bad_pct > 30) || bad_pct > 60 ||
           (size > 999 && inv_pct > 7) || (size > 399 && inv_pct > 50);
}

// Scans backwards from a return and takes the nearest boundary: a prologue, moved back over its
// setup code, or the end of an earlier return or BIOS thunk. With a jr $ra at 0x80010010 and two
// zero words from 0x80010018, the start is 0x80010020.
std::uint32_t FunctionAnalyzer::find_function_start(std::uint32_t jr_address) const {
    const std::uint32_t t_addr = exe->header.t_addr;
    const std::uint64_t text_end = std::uint64_t{t_addr} + exe->header.t_size;
    const std::uint32_t a = jr_address;
    // The first word after an earlier return's delay slot, past at most 8 padding zeros.
    const auto zero_skip = [&](std::uint64_t s) -> std::uint32_t {
        if (s >= a) return static_cast<std::uint32_t>(s);
        for (int skipped = 0; skipped < 8; ++skipped) {
            const std::optional<std::uint32_t> w = exe->read_word(static_cast<std::uint32_t>(s));
            if (!w || *w != 0) break;
            // When zeros fill the whole gap, the skip stops at the return itself, so padding never
            // carries the start past it.
            if (s + 4 >= a) return static_cast<std::uint32_t>(s + 4);
            s += 4;
        }
        return static_cast<std::uint32_t>(s);
    };

    for (std::uint64_t back = 1;; ++back) {
        // No boundary was found down to the beginning of the text, so the function is taken to
        // start there.
        if (std::uint64_t{a} < t_addr + 4 * back) return t_addr;
        const std::uint32_t p = a - static_cast<std::uint32_t>(4 * back);
        if (p >= text_end) return a;
        const std::optional<std::uint32_t> w = exe->read_word(p);
        if (!w) return a;
        std::int32_t frame = 0;
        if (is_prologue(*w, frame)) {
            // a prologue in a delay slot is not a function entry; the scan goes on (still bounded)
            if (!(p >= std::uint64_t{t_addr} + 4 && in_delay_slot(*exe, p))) {
                // Preset to the prologue because the search leaves it alone when there is no setup
                // code.
                std::uint32_t setup = p;
                find_preprologue_setup_start(*exe, p, t_addr, setup);
                return setup;
            }
        } else if (is_jr_ra(*w)) {
            return zero_skip(std::uint64_t{p} + 8);
        } else if (std::uint32_t j = 0; p >= std::uint64_t{t_addr} + 4 && is_bios_dispatch_thunk(p - 4, j)) {
            // p is the middle word of the thunk, so p - 4 is its first word and p + 8 the word
            // behind its third.
            return zero_skip(std::uint64_t{p} + 8);
        }
        if (back == 0x1000) return p;  // 16 KiB back
    }
}

namespace {

// One run of the discovery phases over the image: the candidate starts they collect and the counts
// they announce.
struct DiscoveryPhases {
    DiscoveryPhases(const FunctionAnalyzer& owner, const PS1Executable& image)
        : analyzer(owner), exe(&image), t_addr(image.header.t_addr), end(image_end(image)), d(t_addr, end) {}

    // The order matters: strong_prologues and bios_thunks test candidates against the returns
    // recorded before them, pointer_table_entries may move earlier starts, and close_functions
    // needs the final set because each function is limited by the next start. The result is moved
    // out, so one object serves one run.
    FunctionAnalysisResult run(const std::vector<std::uint32_t>& forced_entries) {
        const std::vector<std::uint32_t> returns = census();
        starts_from_returns(returns);
        call_targets();
        strong_prologues();
        bios_thunks();
        savestate_continuations();
        pointer_table_entries();
        add_forced(forced_entries);
        close_functions();
        return std::move(result);
    }

    // Every readable word below the image end, in address order.
    template <typename Visit>
    void for_each_word(Visit&& visit) const {
        // The walk ends at the first unreadable word. It runs over the image and not over the
        // starts, so callbacks may insert and erase starts freely.
        for (std::uint32_t a = t_addr; a < end; a += 4) {
            const std::optional<std::uint32_t> w = exe->read_word(a);
            if (!w) break;
            visit(a, *w);
        }
    }

    // Phase 1: census.
    std::vector<std::uint32_t> census() {
        fmt::print("\n=== Function Boundary Detection ===\n\n");
        fmt::print("Scanning {} KB of code for function returns...\n", (end - t_addr) / 1024);

        std::vector<std::uint32_t> returns;
        for_each_word([&](std::uint32_t a, std::uint32_t w) {
            ++result.total_instructions;
            if (FunctionAnalyzer::is_jr_ra(w)) {
                returns.push_back(a);
                ++result.jr_ra_count;
            } else if (is_prologue_word(w)) {
                ++result.prologue_count;
            }
        });
        fmt::print("✓ Found {} jr $ra instructions\n", result.jr_ra_count);
        fmt::print("✓ Found {} function prologues\n", result.prologue_count);
        fmt::print("✓ Scanned {} total instructions\n\n", result.total_instructions);
        fmt::print("Analyzing function boundaries...\n");

        return returns;
    }

    // Phase 2: each return closes a function that starts after the previous boundary.
    void starts_from_returns(const std::vector<std::uint32_t>& returns) {
        for (std::uint32_t ret : returns) {
            // The backward scan stops at the nearest earlier return, so a body with two returns
            // can yield two starts here, the second behind the first return's delay slot.
            const std::uint32_t s = analyzer.find_function_start(ret);
            d.starts.insert(s);
            d.note_return(s, ret);
        }
        fmt::print("✓ Identified {} unique functions from jr $ra scan\n", d.starts.size());
    }

    // Phase 3: call targets.
    void call_targets() {
        fmt::print("Following JAL call targets to discover additional functions...\n");
        const std::size_t before_calls = d.starts.size();
        for_each_word([&](std::uint32_t, std::uint32_t w) {
            if (!is_jal(w)) return;
            std::uint32_t target = kseg0_jal_target(w);
            if (target < t_addr || target >= end) return;
            const std::optional<std::uint32_t> at_target = exe->read_word(target);
            if (at_target && is_prologue_word(*at_target)) {
                // A call straight to a prologue is moved back to the setup code, as in the return
                // scan, so both phases agree on one start. Passing target twice works because the
                // prologue address is taken by value.
                find_preprologue_setup_start(*exe, target, t_addr, target);
            }
            d.starts.insert(target);
        });
        result.call_discovered = static_cast<std::uint32_t>(d.starts.size() - before_calls);
        fmt::print("✓ Identified {} unique functions ({} call-discovered)\n\n", d.starts.size(),
                   result.call_discovered);
    }

    // Phase 4: prologues that save $ra soon after, outside every function already closed by a return.
    void strong_prologues() {
        fmt::print("Finding strong standalone prologue entries...\n");
        for_each_word([&](std::uint32_t i, std::uint32_t w) {
            if (!is_prologue_word(w)) return;
            if (i >= std::uint64_t{t_addr} + 4 && in_delay_slot(*exe, i)) return;
            std::uint32_t s = i;
            find_preprologue_setup_start(*exe, i, t_addr, s);
            // The lookup includes s itself, so a start that already has a recorded return is
            // rejected as well.
            if (d.inside_closed(d.start_before(s, false), s, 8)) return;
            bool saves_ra = false;
            // Looks at up to 15 words after the prologue and gives up at the first branch or jump,
            // so the save must come in the straight code before any transfer.
            for (std::uint32_t a = i + 4; a <= i + 60 && a < end; a += 4) {
                const std::optional<std::uint32_t> next = exe->read_word(a);
                if (!next || FunctionAnalyzer::is_branch_or_jump(*next)) break;
                if (is_save_ra(*next, 29)) {
                    saves_ra = true;
                    break;
                }
            }
            if (!saves_ra || !d.starts.insert(s)) return;
            // Reached only when s is new. A start already recorded at the bare prologue is
            // removed, or the setup code and its prologue would become two functions.
            if (s != i) d.starts.erase(i);
            ++result.strong_prologue_entries;
        });
        fmt::print("Identified {} strong prologue entries\n\n", result.strong_prologue_entries);
    }

    // Phase 5: packed BIOS dispatch thunks.
    void bios_thunks() {
        fmt::print("Finding packed BIOS dispatch thunk entries...\n");
        std::uint32_t thunks_skipped = 0;
        for (std::uint32_t s = t_addr; std::uint64_t{s} + 12 <= end; s += 4) {
            std::uint32_t jr = 0;
            if (!analyzer.is_bios_dispatch_thunk(s, jr)) continue;
            // The strict lookup suffices because s itself was just tested. For a thunk at
            // 0x80010000 with its jr at 0x80010004, the next one at 0x8001000C lies past that jr
            // and is accepted.
            if (d.starts.contains(s) || d.inside_closed(d.start_before(s, true), s, 1)) {
                ++thunks_skipped;
                continue;
            }
            d.starts.insert(s);
            ++result.bios_thunk_entries;
            // The jr stands in for a return: later candidates are compared with it, and close_one
            // can end the thunk at jr + 8, exactly three words after its start.
            d.note_return(s, jr);
        }
        fmt::print(
            "Identified {} packed BIOS dispatch thunk entries ({} candidates skipped: already discovered / "
            "inside a function)\n\n",
            result.bios_thunk_entries, thunks_skipped);
    }

    // Phase 6: execution continues after a call to a routine that stores $ra through $a0.
    void savestate_continuations() {
        fmt::print("Finding SaveState-style continuation entries...\n");
        for_each_word([&](std::uint32_t j, std::uint32_t w) {
            if (!is_jal(w)) return;
            const std::uint32_t target = kseg0_jal_target(w);
            const std::uint64_t resume = std::uint64_t{j} + 8;
            if (target < t_addr || target >= end || resume >= end) return;
            const std::optional<std::uint32_t> at_target = exe->read_word(target);
            // Register 4 is $a0. Only the first word of the called routine is examined.
            if (!at_target || !is_save_ra(*at_target, 4)) return;
            if (d.starts.insert(static_cast<std::uint32_t>(resume))) ++result.savestate_entries;
        });
        fmt::print("Identified {} SaveState continuation entries\n\n", result.savestate_entries);
    }

    // Phase 7: words that point at a prologue or at the setup code in front of one.
    void pointer_table_entries() {
        fmt::print("Finding executable pointer-table function entries...\n");
        // Collected in a set first, so a function named by many pointers is inserted and counted
        // once.
        std::set<std::uint32_t> pointer_targets;
        for_each_word([&](std::uint32_t, std::uint32_t value) {
            if (value < t_addr || value >= end || value % 4) return;
            for (std::uint32_t off = value; off <= value + 32 && off < end; off += 4) {
                const std::optional<std::uint32_t> w = exe->read_word(off);
                if (!w) break;
                if (!is_prologue_word(*w)) continue;
                std::uint32_t setup = 0;
                // A pointer to the prologue itself is accepted directly; otherwise it must hit the
                // first word of the setup code. With lui at A, lw at A + 4 and the prologue at A +
                // 8, a pointer to A passes and one to A + 4 does not, since the search answers A.
                if (off != value &&
                    !(find_preprologue_setup_start(*exe, off, t_addr, setup) && setup == value)) {
                    continue;
                }
                pointer_targets.insert(value);
                if (off != value && d.starts.erase(off)) {
                    // the start found at the prologue moves back to the pointed-at setup code
                    if (const auto moved = d.last_return.find(off); moved != d.last_return.end()) {
                        // The recorded return must follow the start, or lookups under the new
                        // address would miss it. Inserting into a std::map keeps moved valid, so
                        // it can still be erased afterwards.
                        d.note_return(value, moved->second);
                        d.last_return.erase(moved);
                    }
                }
                break;
            }
        });
        for (std::uint32_t target : pointer_targets) {
            if (d.starts.insert(target)) ++result.pointer_table_entries;
        }
        fmt::print("Identified {} pointer-table function entries\n\n", result.pointer_table_entries);
    }

    // Phase 8: forced entries.
    void add_forced(const std::vector<std::uint32_t>& forced_entries) {
        if (!forced_entries.empty()) {
            fmt::print("Adding {} forced entry point(s)...\n", forced_entries.size());
            for (std::uint32_t entry : forced_entries) {
                if (d.starts.insert(entry)) {
                    fmt::print("  Forced entry 0x{:08X} added\n", entry);
                } else {
                    fmt::print("  Forced entry 0x{:08X} already present (skipped)\n", entry);
                }
            }
            fmt::print("\n");
        }
    }

    // Phase 9: close every start at its end or data mark.
    void close_functions() {
        result.functions.reserve(d.starts.size());
        // The buffer must be reserved before its address is passed on. Each start gives exactly
        // one Function, so the pushes below never reallocate it.
        advise_large_array(result.functions.data(), result.functions.capacity() * sizeof(Function));
        for (std::optional<std::uint32_t> s = d.starts.first(); s;) {
            const std::optional<std::uint32_t> next = d.starts.first_after(*s);
            result.functions.push_back(close_one(*s, next.value_or(end)));
            s = next;
        }
    }

    // The function [s, limit) closed by its walk, or kept to the next start and checked for data.
    Function close_one(std::uint32_t s, std::uint32_t limit) const {
        // The shared scratch makes this const method unfit for concurrent calls on one object.
        const BoundsWalkResult walk = walk_bounds(*exe, s, limit, scratch);
        Function f;
        f.start = s;
        if (walk.closed) {
            // Keeps the end within one word after s and the next start, so a walk that reports no
            // progress still gives a function of 4 bytes.
            f.end = std::min(limit, std::max(walk.reach_end, s + 4));
        } else if (walk.saw_invalid && !walk.saw_resolved) {
            f.end = limit;
            f.is_likely_data = true;
        } else {
            // Without a closed walk the end begins at the next start and is only ever lowered.
            // With a limit of 0x80010100 and a last return at 0x80010050 it becomes 0x80010058; a
            // reach_end of 0x80010040 lowers it further, but only if the walk met nothing
            // unresolved.
            f.end = limit;
            if (const auto ret = d.last_return.find(s); ret != d.last_return.end()) {
                const std::uint64_t after_slot = std::uint64_t{ret->second} + 8;
                if (s < after_slot && after_slot < f.end) f.end = static_cast<std::uint32_t>(after_slot);
            }
            if (!walk.saw_unresolved && s < walk.reach_end && walk.reach_end < f.end) f.end = walk.reach_end;
            // Must follow the trimming above, since the percentages depend on the final range.
            f.is_likely_data = analyzer.is_likely_data_section(s, f.end);
        }
        f.size = f.end - s;
        f.name = function_name(s);
        if (const std::optional<std::uint32_t> first = exe->read_word(s)) {
            f.has_prologue = FunctionAnalyzer::is_prologue(*first, f.stack_frame);
        }
        // The 64-bit counter cannot wrap when the function ends near the top of the address space.
        for (std::uint64_t a = s; a < f.end; a += 4) {
            const std::optional<std::uint32_t> w = exe->read_word(static_cast<std::uint32_t>(a));
            if (w && FunctionAnalyzer::is_jr_ra(*w)) {
                f.has_jr_ra = true;
                break;
            }
        }
        return f;
    }

    const FunctionAnalyzer& analyzer;
    const PS1Executable* exe;
    std::uint32_t t_addr;
    std::uint32_t end;
    FunctionAnalysisResult result;
    // Declared after t_addr and end because its constructor reads both, and members are
    // initialised in declaration order.
    Discovery d;
    mutable BoundsScratch scratch;  // reused by every close_one walk
};

}  // namespace

FunctionAnalysisResult FunctionAnalyzer::analyze() const {
    // Each call builds its own phases object, so repeated calls start from empty collections and
    // leave the analyzer unchanged.
    return DiscoveryPhases(*this, *exe).run(forced_entries);
}

}  // namespace Quillfer
