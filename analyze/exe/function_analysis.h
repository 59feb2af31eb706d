// Heuristic function discovery: finds where functions start in the analysable text of a PS-X EXE
// image (returns, calls, prologues, BIOS thunks, continuations, pointer tables, forced entries) and
// closes each one with a control-flow walk bounded by the next start.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quillfer {

struct PS1Executable;

// A call target that the exact mode found inside another entry's code.
struct ExactTransfer {
    std::uint32_t target = 0;
    std::uint32_t owner_start = 0;
    std::uint32_t owner_end = 0;  // highest address the owner's walk visited, plus 4
    std::uint32_t site = 0;       // the word that transfers to the target
    bool via_register = false;    // a jr/jalr through a proven constant
};

struct Function {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
    std::uint32_t size = 0;
    bool has_prologue = false;     // the word at start is addiu $sp, $sp, -N
    bool has_jr_ra = false;        // a jr $ra lies at start + 4k inside [start, end)
    std::int32_t stack_frame = 0;  // N of the prologue at start, else 0
    std::string name;              // "func_XXXXXXXX"
    bool is_likely_data = false;
    std::uint32_t alias_of = 0;
    std::vector<std::uint32_t> exact_addrs;
    std::pair<std::uint32_t, std::uint32_t> region{0, 0};
};

// The words the exact mode's walks own, kept as runs: one per stretch of straight code instead of a
// tree node per word.
class OwnedWords {
public:
    // Adds the words first, first + 4, ..., last; runs may come in any order and overlap.
    void add_run(std::uint32_t first, std::uint32_t last);
    // Sorts the runs and merges those that overlap or touch; the queries below need it done.
    void normalise();
    // 1 when address is an owned word, else 0.
    std::size_t count(std::uint32_t address) const;
    // Owned words in all.
    std::size_t size() const;
    // Ascending, disjoint, non-adjacent (first, last) pairs once normalised.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs() const { return runs_; }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;
};

struct FunctionAnalysisResult {
    std::vector<Function> functions;  // ascending start, no duplicates
    std::uint32_t total_instructions = 0;
    std::uint32_t jr_ra_count = 0;
    std::uint32_t prologue_count = 0;
    std::uint32_t call_discovered = 0;
    std::uint32_t strong_prologue_entries = 0;
    std::uint32_t bios_thunk_entries = 0;
    std::uint32_t savestate_entries = 0;
    std::uint32_t pointer_table_entries = 0;
    std::vector<ExactTransfer> exact_transfers;
    OwnedWords exact_owned;
};

// "func_XXXXXXXX": the name of an unnamed function starting at start.
std::string function_name(std::uint32_t start);

class FunctionAnalyzer {
public:
    // The image must outlive the analyzer.
    explicit FunctionAnalyzer(const PS1Executable& image);

    // Keeps address as an extra entry when t_addr <= address < image end; otherwise drops it.
    void add_forced_entry(std::uint32_t address);

    // Runs the discovery phases, announcing each on standard output, and returns the functions.
    FunctionAnalysisResult analyze() const;

    // Exact discovery: functions start only at the valid roots and at call targets their provable
    // control flow reaches; each owns what its walk reaches before the next entry. Ranges (first, end)
    // confine functions to their root's region (empty: one region); a call crosses regions only to a
    // member of cross_region_entries. Announces its counts on standard output; forced entries are unused.
    FunctionAnalysisResult analyze_exact_entries(
        const std::vector<std::uint32_t>& roots,
        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
        const std::set<std::uint32_t>& cross_region_entries) const;

    // jr $ra (0x03E00008).
    static bool is_jr_ra(std::uint32_t word);
    // addiu $sp, $sp, -N with N > 0; frame = N.
    static bool is_prologue(std::uint32_t word, std::int32_t& frame);
    // addiu $sp, $sp, +N with N > 0; frame = N.
    static bool is_epilogue(std::uint32_t word, std::int32_t& frame);
    // Opcodes 1-7, jr/jalr, and the coprocessor branch encodings (opcode 17/18 with rs 8).
    static bool is_branch_or_jump(std::uint32_t word);
    // A word with a defined R3000A encoding (coprocessor 0 loads and stores included).
    static bool is_valid_mips_word(std::uint32_t word);

    // addiu/ori rX, $zero, 0xA0|0xB0|0xC0; jr rX; addiu/ori $t1, $zero, n at address; jr_address = the jr.
    bool is_bios_dispatch_thunk(std::uint32_t address, std::uint32_t& jr_address) const;
    // The range [start, end) looks like data: too many far calls or undefined opcodes for its size.
    bool is_likely_data_section(std::uint32_t start, std::uint32_t end) const;
    // Start of the function whose jr $ra lies at jr_address (backward scan, at most 16 KiB).
    std::uint32_t find_function_start(std::uint32_t jr_address) const;

private:
    const PS1Executable* exe;
    std::vector<std::uint32_t> forced_entries;
};

}  // namespace Quillfer
