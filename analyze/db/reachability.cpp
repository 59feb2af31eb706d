// Pointer tables, reachability and degrees. A pointer table is any run of two or more consecutive
// image words that each hold a function start, in code and data alike.
#include "analyze/db/reachability.h"

#include <algorithm>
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
    // The walk only stands on function starts, so records are its nodes and the edges from each
    // record are one slice of a list sorted by record (a counting sort).
    const std::size_t n = s.db.functions.size();
    std::vector<std::size_t> first(n + 1, 0);
    for (const CallEdge& e : s.db.edges) {
        if (s.is_function_start(e.from)) ++first[s.index_of(e.from) + 1];
    }
    for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    std::vector<std::uint32_t> targets(first[n]);
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (const CallEdge& e : s.db.edges) {
        if (s.is_function_start(e.from)) targets[fill[s.index_of(e.from)]++] = e.to;
    }

    std::vector<char> visited(n, 0);
    std::vector<std::size_t> work;
    auto visit = [&](std::uint32_t address) {
        if (!s.is_function_start(address)) return;
        const std::size_t i = s.index_of(address);
        if (visited[i] == 0) {
            visited[i] = 1;
            work.push_back(i);
        }
    };
    if (const FunctionRecord* root = s.db.containing(s.db.entry_point)) visit(root->addr);
    // Pointer-table words are roots of their own: whatever reads the table may call through it.
    for (const CallEdge& e : s.db.edges) {
        if (e.from == 0) visit(e.to);
    }
    while (!work.empty()) {
        const std::size_t u = work.back();
        work.pop_back();
        for (std::size_t k = first[u]; k < first[u + 1]; ++k) visit(targets[k]);
    }
    for (std::size_t i = 0; i < n; ++i) s.db.functions[i].reachable = visited[i] != 0;
}

void pass_degrees(BuildState& s) {
    if (!std::is_sorted(s.links.begin(), s.links.end())) std::sort(s.links.begin(), s.links.end());
    s.links.erase(std::unique(s.links.begin(), s.links.end()), s.links.end());
    // A distinct (record, target) pair is one callee of the record and, at a start, one caller of it.
    for (const auto& [from, target] : s.links) {
        ++s.db.functions[from].out_degree;
        if (s.is_function_start(target)) ++s.db.functions[s.index_of(target)].in_degree;
    }
}

}  // namespace Quillfer::Analysis
