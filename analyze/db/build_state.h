// Working state of one build_analysis_db call, shared by its passes. Each pass is a function over
// this state, called in a fixed order by build_analysis_db; none of it outlives the call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analyze/db/analysis_db.h"

namespace Quillfer {
struct Function;
}

namespace Quillfer::Analysis {

struct BuildState {
    BuildState(const PS1Executable& image, const Options& build_options, AnalysisDb& database)
        : exe(image), options(build_options), db(database) {}

    const PS1Executable& exe;
    const Options& options;
    AnalysisDb& db;
    // Where the symbols pass leaves its reading of the file for a later merge; null when none follows.
    SymbolsSource* symbols_read = nullptr;

    // Exclusive end of every scan: the header's text end less the analysis guard.
    std::uint32_t image_end = 0;
    // Every record's addr in db.functions order (ascending, unique): a sorted array instead of a hash
    // map, since a node per function costs more memory than the lookups save on images of tiny functions.
    std::vector<std::uint32_t> starts;
    // Every code edge as (index of its record in db.functions, target), repeats included: the degrees
    // count the distinct ones once at the end, where a set per record would cost an allocation per edge.
    std::vector<std::pair<std::size_t, std::uint32_t>> links;

    // Fills `starts` and, when every start is word-aligned, the word-indexed slots that answer the two
    // lookups below without a search: the passes ask them for nearly every word and edge.
    void index_starts(std::vector<std::uint32_t> addresses);

    bool is_function_start(std::uint32_t address) const { return index_of(address) != kNoSlot; }

    // Index of the record starting at address; kNoSlot when no record starts there.
    std::size_t index_of(std::uint32_t address) const;

    // Records a code edge of record `from` for the degrees: the target always counts as a callee,
    // and the caller counts for the target only when the target is a function start.
    void link(std::size_t from, std::uint32_t target);

    // Appends an edge {from record's addr, pc, target, kind} and links it.
    void add_code_edge(std::size_t from, std::uint32_t pc, std::uint32_t target, CallEdge::Kind kind);

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

private:
    // slots_[(address - slots_base_) / 4] is the record's index plus one, 0 for no start; empty when some
    // start is not word-aligned, and then the lookups search `starts`.
    std::vector<std::uint32_t> slots_;
    std::uint32_t slots_base_ = 0;
};

inline std::size_t BuildState::index_of(std::uint32_t address) const {
    if (!slots_.empty()) {
        const std::uint32_t offset = address - slots_base_;  // wraps to a huge value below the base
        if (address % 4 != 0 || offset / 4 >= slots_.size()) return kNoSlot;
        return static_cast<std::size_t>(slots_[offset / 4]) - 1;  // 0 - 1 wraps to kNoSlot
    }
    const auto it = std::lower_bound(starts.begin(), starts.end(), address);
    return it != starts.end() && *it == address ? static_cast<std::size_t>(it - starts.begin()) : kNoSlot;
}

// The first passes of the build, in their order.
void pass_header_values(BuildState& state, const std::string& image);                   // 1
std::vector<Function> discover_functions(BuildState& state);                            // 2, 3
void pass_function_records(BuildState& state, const std::vector<Function>& functions);  // 4
void pass_per_instruction(BuildState& state);                                           // 5
void pass_bios_thunks(BuildState& state);                                               // 6

}  // namespace Quillfer::Analysis
