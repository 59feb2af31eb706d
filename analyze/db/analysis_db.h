// The analysis database: one run's functions, edges, data references and indirect sites, the build
// that fills it from a parsed PS-X EXE, and the two address lookups every writer uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/db/compact_text.h"

namespace Quillfer {
struct PS1Executable;
struct DecodedInstruction;
}  // namespace Quillfer

namespace Quillfer::Analysis {

// How sure the analysis is that a record is a real function; a lower value is better.
enum class Confidence : std::int32_t { verified = 0, high = 1, medium = 2, low = 3, data = 4 };

// "verified" .. "data"; "low" for any value outside the enumeration.
const char* confidence_name(Confidence confidence);

struct CallEdge {
    enum class Kind : std::uint32_t { direct = 0, jump_table = 1, address_taken = 2, indirect = 3 };

    std::uint32_t from = 0;  // function holding the transfer; 0 for a pointer-table word
    std::uint32_t pc = 0;    // transferring instruction or table word
    std::uint32_t to = 0;
    Kind kind = Kind::direct;
};

// A copy of text that lives until the program ends, one per distinct text. The few confidence reasons
// built at run time go through it, so that a record holds a view instead of its own string (a string per
// record raised the peak memory on a 2 MiB chain of tiny functions from 87 to 107 MiB).
std::string_view intern_text(const std::string& text);

// "direct", "jump_table", "address_taken", "indirect"; "direct" for any value outside the enumeration.
const char* edge_kind_name(CallEdge::Kind kind);

struct DataRef {
    std::uint32_t func = 0;
    std::uint32_t pc = 0;
    std::uint32_t target = 0;
    bool write = false;
    std::uint8_t width = 0;  // 1, 2 or 4; 0 for an address constant
    std::string kind;        // "addr", "image", "ram", "mmio" or "other"
};

struct IndirectSite {
    std::uint32_t func = 0;
    std::uint32_t pc = 0;
    std::uint8_t reg = 0;
    std::string kind;  // "jr" or "jalr"
    std::string classification = "unresolved";
    std::vector<std::uint32_t> targets;
    std::uint32_t table_base = 0;
    std::uint32_t table_count = 0;
    std::vector<std::string> context;  // listing lines around an unresolved site
};

// One [[func]] table of the symbols file.
struct SymbolEntry {
    std::uint32_t pc = 0;
    std::string name;
    std::string status = "guessed";
    std::string note;
    bool emit = false;
};

// Fields grouped by size so that the record carries no padding between them: an image of tiny
// functions holds one record per couple of words.
struct FunctionRecord {
    std::uint32_t addr = 0;
    std::uint32_t end = 0;  // exclusive
    std::uint32_t size = 0;
    std::uint32_t instructions = 0;
    std::uint32_t alias_of = 0;
    std::uint32_t saved = 0;  // callee-saved registers stored to the stack, bit = register number
    std::uint32_t in_degree = 0;
    std::uint32_t out_degree = 0;
    std::uint32_t unresolved_indirect = 0;
    int args = 0;
    int stack_frame = 0;
    Confidence confidence = Confidence::low;
    std::uint8_t arg_mask = 0;  // bit i: $a(i) read before written
    bool user_named = false;
    bool has_prologue = false;
    bool has_epilogue = false;
    bool ends_jr_ra = false;
    bool is_data = false;
    bool partial = false;
    bool reachable = false;
    bool address_taken = false;
    bool returns_v0 = false;
    bool returns_v1 = false;
    bool leaf = true;
    bool gte = false;
    bool syscall = false;
    bool uses_break = false;
    bool mmio = false;
    bool uses_gp = false;
    bool confident = true;
    std::string name;
    CompactText status;
    CompactText note;
    std::string_view confidence_reason;  // a literal or intern_text: one shared copy per distinct text
    CompactText bios_call;
    CompactText prototype;
    std::vector<std::uint32_t> blocks;
    std::vector<std::uint32_t> undecoded;  // at most kMaxUndecodedKept addresses
};

inline constexpr std::size_t kMaxUndecodedKept = 64;

struct AnalysisDb {
    std::string image;
    std::uint32_t load_address = 0;
    std::uint32_t entry_point = 0;
    std::uint32_t initial_gp = 0;
    std::uint32_t image_size = 0;

    std::vector<FunctionRecord> functions;     // ascending addr, unique
    std::vector<CallEdge> edges;               // ascending (from, pc)
    std::vector<DataRef> refs;                 // ascending pc
    std::vector<IndirectSite> indirect_sites;  // ascending pc

    std::uint32_t total_functions = 0;
    std::uint32_t total_instructions = 0;
    std::uint32_t bytes_covered = 0;
    std::uint32_t bytes_image = 0;
    // Functions per confidence grade.
    std::uint32_t verified = 0;
    std::uint32_t high = 0;
    std::uint32_t medium = 0;
    std::uint32_t low = 0;
    std::uint32_t data = 0;
    std::uint32_t reachable = 0;
    std::uint32_t orphans = 0;
    std::uint32_t named = 0;
    std::uint32_t direct_edges = 0;
    std::uint32_t jump_tables_resolved = 0;
    std::uint32_t jump_table_targets = 0;
    std::uint32_t indirect_unresolved = 0;
    std::uint32_t partial_functions = 0;
    std::uint32_t undecoded_words = 0;

    // The record starting exactly at address, or null.
    const FunctionRecord* find(std::uint32_t address) const;
    // The record with the greatest addr not above address, when address is below its end; else null.
    const FunctionRecord* containing(std::uint32_t address) const;
};

// The sort orders the build leaves the lists in (unstable; equal keys keep no fixed order).
void sort_functions_unique(std::vector<FunctionRecord>& functions);
void sort_edges(std::vector<CallEdge>& edges);
void sort_refs(std::vector<DataRef>& refs);
void sort_indirect_sites(std::vector<IndirectSite>& sites);

// Input of build_analysis_db, filled by the command line.
struct Options {
    std::filesystem::path symbols;     // symbols file to take names from; empty = none
    std::vector<std::uint32_t> seeds;  // extra entry points, in the order given
    bool resolve_jump_tables = true;
    bool collect_refs = true;
    bool exact = false;  // reachability-only discovery instead of the heuristic scan
};

struct SymbolsSource;

// Builds the database of one image. err is written only on failure; a non-empty err means failure.
// symbols_read, when given, keeps the symbols file's reading for a merge into the same file.
AnalysisDb build_analysis_db(const PS1Executable& exe, const std::string& image, const Options& options,
                             std::string& err, SymbolsSource* symbols_read = nullptr);

// Registers one instruction reads (low 32 bits) and writes (high 32 bits); register 0 never appears.
std::uint64_t reg_effect(const DecodedInstruction& instruction);

}  // namespace Quillfer::Analysis
