// build_analysis_db and its first six passes: header values, discovery, function records, the
// per-instruction pass (blocks, register and constant tracking, edges, references) and BIOS thunks.
#include "analyze/db/build_state.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "analyze/db/confidence.h"
#include "analyze/db/indirect_sites.h"
#include "analyze/db/reachability.h"
#include "analyze/exe/bios_call_names.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "analyze/platform/large_arrays.h"

namespace Quillfer::Analysis {

using namespace Quillfer::mips;

namespace {

// $s0-$s7, $fp and $ra: the registers a prologue saves for its caller.
constexpr std::uint32_t kCalleeSavedMask = 0x00FF0000u | (1u << kRegFp) | (1u << kRegRa);

std::uint32_t bit(std::uint32_t reg) {
    return reg == 0 ? 0u : (1u << reg);
}

// Width in bytes of a load or store; 0 for any other opcode.
std::uint8_t access_width(std::uint8_t opcode) {
    switch (opcode) {
        case kLb:
        case kLbu:
        case kSb:
            return 1;
        case kLh:
        case kLhu:
        case kSh:
            return 2;
        case kLwl:
        case kLw:
        case kLwr:
        case kLwc2:
        case kSwl:
        case kSw:
        case kSwr:
        case kSwc2:
            return 4;
        default:
            return 0;
    }
}

bool is_store_opcode(std::uint8_t opcode) {
    return opcode == kSb || opcode == kSh || opcode == kSwl || opcode == kSw || opcode == kSwr ||
           opcode == kSwc2;
}

// The same physical address has three views (KUSEG, KSEG0, KSEG1); the class goes by the physical one.
const char* data_ref_kind(std::uint32_t target, std::uint32_t t_addr, std::uint32_t image_end) {
    const std::uint32_t physical = target & 0x1FFFFFFFu;
    const bool in_image = t_addr <= target && target < image_end;
    if (physical <= 0x1F800FFFu) {
        if (in_image) return "image";
        if ((target & 0x1F800000u) == 0) return "ram";
        return "other";
    }
    if (physical <= 0x1F802FFFu) return "mmio";
    return in_image ? "image" : "other";
}

// Index of the highest set bit plus one; 0 for 0.
int highest_bit_count(std::uint32_t mask) {
    int count = 0;
    while (mask != 0) {
        ++count;
        mask >>= 1;
    }
    return count;
}

// Registers whose constant value is known at one point of the walk.
// One bit per register, so that forgetting what an instruction writes is one mask operation.
struct KnownRegs {
    std::uint32_t known_mask = 0;
    std::array<std::uint32_t, 32> value{};

    bool known(std::uint32_t reg) const { return (known_mask >> reg) & 1u; }
    void clear() { known_mask = 0; }
    void forget(std::uint32_t mask) { known_mask &= ~mask; }
    void set(std::uint32_t reg, std::uint32_t v) {
        known_mask |= 1u << reg;
        value[reg] = v;
    }
};

// Calls visit with each word of the record that lies in the analysable image, decoded, in address
// order. The two passes over a record decode again rather than keep the words: a large record would
// otherwise hold tens of bytes per word for the whole walk.
template <typename Visit>
void for_each_decoded(const BuildState& s, const FunctionRecord& record, Visit&& visit) {
    const std::uint32_t t_addr = s.exe.header.t_addr;
    for (std::uint64_t pc = record.addr; pc < record.end; pc += 4) {
        if (pc < t_addr || pc + 3 >= s.image_end) break;
        const auto address = static_cast<std::uint32_t>(pc);
        visit(MipsDecoder::decode(s.exe.read_word(address).value_or(0), address));
    }
}

// The record's block starts (ascending, unique), its words that do not decode and whether it returns;
// `found` is scratch reused from record to record.
void scan_record(BuildState& s, FunctionRecord& record, std::vector<std::uint32_t>& found) {
    found.assign(1, record.addr);
    auto inside = [&](std::uint32_t a) { return record.addr <= a && a < record.end; };
    // The delay slot belongs to the transfer, so the fall-through block begins two words on.
    auto add_fall_through = [&](std::uint32_t pc) {
        if (static_cast<std::uint64_t>(pc) + 8 < record.end) found.push_back(pc + 8);
    };
    for_each_decoded(s, record, [&](const DecodedInstruction& d) {
        if (d.format == InstructionFormat::invalid) {
            record.partial = true;
            if (record.undecoded.size() < kMaxUndecodedKept) record.undecoded.push_back(d.address);
            ++s.db.undecoded_words;
        }
        if (d.is_return) record.ends_jr_ra = true;
        if (d.is_branch) {
            if (inside(d.branch_target)) found.push_back(d.branch_target);
            add_fall_through(d.address);
        } else if (d.opcode == kJ) {
            if (inside(d.jump_target)) found.push_back(d.jump_target);
            add_fall_through(d.address);
        } else if (d.is_jump) {
            add_fall_through(d.address);
        }
    });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    record.blocks.assign(found.begin(), found.end());
}

// What the walk over one record's words carries from word to word besides the known constants.
struct WalkFacts {
    std::uint32_t written_so_far = 0;
    std::uint32_t arg_mask = 0;  // $a0-$a3 read before any write
    bool backward = false;       // some branch goes back
};

// The record's flags that one word sets, and the arguments it reads before writing them.
void note_word(FunctionRecord& record, const DecodedInstruction& d, std::uint32_t read, std::uint32_t written,
               WalkFacts& facts) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t reg_bit = 1u << (kRegA0 + i);
        if ((read & reg_bit) != 0 && (facts.written_so_far & reg_bit) == 0) facts.arg_mask |= 1u << i;
    }
    if (read & (1u << kRegGp)) record.uses_gp = true;
    if (written & (1u << kRegV0)) record.returns_v0 = true;
    if (written & (1u << kRegV1)) record.returns_v1 = true;
    if (d.is_branch && d.branch_target <= d.address) facts.backward = true;
    if (d.opcode == kCop2) record.gte = true;
    if (d.is_syscall) record.syscall = true;
    if (d.is_break) record.uses_break = true;
    if (d.opcode == kSw && d.rs == kRegSp && (bit(d.rt) & kCalleeSavedMask) != 0) record.saved |= bit(d.rt);
}

// An addiu: on a known register it forms an address, a reference and, at a function start, an edge.
void track_addiu(BuildState& s, std::size_t index, const DecodedInstruction& d, KnownRegs& regs) {
    if (!regs.known(d.rs)) {
        regs.forget(1u << d.rt);
        return;
    }
    const std::uint32_t target = regs.value[d.rs] + static_cast<std::uint32_t>(d.simm);
    if (s.options.collect_refs) {
        s.db.refs.push_back({s.db.functions[index].addr, d.address, target, false, 0, "addr"});
    }
    if (s.is_function_start(target)) {
        s.db.functions[s.index_of(target)].address_taken = true;
        s.add_code_edge(index, d.address, target, CallEdge::Kind::address_taken);
    }
    if (d.rt == d.rs) {
        regs.value[d.rt] = target;
    } else {
        regs.forget(1u << d.rt);
    }
}

// A load or store through a known register, or through $gp, references its address.
void track_access(BuildState& s, FunctionRecord& record, const DecodedInstruction& d, std::uint8_t width,
                  const KnownRegs& regs) {
    std::optional<std::uint32_t> address;
    if (regs.known(d.rs)) {
        address = regs.value[d.rs] + static_cast<std::uint32_t>(d.simm);
    } else if (d.rs == kRegGp && s.exe.header.gp0 != 0) {
        address = s.exe.header.gp0 + static_cast<std::uint32_t>(d.simm);
    }
    if (!address || !s.options.collect_refs) return;
    const char* kind = data_ref_kind(*address, s.exe.header.t_addr, s.image_end);
    s.db.refs.push_back({record.addr, d.address, *address, is_store_opcode(d.opcode), width, kind});
    if (std::string_view(kind) == "mmio") record.mmio = true;
}

// The constants one word leaves in registers, with the references and call edges it gives.
void track_word(BuildState& s, std::size_t index, const DecodedInstruction& d, std::uint32_t written,
                KnownRegs& regs) {
    FunctionRecord& record = s.db.functions[index];
    const std::uint8_t width = access_width(d.opcode);
    if (d.opcode == kLui && d.rt != 0) {
        regs.set(d.rt, static_cast<std::uint32_t>(d.imm16) << 16);
        return;
    }
    if (d.opcode == kAddiu) {
        track_addiu(s, index, d, regs);
        return;
    }
    if (width != 0) {
        track_access(s, record, d, width, regs);
    } else if (d.opcode == kJal) {
        record.leaf = false;
        s.db.edges.push_back({record.addr, d.address, d.jump_target, CallEdge::Kind::direct});
        s.link(index, d.jump_target);
        ++s.db.direct_edges;
    } else if (d.opcode == kSpecial && d.funct == kJalr) {
        record.leaf = false;
    }
    regs.forget(written);
}

// Register and constant tracking over one record's decoded words.
void walk_instructions(BuildState& s, std::size_t index) {
    KnownRegs regs;
    WalkFacts facts;
    const std::vector<std::uint32_t>& blocks = s.db.functions[index].blocks;
    auto block = blocks.begin();
    for_each_decoded(s, s.db.functions[index], [&](const DecodedInstruction& d) {
        while (block != blocks.end() && *block < d.address) ++block;
        // Constants do not survive a join point: another path may arrive with other values.
        if (block != blocks.end() && *block == d.address) regs.clear();
        ++s.db.total_instructions;

        const std::uint64_t effect = reg_effect(d);
        const auto written = static_cast<std::uint32_t>(effect >> 32);
        note_word(s.db.functions[index], d, static_cast<std::uint32_t>(effect), written, facts);
        track_word(s, index, d, written, regs);
        facts.written_so_far |= written;
    });

    FunctionRecord& record = s.db.functions[index];
    record.arg_mask = static_cast<std::uint8_t>(facts.arg_mask);
    record.args = highest_bit_count(facts.arg_mask);
    record.confident = !record.partial && !facts.backward;
}

}  // namespace

void BuildState::index_starts(std::vector<std::uint32_t> addresses) {
    starts = std::move(addresses);
    slots_.clear();
    if (starts.empty() ||
        std::any_of(starts.begin(), starts.end(), [](std::uint32_t a) { return a % 4 != 0; })) {
        return;
    }
    // The slots may cost as much memory as the image's text, never more: with a start outside the text
    // the lookups search instead.
    const std::uint32_t t_addr = exe.header.t_addr;
    if (starts.front() < t_addr || starts.back() >= image_end) return;
    slots_base_ = starts.front();
    slots_.assign((starts.back() - slots_base_) / 4 + 1, 0);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        slots_[(starts[i] - slots_base_) / 4] = static_cast<std::uint32_t>(i + 1);
    }
}

void BuildState::link(std::size_t from, std::uint32_t target) {
    links.emplace_back(from, target);
}

void BuildState::add_code_edge(std::size_t from, std::uint32_t pc, std::uint32_t target,
                               CallEdge::Kind kind) {
    db.edges.push_back({db.functions[from].addr, pc, target, kind});
    link(from, target);
}

void pass_header_values(BuildState& s, const std::string& image) {
    s.db.image = image;
    s.db.load_address = s.exe.header.t_addr;
    s.db.entry_point = s.exe.header.pc0;
    s.db.initial_gp = s.exe.header.gp0;
    s.db.image_size = s.exe.header.t_size;
    s.image_end = image_end(s.exe);
}

std::vector<Function> discover_functions(BuildState& s) {
    FunctionAnalyzer analyzer(s.exe);
    analyzer.add_forced_entry(s.exe.header.pc0);
    for (std::uint32_t seed : s.options.seeds) analyzer.add_forced_entry(seed);
    // Only the functions of the discovery result are kept.
    if (!s.options.exact) return analyzer.analyze().functions;
    std::vector<std::uint32_t> roots{s.exe.header.pc0};
    roots.insert(roots.end(), s.options.seeds.begin(), s.options.seeds.end());
    return analyzer.analyze_exact_entries(roots, {}, {}).functions;
}

void pass_function_records(BuildState& s, const std::vector<Function>& functions) {
    std::vector<FunctionRecord>& records = s.db.functions;
    records.reserve(functions.size());
    advise_large_array(records.data(), records.capacity() * sizeof(FunctionRecord));
    for (const Function& f : functions) {
        // Filled in place: a record is large, and a moved copy per function shows on images of tiny ones.
        FunctionRecord& r = records.emplace_back();
        r.addr = f.start;
        r.end = f.end;
        r.size = f.end > f.start ? f.end - f.start : 0;
        r.instructions = r.size / 4;
        r.name = function_name(f.start);
        r.has_prologue = f.has_prologue;
        r.has_epilogue = f.has_jr_ra;
        r.is_data = f.is_likely_data;
        r.alias_of = f.alias_of;
        r.stack_frame = f.stack_frame;
    }
    sort_functions_unique(records);

    std::vector<std::uint32_t> addresses;
    addresses.reserve(records.size());
    for (const FunctionRecord& record : records) addresses.push_back(record.addr);
    s.index_starts(std::move(addresses));
}

void pass_per_instruction(BuildState& s) {
    std::vector<std::uint32_t> found;
    for (std::size_t i = 0; i < s.db.functions.size(); ++i) {
        FunctionRecord& record = s.db.functions[i];
        if (record.is_data || record.size == 0) continue;
        scan_record(s, record, found);
        walk_instructions(s, i);
    }
}

void pass_bios_thunks(BuildState& s) {
    for (FunctionRecord& record : s.db.functions) {
        if (record.is_data || record.size < 12 || record.size > 32) continue;
        std::uint32_t table = 0;
        std::uint32_t number = 0;
        int dispatch_reg = -1;
        bool jump_found = false;
        for (std::uint64_t pc = record.addr; pc < record.addr + 16ull && pc < record.end; pc += 4) {
            const auto address = static_cast<std::uint32_t>(pc);
            if (address < s.exe.header.t_addr || pc + 3 >= s.image_end) break;
            const DecodedInstruction d = MipsDecoder::decode(s.exe.read_word(address).value_or(0), address);
            if ((d.opcode == kAddiu || d.opcode == kOri) && d.rs == 0) {
                if (d.imm16 == 0xA0 || d.imm16 == 0xB0 || d.imm16 == 0xC0) {
                    table = d.imm16;
                    dispatch_reg = d.rt;
                } else if (d.rt == kRegT1) {
                    number = d.imm16;
                }
            } else if (d.opcode == kSpecial && d.funct == kJr && static_cast<int>(d.rs) == dispatch_reg) {
                jump_found = true;
            }
        }
        if (table == 0 || !jump_found) continue;

        const std::string_view bios_name = bios_call_name(table, number);
        if (bios_name.empty()) {
            record.bios_call = fmt::format("{:02X}:{:02X}", table, number);
            record.name = fmt::format("bios_{:02X}_{:02X}", table, number);
        } else {
            record.bios_call = fmt::format("{:02X}:{:02X} {}", table, number, bios_name);
            record.name = fmt::format("bios_{:02X}_{:02X}_{}", table, number, bios_name);
        }
        record.confidence = Confidence::verified;
        record.confidence_reason =
            intern_text(fmt::format("PSY-Q kernel dispatch thunk to {:02X}({:02X}h)", table, number));
        record.prototype = fmt::format("/* kernel {:02X}({:02X}h) */ {}", table, number, record.name);
    }
}

// clang-format off
std::uint64_t reg_effect(const DecodedInstruction& d) {
    std::uint32_t read = 0;
    std::uint32_t written = 0;
    const std::uint32_t rs = bit(d.rs);
    const std::uint32_t rt = bit(d.rt);
    const std::uint32_t rd = bit(d.rd);
    switch (d.opcode) {
    case kSpecial:
        switch (d.funct) {
        case kSll: case kSrl: case kSra: read = rt; written = rd; break;
        case kSllv: case kSrlv: case kSrav: read = rs | rt; written = rd; break;
        case kJr: read = rs; break;
        case kJalr: read = rs; written = rd; break;
        case kMfhi: case kMflo: written = rd; break;
        case kMthi: case kMtlo: read = rs; break;
        case kMult: case kMultu: case kDiv: case kDivu: read = rs | rt; break;
        default:
            if ((d.funct >= kAdd && d.funct <= kNor) || d.funct == kSlt || d.funct == kSltu) {
                read = rs | rt;
                written = rd;
            }
            break;
        }
        break;
    case kRegimm:
        read = rs;
        if (d.rt == kBltzal || d.rt == kBgezal) written = bit(kRegRa);
        break;
    case kJ: break;
    case kJal: written = bit(kRegRa); break;
    case kBeq: case kBne: read = rs | rt; break;
    case kBlez: case kBgtz: read = rs; break;
    case kAddi: case kAddiu: case kSlti: case kSltiu: case kAndi: case kOri: case kXori:
        read = rs;
        written = rt;
        break;
    case kLui: written = rt; break;
    case kCop0:
        if (d.rs == kMfc) written = rt;
        else if (d.rs == kMtc) read = rt;
        break;
    case kCop2:
        if (d.rs == kMfc || d.rs == kCfc) written = rt;
        else if (d.rs == kMtc || d.rs == kCtc) read = rt;
        break;
    case kLb: case kLh: case kLw: case kLbu: case kLhu: read = rs; written = rt; break;
    case kLwl: case kLwr: read = rs | rt; written = rt; break;
    case kSb: case kSh: case kSwl: case kSw: case kSwr: read = rs | rt; break;
    case kLwc2: case kSwc2: read = rs; break;
    default: break;
    }
    return static_cast<std::uint64_t>(written) << 32 | read;
}
// clang-format on

AnalysisDb build_analysis_db(const PS1Executable& exe, const std::string& image, const Options& options,
                             std::string& err, SymbolsSource* symbols_read) {
    AnalysisDb db;
    BuildState state{exe, options, db};
    state.symbols_read = symbols_read;
    pass_header_values(state, image);                         // 1
    pass_function_records(state, discover_functions(state));  // 2, 3, 4
    pass_per_instruction(state);                              // 5
    pass_bios_thunks(state);                                  // 6

    pass_indirect_sites(state);                // 7
    pass_pointer_tables(state);                // 8
    pass_reachability(state);                  // 9
    pass_degrees(state);                       // 10
    if (!pass_symbols(state, err)) return db;  // 11, the only pass that can fail
    pass_confidence(state);                    // 12
    pass_counters(state);                      // 13
    pass_final_order(state);                   // 14
    return db;
}

}  // namespace Quillfer::Analysis
