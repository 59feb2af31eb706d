// Exact entry analysis: functions start only at explicit roots and at call targets that provable control
// flow reaches. Entries and ownership depend on each other, so passes repeat until the entry sets stop
// changing, at most 64 times, with a fallback to the explicit roots.
#include <algorithm>
#include <cstdint>
#include <iterator>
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

// Ascending, no duplicates.
using AddressSet = std::vector<std::uint32_t>;

constexpr std::uint32_t kPassBudget = 65;  // one more than the passes that may run

bool holds(const AddressSet& set, std::uint32_t x) {
    return std::binary_search(set.begin(), set.end(), x);
}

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

    // The results stay valid until the next call.
    std::vector<Walk> walk_all(const AddressSet& entries) {
        std::vector<Cached> next;
        next.reserve(entries.size());  // no reallocation: the walks point into it
        std::vector<Walk> walks;
        walks.reserve(entries.size());
        auto old = previous_.begin();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t root = entries[i];
            const std::uint32_t limit = i + 1 < entries.size() ? entries[i + 1] : image_end_;
            while (old != previous_.end() && old->root < root) ++old;
            if (old != previous_.end() && old->root == root && old->limit == limit) {
                next.push_back(std::move(*old));
            } else {
                next.push_back({root, limit, exact_walk(scope_, root, limit)});
            }
            walks.push_back({root, limit, &next.back().result});
        }
        previous_ = std::move(next);
        return walks;
    }

private:
    struct Cached {
        std::uint32_t root = 0;
        std::uint32_t limit = 0;
        ExactWalkResult result;
    };
    const ExactWalkScope& scope_;
    std::uint32_t image_end_;
    std::vector<Cached> previous_;  // ascending root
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
    f.name = function_name(f.start);
    if (const int region = exact_region_of(ranges, f.start); region >= 0) f.region = ranges[region];
    return f;
}

// What a pass settles: the entries, the call targets among them, and every call to those targets.
struct PassState {
    AddressSet entries;
    AddressSet jal_entries;
    std::vector<ExactCall> transfers;  // ascending
};

// The calls of all walks to targets that are no explicit root, ascending and without duplicates.
std::vector<ExactCall> calls_of(const std::vector<EntryWalks::Walk>& walks,
                                const AddressSet& explicit_roots) {
    std::vector<ExactCall> calls;
    for (const EntryWalks::Walk& walk : walks) {
        for (const ExactCall& call : walk.result->calls) {
            if (!holds(explicit_roots, call.target)) calls.push_back(call);
        }
    }
    std::sort(calls.begin(), calls.end());
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    return calls;
}

// One pass of the fixed point: every call target of the entries' walks that is no explicit root becomes
// an entry, unless the entry below it reaches it anyway.
void run_pass(const ExactWalkScope& scope, std::uint32_t end, const AddressSet& explicit_roots,
              EntryWalks& walker, PassState& state) {
    state.transfers = calls_of(walker.walk_all(state.entries), explicit_roots);
    state.jal_entries = distinct_targets(state.transfers);
    AddressSet all;
    all.reserve(explicit_roots.size() + state.jal_entries.size());
    std::set_union(explicit_roots.begin(), explicit_roots.end(), state.jal_entries.begin(),
                   state.jal_entries.end(), std::back_inserter(all));

    // A call target that the entry below it reaches anyway, once it is no boundary, is that
    // entry's own code. Entries below a target are already settled, those above it not yet.
    ExactReachTest reach(scope);
    AddressSet& entries = state.entries;
    entries.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint32_t target = all[i];
        if (!entries.empty() && holds(state.jal_entries, target)) {
            const std::uint32_t above = i + 1 < all.size() ? all[i + 1] : end;
            if (reach.reaches(entries.back(), above, target)) continue;
        }
        entries.push_back(target);
    }
}

// Each absorbed call target, with the owner whose walk holds it and the first call site inside it.
void record_transfers(const PassState& state, const std::vector<EntryWalks::Walk>& kept,
                      FunctionAnalysisResult& result) {
    // The walks' windows are disjoint and ascending; only a delay slot may pass a window's end.
    const auto owner_of = [&](std::uint32_t target) -> const EntryWalks::Walk* {
        auto at = std::upper_bound(kept.begin(), kept.end(), target,
                                   [](std::uint32_t x, const EntryWalks::Walk& w) { return x < w.root; });
        if (at == kept.begin()) return nullptr;
        const auto first = at - 1 == kept.begin() ? kept.begin() : at - 2;
        const auto owner =
            std::find_if(first, at, [&](const EntryWalks::Walk& w) { return w.result->visits(target); });
        return owner != at ? &*owner : nullptr;
    };
    for (auto call = state.transfers.begin(); call != state.transfers.end();) {
        const std::uint32_t target = call->target;
        const auto last =
            std::find_if(call, state.transfers.end(), [&](const ExactCall& c) { return c.target != target; });
        const EntryWalks::Walk* owner = holds(state.entries, target) ? nullptr : owner_of(target);
        for (; owner != nullptr && call != last; ++call) {
            if (!owner->result->visits(call->site)) continue;
            const std::uint32_t owner_end = owner->result->visited.back() + 4;
            result.exact_transfers.push_back(
                {target, owner->root, owner_end, call->site, call->via_register});
            break;
        }
        call = last;
    }
}

// The ascending words of one walk as runs of consecutive words.
void add_runs(const std::vector<std::uint32_t>& visited, OwnedWords& owned) {
    for (std::size_t i = 0; i < visited.size();) {
        std::size_t j = i;
        while (j + 1 < visited.size() && std::uint64_t{visited[j]} + 4 == visited[j + 1]) ++j;
        owned.add_run(visited[i], visited[j]);
        i = j + 1;
    }
}

}  // namespace

void OwnedWords::add_run(std::uint32_t first, std::uint32_t last) {
    runs_.emplace_back(first, last);
}

void OwnedWords::normalise() {
    if (!std::is_sorted(runs_.begin(), runs_.end())) std::sort(runs_.begin(), runs_.end());
    std::size_t out = 0;
    for (const auto& run : runs_) {
        if (out > 0 && std::uint64_t{run.first} <= std::uint64_t{runs_[out - 1].second} + 4) {
            runs_[out - 1].second = std::max(runs_[out - 1].second, run.second);
        } else {
            runs_[out++] = run;
        }
    }
    runs_.resize(out);
}

std::size_t OwnedWords::count(std::uint32_t address) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), std::make_pair(address, UINT32_MAX));
    if (after == runs_.begin()) return 0;
    const auto& run = *std::prev(after);
    return address <= run.second && (address - run.first) % 4 == 0 ? 1 : 0;
}

std::size_t OwnedWords::size() const {
    std::size_t words = 0;
    for (const auto& run : runs_) words += (run.second - run.first) / 4 + 1;
    return words;
}

FunctionAnalysisResult FunctionAnalyzer::analyze_exact_entries(
    const std::vector<std::uint32_t>& roots,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
    const std::set<std::uint32_t>& cross_region_entries) const {
    const std::uint32_t end = image_end(*exe);
    const ExactWalkScope scope{*exe, ranges, cross_region_entries};
    FunctionAnalysisResult result;

    AddressSet explicit_roots;
    for (std::uint32_t root : roots) {
        if (root < exe->header.t_addr || root >= end || root % 4 != 0) continue;
        if (!ranges.empty() && exact_region_of(ranges, root) < 0) continue;
        explicit_roots.push_back(root);
    }
    std::sort(explicit_roots.begin(), explicit_roots.end());
    explicit_roots.erase(std::unique(explicit_roots.begin(), explicit_roots.end()), explicit_roots.end());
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
        add_runs(r.visited, result.exact_owned);
        result.functions.push_back(std::move(f));
    }
    result.exact_owned.normalise();
    record_transfers(state, kept, result);
    return result;
}

}  // namespace Quillfer
