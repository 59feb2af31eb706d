// The exact per-root walk. Everything it knows about a word comes from the exact control-flow
// primitives and the bounded jump-table resolver; a callee is never walked, only offered as a call target.
#include "analyze/exe/exact_walk.h"

#include <algorithm>
#include <optional>

#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/jump_table.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

namespace {

class ExactWalk {
public:
    ExactWalk(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit,
              std::optional<std::uint32_t> stop_at)
        : scope_(scope),
          exe_(scope.exe),
          root_(root),
          limit_(limit),
          code_end_(image_end(scope.exe)),
          region_(exact_region_of(scope.ranges, root)),
          stop_at_(stop_at) {
        // Every in-bounds address lies in [lo_, hi_), so one bit per word of it replaces a tree.
        lo_ = std::max(root, exe_.header.t_addr);
        hi_ = std::min(limit, code_end_);
        if (!scope.ranges.empty() && region_ >= 0) {
            lo_ = std::max(lo_, scope.ranges[region_].first);
            hi_ = std::min(hi_, scope.ranges[region_].second);
        }
        if (hi_ > lo_) seen_.assign((std::uint64_t{hi_} - lo_ + 4 * 64 - 1) / (4 * 64), 0);
    }

    // Runs until the work list is empty, or until stop_at is visited (then true).
    bool run() {
        queue_.push_back(root_);
        for (std::size_t head = 0; head < queue_.size() && !stopped_; ++head) step(queue_[head]);
        return stopped_;
    }

    ExactWalkResult take_result() {
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            for (std::uint64_t bits = seen_[i]; bits != 0; bits &= bits - 1) {
                const auto bit = static_cast<std::uint32_t>(__builtin_ctzll(bits));
                result_.visited.push_back(lo_ + 4 * (static_cast<std::uint32_t>(i) * 64 + bit));
            }
        }
        return std::move(result_);
    }

private:
    bool in_bounds(std::uint32_t x) const {
        if (x < lo_ || x >= hi_) return false;
        return scope_.ranges.empty() || (region_ >= 0 && exact_region_of(scope_.ranges, x) == region_);
    }
    bool in_code(std::uint32_t x) const { return x >= exe_.header.t_addr && x < code_end_; }

    // Only for aligned in-bounds addresses: they all lie the same distance past a multiple of 4 from lo_,
    // so each keeps a bit of its own even when lo_ is misaligned.
    bool seen(std::uint32_t x) const {
        const std::uint32_t k = (x - lo_) / 4;
        return (seen_[k / 64] >> (k % 64)) & 1;
    }
    void visit(std::uint32_t x) {
        const std::uint32_t k = (x - lo_) / 4;
        seen_[k / 64] |= std::uint64_t{1} << (k % 64);
        if (stop_at_ && x == *stop_at_) stopped_ = true;
    }
    // The delay slot is owned but never examined itself.
    void mark(std::uint32_t x) {
        if (in_bounds(x) && x % 4 == 0) visit(x);
    }
    void queue(std::uint32_t x) {
        if (in_bounds(x)) queue_.push_back(x);
    }
    void queue_target(std::uint32_t x) {
        if (x % 4 == 0) queue(x);
    }

    void step(std::uint32_t a) {
        if (!in_bounds(a) || a % 4 != 0 || seen(a)) return;
        const std::optional<std::uint32_t> word = exe_.read_word(a);
        if (!word) return;
        visit(a);
        const ExactCf cf = exact_classify_cf(a, *word);
        switch (cf.kind) {
        case ExactCfKind::none: queue(a + 4); break;
        case ExactCfKind::conditional:
            mark(a + 4);
            queue(a + 8);
            queue_target(cf.target);
            break;
        case ExactCfKind::never_taken:
            mark(a + 4);
            queue(a + 8);
            break;
        case ExactCfKind::never_taken_likely: queue(a + 8); break;
        case ExactCfKind::jump:
            mark(a + 4);
            queue_target(cf.target);  // a jump out of the window is dropped: no call, no edge
            break;
        case ExactCfKind::call:
            mark(a + 4);
            queue(a + 8);
            offer(a, cf.target, false);
            break;
        case ExactCfKind::return_ra:
            mark(a + 4);
            ++result_.returns;
            break;
        case ExactCfKind::indirect_jump:
            mark(a + 4);
            follow_jump_register(a, rs_of(*word));
            break;
        case ExactCfKind::indirect_call: {
            mark(a + 4);
            queue(a + 8);
            std::uint32_t value = 0;
            if (prove_constant(a, rs_of(*word), value)) offer(a, value, true);
            break;
        }
        }
    }

    bool prove_constant(std::uint32_t a, std::uint32_t reg, std::uint32_t& value) {
        // The whole window's branch targets are gathered once per walk, not once per jump.
        if (!window_targets_) window_targets_.emplace(exe_, root_, limit_);
        return exact_resolve_constant_transfer(exe_, root_, a, reg, value, *window_targets_);
    }

    void follow_jump_register(std::uint32_t a, std::uint32_t reg) {
        std::uint32_t value = 0;
        if (prove_constant(a, reg, value)) {
            if (in_code(value) && value % 4 == 0 && in_bounds(value)) {
                result_.indirect_targets.insert(value);
                queue_.push_back(value);
            } else {
                offer(a, value, true);  // a tail transfer to other code
            }
            return;
        }
        std::uint32_t code_lo = exe_.header.t_addr;
        std::uint32_t code_hi = code_end_;
        if (region_ >= 0) {
            code_lo = scope_.ranges[region_].first;
            code_hi = scope_.ranges[region_].second;
        }
        ExactJumpTable table;
        if (!resolve_exact_bounded_jump_table(exe_, root_, limit_, a, reg, table, nullptr, code_lo, code_hi) ||
            table.entries.empty()) {
            return;
        }
        // One target outside the window makes the whole table unusable.
        for (const auto& entry : table.entries) {
            if (!in_bounds(entry.second) || entry.second % 4 != 0) return;
        }
        for (const auto& entry : table.entries) {
            result_.indirect_targets.insert(entry.second);
            queue_.push_back(entry.second);
        }
    }

    void offer(std::uint32_t site, std::uint32_t target, bool via_register) {
        if (!in_code(target) || target % 4 != 0) return;
        const std::optional<std::uint32_t> w = exe_.read_word(target);
        if (!w || !FunctionAnalyzer::is_valid_mips_word(*w)) return;
        // Three code addresses in a row are a pointer table, not code.
        const auto is_code_pointer = [&](std::optional<std::uint32_t> v) {
            return v && *v % 4 == 0 && in_code(*v);
        };
        if (is_code_pointer(w) && is_code_pointer(exe_.read_word(target + 4)) &&
            is_code_pointer(exe_.read_word(target + 8))) {
            return;
        }
        if (!scope_.ranges.empty()) {
            const int from = exact_region_of(scope_.ranges, site);
            const int to = exact_region_of(scope_.ranges, target);
            if (from < 0 || to < 0) return;
            if (from != to && scope_.cross_region_entries.count(target) == 0) return;
        }
        result_.call_targets.insert(target);
        result_.call_sites[target].emplace(site, via_register);
    }

    const ExactWalkScope& scope_;
    const PS1Executable& exe_;
    std::uint32_t root_;
    std::uint32_t limit_;
    std::uint32_t code_end_;
    int region_;
    std::optional<std::uint32_t> stop_at_;
    std::uint32_t lo_ = 0;
    std::uint32_t hi_ = 0;
    std::vector<std::uint64_t> seen_;
    std::vector<std::uint32_t> queue_;
    std::optional<ExactBranchTargets> window_targets_;
    bool stopped_ = false;
    ExactWalkResult result_;
};

}  // namespace

bool ExactWalkResult::visits(std::uint32_t address) const {
    return std::binary_search(visited.begin(), visited.end(), address);
}

int exact_region_of(const ExactRanges& ranges, std::uint32_t x) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first <= x && x < ranges[i].second) return static_cast<int>(i);
    }
    return -1;
}

ExactWalkResult exact_walk(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit) {
    ExactWalk walk(scope, root, limit, std::nullopt);
    walk.run();
    return walk.take_result();
}

bool exact_walk_reaches(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit,
                        std::uint32_t target) {
    return ExactWalk(scope, root, limit, target).run();
}

}  // namespace Quillfer
