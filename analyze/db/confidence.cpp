// Symbols, confidence grades with their reasons, prototypes, counters and the final list orders.
#include "analyze/db/confidence.h"

#include <cstddef>
#include <iterator>

#include <fmt/format.h>

#include "analyze/db/build_state.h"
#include "analyze/db/symbols_file.h"

namespace Quillfer::Analysis {

namespace {

constexpr const char* kCalledFromReachable = "prologue + epilogue + jr $ra, called from reachable code";
constexpr const char* kReachableExit = "jr $ra exit, reachable from entry";
constexpr const char* kAddressTaken = "address taken but no call-graph path from entry";
constexpr const char* kPrologueOnly = "prologue-shaped, no proven call path";
constexpr const char* kUnreachableExit =
    "jr $ra exit, but unreachable from entry and its address is never taken";
constexpr const char* kReachableNoShape = "reachable but no prologue and no jr $ra exit";
constexpr const char* kNothing = "no prologue, no jr $ra exit, unreachable from entry";

struct Grade {
    Confidence confidence;
    std::string_view reason;
};

// The first matching row of the grading table decides.
Grade grade(const FunctionRecord& r) {
    if (r.is_data) return {Confidence::data, "classified as data"};
    if (r.partial)
        return {Confidence::low, intern_text(fmt::format("{} word(s) did not decode", r.undecoded.size()))};
    const bool p = r.has_prologue;
    const bool j = r.ends_jr_ra;
    const bool reach = r.reachable;
    const bool taken = r.address_taken;
    if (p) {
        if (r.has_epilogue && j && reach && r.in_degree > 0)
            return {Confidence::verified, kCalledFromReachable};
        if (j && reach) return {Confidence::high, kReachableExit};
        return {Confidence::medium, taken ? kAddressTaken : kPrologueOnly};
    }
    if (j) {
        if (reach) return {Confidence::high, kReachableExit};
        if (taken) return {Confidence::medium, kAddressTaken};
        return {Confidence::low, kUnreachableExit};
    }
    if (taken) return {Confidence::medium, kAddressTaken};
    if (reach) return {Confidence::low, kReachableNoShape};
    return {Confidence::low, kNothing};
}

// "u32 name(u32 a0, u32 a1)", or void for no result or no arguments; written by hand into `text`, a
// buffer reused from record to record.
void write_prototype(const FunctionRecord& r, std::string& text) {
    text = r.returns_v0 || r.returns_v1 ? "u32 " : "void ";
    text += r.name;
    text += '(';
    for (int i = 0; i < r.args; ++i) {
        text += i == 0 ? "u32 a" : ", u32 a";
        text += std::to_string(i);
    }
    if (r.args <= 0) text += "void";
    text += ')';
}

}  // namespace

bool pass_symbols(BuildState& s, std::string& err) {
    std::vector<SymbolEntry> entries;
    if (!load_symbols(s.options.symbols, entries, err, s.symbols_read)) return false;
    // File order: a later entry for the same start overrides an earlier one.
    for (SymbolEntry& entry : entries) {
        if (!s.is_function_start(entry.pc)) continue;
        FunctionRecord& record = s.db.functions[s.index_of(entry.pc)];
        record.name = std::move(entry.name);
        record.user_named = true;
        record.status = std::move(entry.status);
        record.note = std::move(entry.note);
    }
    return true;
}

void pass_confidence(BuildState& s) {
    // BIOS thunks keep the grade and prototype their own pass gave them.
    std::string text;
    for (FunctionRecord& record : s.db.functions) {
        if (!record.bios_call.empty()) continue;
        Grade g = grade(record);
        record.confidence = g.confidence;
        record.confidence_reason = g.reason;
        write_prototype(record, text);
        record.prototype = text;
    }
}

void pass_counters(BuildState& s) {
    AnalysisDb& db = s.db;
    db.total_functions = static_cast<std::uint32_t>(db.functions.size());
    db.bytes_image = s.image_end - db.load_address;
    for (const FunctionRecord& r : db.functions) {
        // One counter per grade, in the order of the enumeration.
        std::uint32_t* const per_grade[] = {&db.verified, &db.high, &db.medium, &db.low, &db.data};
        if (const auto grade = static_cast<std::size_t>(r.confidence); grade < std::size(per_grade)) {
            ++*per_grade[grade];
        }
        ++(r.reachable ? db.reachable : db.orphans);
        if (r.user_named) ++db.named;
        if (r.partial) ++db.partial_functions;
        if (!r.is_data) db.bytes_covered += r.size;
    }
}

void pass_final_order(BuildState& s) {
    sort_edges(s.db.edges);
    sort_refs(s.db.refs);
    sort_indirect_sites(s.db.indirect_sites);
}

}  // namespace Quillfer::Analysis
