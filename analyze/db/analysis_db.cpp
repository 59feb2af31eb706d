// Text names of the database enumerations, the address lookups and the list orders.
#include "analyze/db/analysis_db.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>

namespace Quillfer::Analysis {

namespace {

constexpr std::array<const char*, 5> kConfidenceNames = {"verified", "high", "medium", "low", "data"};
constexpr std::array<const char*, 4> kEdgeKindNames = {"direct", "jump_table", "address_taken", "indirect"};

}  // namespace

const char* confidence_name(Confidence confidence) {
    const auto value = static_cast<std::int32_t>(confidence);
    if (value < 0 || value >= static_cast<std::int32_t>(kConfidenceNames.size())) return "low";
    return kConfidenceNames[static_cast<std::size_t>(value)];
}

const char* edge_kind_name(CallEdge::Kind kind) {
    const auto value = static_cast<std::uint32_t>(kind);
    if (value >= kEdgeKindNames.size()) return "direct";
    return kEdgeKindNames[value];
}

std::string_view intern_text(const std::string& text) {
    // A node-based set: an element never moves, so the views stay valid as the set grows.
    static std::mutex guard;
    static std::set<std::string, std::less<>> texts;
    const std::lock_guard<std::mutex> lock(guard);
    return *texts.insert(text).first;
}

const FunctionRecord* AnalysisDb::find(std::uint32_t address) const {
    auto it = std::lower_bound(functions.begin(), functions.end(), address,
                               [](const FunctionRecord& r, std::uint32_t a) { return r.addr < a; });
    if (it == functions.end() || it->addr != address) return nullptr;
    return &*it;
}

const FunctionRecord* AnalysisDb::containing(std::uint32_t address) const {
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](std::uint32_t a, const FunctionRecord& r) { return a < r.addr; });
    if (it == functions.begin()) return nullptr;
    // Only the nearest start below is examined: a longer record further back that also covers the
    // address is deliberately not found.
    --it;
    return address < it->end ? &*it : nullptr;
}

void sort_functions_unique(std::vector<FunctionRecord>& functions) {
    // Discovery gives its functions in ascending order with no repeats, and then there is nothing to do.
    const auto out_of_order = [](const FunctionRecord& a, const FunctionRecord& b) {
        return a.addr >= b.addr;
    };
    if (std::adjacent_find(functions.begin(), functions.end(), out_of_order) == functions.end()) return;
    std::sort(functions.begin(), functions.end(),
              [](const FunctionRecord& a, const FunctionRecord& b) { return a.addr < b.addr; });
    auto last =
        std::unique(functions.begin(), functions.end(),
                    [](const FunctionRecord& a, const FunctionRecord& b) { return a.addr == b.addr; });
    functions.erase(last, functions.end());
}

void sort_edges(std::vector<CallEdge>& edges) {
    const auto before = [](const CallEdge& a, const CallEdge& b) {
        return a.from != b.from ? a.from < b.from : a.pc < b.pc;
    };
    // Edges mostly arrive in order. Strictly ascending keys have one sorted order, so skipping the sort
    // then gives what it would; equal keys keep the sort's own order.
    const auto not_before = [&](const CallEdge& a, const CallEdge& b) { return !before(a, b); };
    if (std::adjacent_find(edges.begin(), edges.end(), not_before) == edges.end()) return;
    std::sort(edges.begin(), edges.end(), before);
}

void sort_refs(std::vector<DataRef>& refs) {
    std::sort(refs.begin(), refs.end(), [](const DataRef& a, const DataRef& b) { return a.pc < b.pc; });
}

void sort_indirect_sites(std::vector<IndirectSite>& sites) {
    std::sort(sites.begin(), sites.end(),
              [](const IndirectSite& a, const IndirectSite& b) { return a.pc < b.pc; });
}

}  // namespace Quillfer::Analysis
