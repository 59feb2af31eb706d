// The exact per-root walk: follows the provable control flow of one candidate function inside the
// window [root, limit) and records what it owns, what it calls and how often it returns.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "analyze/exe/branch_index.h"

namespace Quillfer {

struct PS1Executable;

// Code regions as (first, end) pairs; empty means the whole code is one region.
using ExactRanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// What one exact entry analysis fixes for all of its walks, and the branch index they all share.
struct ExactWalkScope {
    ExactWalkScope(const PS1Executable& exe, const ExactRanges& ranges, const std::set<std::uint32_t>& cross)
        : exe(exe),
          ranges(ranges),
          cross_region_entries(cross),
          branches(exe, BranchWindow::whole_text(exe)) {}

    const PS1Executable& exe;
    const ExactRanges& ranges;
    const std::set<std::uint32_t>& cross_region_entries;  // call targets accepted across regions
    BranchIndex branches;
};

// One call the walk offers: the target, the transferring word, and whether through a proven constant.
struct ExactCall {
    std::uint32_t target = 0;
    std::uint32_t site = 0;
    bool via_register = false;
    auto operator<=>(const ExactCall&) const = default;
};

struct ExactWalkResult {
    std::vector<std::uint32_t> visited;  // ascending, no duplicates: examined words and marked delay slots
    std::vector<ExactCall> calls;        // ascending, no duplicates
    std::set<std::uint32_t> indirect_targets;  // jr targets resolved inside the window
    std::uint32_t returns = 0;                 // jr $ra words examined

    bool visits(std::uint32_t address) const;
};

// Index of the first pair of ranges holding x, or -1.
int exact_region_of(const ExactRanges& ranges, std::uint32_t x);

// The walk from root, never leaving [root, limit) of the code (and root's region). Pure.
ExactWalkResult exact_walk(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit);

// The targets of calls sorted by target: ascending, no duplicates.
std::vector<std::uint32_t> distinct_targets(const std::vector<ExactCall>& calls);

class ExactWalk;

// Answers whether exact_walk(scope, root, limit) visits a target, walking only until it does. Questions
// about one root with rising limits and targets (absorbing a run of call targets one after the other)
// go on with the same walk whenever that gives the same answer, instead of walking from the root again.
class ExactReachTest {
public:
    explicit ExactReachTest(const ExactWalkScope& scope);
    ~ExactReachTest();
    bool reaches(std::uint32_t root, std::uint32_t limit, std::uint32_t target);

private:
    const ExactWalkScope& scope_;
    std::unique_ptr<ExactWalk> walk_;
};

}  // namespace Quillfer
