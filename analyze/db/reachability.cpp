// Pointer tables, reachability and degrees. A pointer table is any run of two or more consecutive
// image words that each hold a function start, in code and data alike.
#include "analyze/db/reachability.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analyze/db/build_state.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {

namespace {

// A single word that happens to equal a function start is no table, so a run needs two values.
void flush_ptr_run(BuildState& s, std::vector<std::uint32_t>& ptr_run, std::uint32_t ptr_run_start) {
    if (ptr_run.size() >= 2) {
        for (std::size_t k = 0; k < ptr_run.size(); ++k) {
            s.db.functions[s.index_of(ptr_run[k])].address_taken = true;
            s.db.edges.push_back({0, ptr_run_start + static_cast<std::uint32_t>(4 * k), ptr_run[k],
                                  CallEdge::Kind::address_taken});
        }
    }
    ptr_run.clear();
}

}  // namespace

void pass_pointer_tables(BuildState& s) {
    std::vector<std::uint32_t> ptr_run;
    std::uint32_t ptr_run_start = 0;
    for (std::uint64_t w = s.exe.header.t_addr; w + 3 < s.image_end; w += 4) {
        const auto address = static_cast<std::uint32_t>(w);
        const std::uint32_t value = s.exe.read_word(address).value_or(0);
        if (s.is_function_start(value)) {
            if (ptr_run.empty()) ptr_run_start = address;
            ptr_run.push_back(value);
        } else {
            flush_ptr_run(s, ptr_run, ptr_run_start);
        }
    }
    flush_ptr_run(s, ptr_run, ptr_run_start);
}

void pass_reachability(BuildState& s) {
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> adjacency;
    for (const CallEdge& e : s.db.edges) adjacency[e.from].push_back(e.to);

    std::unordered_set<std::uint32_t> visited;
    std::deque<std::uint32_t> queue;
    auto visit = [&](std::uint32_t address) {
        if (visited.insert(address).second) queue.push_back(address);
    };
    if (const FunctionRecord* root = s.db.containing(s.db.entry_point)) visit(root->addr);
    // Pointer-table words are roots of their own: whatever reads the table may call through it.
    for (const CallEdge& e : s.db.edges) {
        if (e.from == 0) visit(e.to);
    }
    while (!queue.empty()) {
        const std::uint32_t u = queue.front();
        queue.pop_front();
        auto it = adjacency.find(u);
        if (it == adjacency.end()) continue;
        for (std::uint32_t to : it->second) {
            if (s.is_function_start(to)) visit(to);
        }
    }
    for (FunctionRecord& record : s.db.functions) record.reachable = visited.count(record.addr) != 0;
}

void pass_degrees(BuildState& s) {
    for (std::size_t i = 0; i < s.db.functions.size(); ++i) {
        s.db.functions[i].in_degree = static_cast<std::uint32_t>(s.caller_sets[i].size());
        s.db.functions[i].out_degree = static_cast<std::uint32_t>(s.callee_sets[i].size());
    }
}

}  // namespace Quillfer::Analysis
