// Exact entry analysis: functions start only at explicit roots and at call targets that provable control
// flow reaches. Entries and ownership depend on each other, so passes repeat until the entry sets stop
// changing, at most 64 times, with a fallback to the explicit roots.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "analyze/exe/exact_walk.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

namespace {

using AddressSet = std::set<std::uint32_t>;
using SitePairs = std::set<std::pair<std::uint32_t, bool>>;

constexpr std::uint32_t kPassBudget = 65;  // one more than the passes that may run

// The walks of one set of entries, each bounded by the next entry (the last one by the image end).
// Walks are pure, so a root walked with the same limit in the previous round is taken from there.
class EntryWalks {
public:
    EntryWalks(const ExactWalkScope& scope, std::uint32_t image_end) : scope_(scope), image_end_(image_end) {}

    struct Walk {
        std::uint32_t root = 0;
        std::uint32_t limit = 0;
        const ExactWalkResult* result = nullptr;
    };

    std::vector<Walk> walk_all(const AddressSet& entries) {
        std::map<std::uint32_t, Cached> next;
        std::vector<Walk> walks;
        walks.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const std::uint32_t limit = std::next(it) != entries.end() ? *std::next(it) : image_end_;
            Cached cached;
            if (auto old = previous_.find(*it); old != previous_.end() && old->second.limit == limit) {
                cached = std::move(old->second);
            } else {
                cached = {limit, std::make_unique<ExactWalkResult>(exact_walk(scope_, *it, limit))};
            }
            walks.push_back({*it, limit, cached.result.get()});
            next.emplace(*it, std::move(cached));
        }
        previous_ = std::move(next);
        return walks;
    }

private:
    struct Cached {
        std::uint32_t limit = 0;
        std::unique_ptr<ExactWalkResult> result;
    };
    const ExactWalkScope& scope_;
    std::uint32_t image_end_;
    std::map<std::uint32_t, Cached> previous_;
};

Function function_of(const PS1Executable& exe, const ExactRanges& ranges, const EntryWalks::Walk& walk) {
    const ExactWalkResult& r = *walk.result;
    Function f;
    f.start = walk.root;
    f.end = std::min(r.visited.back() + 4, walk.limit);
    f.size = f.end - f.start;
    if (const std::optional<std::uint32_t> first = exe.read_word(f.start)) {
        f.has_prologue = FunctionAnalyzer::is_prologue(*first, f.stack_frame);
    }
    f.has_jr_ra = r.returns != 0;
    f.name = fmt::format("func_{:08X}", f.start);
    if (const int region = exact_region_of(ranges, f.start); region >= 0) f.region = ranges[region];
    return f;
}

// What a pass settles: the entries, the call targets among them, and each call target's call sites.
struct PassState {
    AddressSet entries;
    AddressSet jal_entries;
    std::map<std::uint32_t, SitePairs> transfers;
};

// One pass of the fixed point: every call target of the entries' walks that is no explicit root becomes
// an entry, unless the entry below it reaches it anyway.
void run_pass(const ExactWalkScope& scope, std::uint32_t end, const AddressSet& explicit_roots,
              EntryWalks& walker, PassState& state) {
    AddressSet targets;
    std::map<std::uint32_t, SitePairs> sites;
    for (const EntryWalks::Walk& walk : walker.walk_all(state.entries)) {
        targets.insert(walk.result->call_targets.begin(), walk.result->call_targets.end());
        for (const auto& [target, pairs] : walk.result->call_sites) {
            sites[target].insert(pairs.begin(), pairs.end());
        }
    }
    state.jal_entries.clear();
    state.transfers.clear();
    for (std::uint32_t target : targets) {
        if (explicit_roots.count(target) != 0) continue;
        state.jal_entries.insert(target);
        state.transfers.emplace(target, std::move(sites[target]));
    }
    AddressSet& entries = state.entries;
    entries = explicit_roots;
    entries.insert(state.jal_entries.begin(), state.jal_entries.end());

    // A call target that the entry below it reaches anyway, once it is no boundary, is that
    // entry's own code.
    ExactReachTest reach(scope);
    for (std::uint32_t target : state.jal_entries) {
        const auto at = entries.find(target);
        if (at == entries.end() || explicit_roots.count(target) != 0 || at == entries.begin()) continue;
        const std::uint32_t below = *std::prev(at);
        const std::uint32_t above = std::next(at) != entries.end() ? *std::next(at) : end;
        if (reach.reaches(below, above, target)) entries.erase(at);
    }
}

// Each absorbed call target, with the owner whose walk holds it and the first call site inside it.
void record_transfers(const PassState& state, const std::vector<EntryWalks::Walk>& kept,
                      FunctionAnalysisResult& result) {
    for (std::uint32_t target : state.jal_entries) {
        if (state.entries.count(target) != 0) continue;
        const auto owner = std::find_if(kept.begin(), kept.end(),
                                        [&](const EntryWalks::Walk& w) { return w.result->visits(target); });
        const auto pairs = state.transfers.find(target);
        if (owner == kept.end() || pairs == state.transfers.end()) continue;
        for (const auto& [site, via_register] : pairs->second) {
            if (!owner->result->visits(site)) continue;
            const std::uint32_t owner_end = owner->result->visited.back() + 4;
            result.exact_transfers.push_back({target, owner->root, owner_end, site, via_register});
            break;
        }
    }
}

}  // namespace

FunctionAnalysisResult FunctionAnalyzer::analyze_exact_entries(
    const std::vector<std::uint32_t>& roots, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
    const std::set<std::uint32_t>& cross_region_entries) const {
    const std::uint32_t end = image_end(*exe);
    const ExactWalkScope scope{*exe, ranges, cross_region_entries};
    FunctionAnalysisResult result;

    AddressSet explicit_roots;
    for (std::uint32_t root : roots) {
        if (root < exe->header.t_addr || root >= end || root % 4 != 0) continue;
        if (!ranges.empty() && exact_region_of(ranges, root) < 0) continue;
        explicit_roots.insert(root);
    }
    fmt::print("\n=== Exact-Entry Function Analysis ===\n\n");
    fmt::print("Explicit entries: {}\n", explicit_roots.size());

    PassState state{explicit_roots, {}, {}};
    std::set<std::pair<AddressSet, AddressSet>> seen_states;
    std::uint32_t passes_left = kPassBudget;
    EntryWalks walker(scope, end);
    bool converged = false;

    while (!converged) {
        std::pair<AddressSet, AddressSet> start_state{state.entries, state.jal_entries};
        if (--passes_left == 0 || seen_states.count(start_state) != 0) break;
        run_pass(scope, end, explicit_roots, walker, state);
        converged = state.entries == start_state.first && state.jal_entries == start_state.second;
        seen_states.insert(std::move(start_state));
    }

    if (!converged) {
        fmt::print("WARNING: exact-entry ownership did not converge; falling back to explicit roots only\n");
        state = {explicit_roots, {}, {}};
    }

    result.call_discovered = static_cast<std::uint32_t>(state.entries.size() - explicit_roots.size());
    fmt::print("Direct-JAL entries: {}\n", result.call_discovered);
    fmt::print("Total exact entries: {}\n\n", state.entries.size());

    // The final walks: the last pass's own when it converged.
    std::vector<EntryWalks::Walk> kept;
    for (const EntryWalks::Walk& walk : walker.walk_all(state.entries)) {
        const ExactWalkResult& r = *walk.result;
        if (r.visited.empty()) continue;  // an entry whose first word cannot be read still counts as one
        kept.push_back(walk);
        Function f = function_of(*exe, ranges, walk);
        result.total_instructions += static_cast<std::uint32_t>(r.visited.size());
        result.jr_ra_count += r.returns;
        if (f.has_prologue) ++result.prologue_count;
        result.exact_owned.insert(r.visited.begin(), r.visited.end());
        result.functions.push_back(std::move(f));
    }
    record_transfers(state, kept, result);
    return result;
}

}  // namespace Quillfer
