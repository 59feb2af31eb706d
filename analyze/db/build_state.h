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

    // Exclusive end of every scan: the header's text end less the analysis guard.
    std::uint32_t image_end = 0;
    // Every record's addr in db.functions order (ascending, unique): a sorted array instead of a hash
    // map, since a node per function costs more memory than the lookups save on images of tiny functions.
    std::vector<std::uint32_t> starts;
    // Every code edge as (index of its record in db.functions, target), repeats included: the degrees
    // count the distinct ones once at the end, where a set per record would cost an allocation per edge.
    std::vector<std::pair<std::size_t, std::uint32_t>> links;

    bool is_function_start(std::uint32_t address) const {
        return std::binary_search(starts.begin(), starts.end(), address);
    }

    // Index of the record starting at address; only valid when is_function_start(address).
    std::size_t index_of(std::uint32_t address) const {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), address) -
                                        starts.begin());
    }

    // Records a code edge of record `from` for the degrees: the target always counts as a callee,
    // and the caller counts for the target only when the target is a function start.
    void link(std::size_t from, std::uint32_t target);

    // Appends an edge {from record's addr, pc, target, kind} and links it.
    void add_code_edge(std::size_t from, std::uint32_t pc, std::uint32_t target, CallEdge::Kind kind);
};

// The first passes of the build, in their order.
void pass_header_values(BuildState& state, const std::string& image);                   // 1
std::vector<Function> discover_functions(BuildState& state);                            // 2, 3
void pass_function_records(BuildState& state, const std::vector<Function>& functions);  // 4
void pass_per_instruction(BuildState& state);                                           // 5
void pass_bios_thunks(BuildState& state);                                               // 6

}  // namespace Quillfer::Analysis
