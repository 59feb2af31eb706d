// The exact per-root walk. Everything it knows about a word comes from the exact control-flow
// primitives and the bounded jump-table resolver; a callee is never walked, only offered as a call target.
#include "analyze/exe/exact_walk.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>

#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/function_analysis.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/jump_table.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

// One walk. Besides running to the end it can run only until an address is visited, and a walk stopped
// that way may go on under a higher limit when what it did so far would not change under it.
class ExactWalk {
public:
    // record_calls false: only the visited addresses matter, calls are not offered.
    ExactWalk(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit, bool record_calls)
        : scope_(scope),
          exe_(scope.exe),
          root_(root),
          code_end_(image_end(scope.exe)),
          region_(exact_region_of(scope.ranges, root)),
          record_calls_(record_calls) {
        // Every in-bounds address lies in [lo_, hi_), so one bit per word of it replaces a tree.
        lo_ = std::max(root, exe_.header.t_addr);
        if (!scope.ranges.empty() && region_ >= 0) {
            lo_ = std::max(lo_, scope.ranges[region_].first);
            region_end_ = scope.ranges[region_].second;
        }
        base_ = lo_ & ~3u;
        set_limit(limit);
        queue_.push_back(root_);
    }

    void run() {
        while (head_ < queue_.size()) step(queue_[head_++]);
    }

    // Walks on until target is visited (true) or the work list is empty (false).
    bool run_until(std::uint32_t target) {
        if (in_window(target) && target % 4 == 0 && seen(target)) return true;
        stop_at_ = target;
        stopped_ = false;
        while (head_ < queue_.size() && !stopped_) step(queue_[head_++]);
        return stopped_;
    }

    // Raises the limit when the walk so far is exactly what a fresh walk under the new limit does first.
    // That holds when it resolved no jump table over its window, each constant it proved still holds
    // with the added words in the window, and every address it dropped for lying past the old limit
    // would still wait, unexamined, in a fresh walk's work list: such addresses then take their places
    // in the work list, and dropped delay-slot marks are made.
    bool extend_limit(std::uint32_t limit) {
        if (window_dependent_ || limit < limit_) return false;
        const std::uint32_t old_limit = limit_;
        set_limit(limit);
        if (!still_holds(old_limit)) {
            set_limit(old_limit);
            return false;
        }

        std::vector<std::uint32_t> marks;
        marks.swap(dropped_marks_);
        for (std::uint32_t x : marks) mark(x);

        std::vector<Dropped> dropped;
        dropped.swap(dropped_);
        std::vector<std::uint32_t> tail(queue_.begin() + static_cast<std::ptrdiff_t>(head_), queue_.end());
        queue_.resize(head_);
        std::size_t next = 0;
        // those behind the head are still past the limit (checked above) and keep their places
        for (; next < dropped.size() && dropped[next].position < head_; ++next)
            dropped_.push_back(dropped[next]);
        for (std::size_t i = 0; i <= tail.size(); ++i) {
            for (; next < dropped.size() && dropped[next].position == head_ + i; ++next) {
                queue(dropped[next].address);
            }
            if (i < tail.size()) queue_.push_back(tail[i]);
        }
        return true;
    }

    std::uint32_t root() const { return root_; }

    ExactWalkResult take_result() {
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            for (std::uint64_t bits = seen_[i]; bits != 0; bits &= bits - 1) {
                const auto bit = static_cast<std::uint32_t>(std::countr_zero(bits));
                result_.visited.push_back(base_ + 4 * (static_cast<std::uint32_t>(i) * 64 + bit));
            }
        }
        std::vector<ExactCall>& calls = result_.calls;
        std::sort(calls.begin(), calls.end());
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        return std::move(result_);
    }

private:
    // A work-list entry dropped for lying past the limit, and the index it would have had.
    struct Dropped {
        std::size_t position;
        std::uint32_t address;
    };
    // A constant proved for a jr/jalr: it fails once a word of the window branches into (lui, site].
    // A jr's constant that lay outside the window was offered as a call; inside it would be walked.
    struct Proof {
        std::uint32_t lui;
        std::uint32_t site;
        std::optional<std::uint32_t> offered_jump;
    };

    // Under the raised limit (already set): nothing the walk did up to now would go otherwise.
    bool still_holds(std::uint32_t old_limit) const {
        for (const Dropped& d : dropped_) {
            if (d.position < head_ && in_bounds(d.address)) return false;
        }
        for (const Proof& p : proofs_) {
            if (scope_.branches.any_into(p.lui, p.site, old_limit, limit_)) return false;
            if (p.offered_jump && *p.offered_jump % 4 == 0 && in_bounds(*p.offered_jump)) return false;
        }
        return true;
    }
    // Past the limit but in code: a higher limit may bring it into bounds.
    bool beyond_limit(std::uint32_t x) const { return x >= limit_ && x < code_end_; }

    void set_limit(std::uint32_t limit) {
        limit_ = limit;
        hi_ = std::min({limit, code_end_, region_end_});
        if (hi_ > lo_) seen_.resize((std::uint64_t{hi_} - base_ + 4 * 64 - 1) / (4 * 64), 0);
    }
    bool in_window(std::uint32_t x) const { return x >= lo_ && x < hi_; }
    bool in_bounds(std::uint32_t x) const {
        if (!in_window(x)) return false;
        return scope_.ranges.empty() || (region_ >= 0 && exact_region_of(scope_.ranges, x) == region_);
    }
    bool in_code(std::uint32_t x) const { return x >= exe_.header.t_addr && x < code_end_; }

    // Only for aligned in-window addresses: bit k stands for base_ + 4k.
    bool seen(std::uint32_t x) const {
        const std::uint32_t k = (x - base_) / 4;
        return (seen_[k / 64] >> (k % 64)) & 1;
    }
    void visit(std::uint32_t x) {
        const std::uint32_t k = (x - base_) / 4;
        seen_[k / 64] |= std::uint64_t{1} << (k % 64);
        if (stop_at_ && x == *stop_at_) stopped_ = true;
    }
    // The delay slot is owned but never examined itself.
    void mark(std::uint32_t x) {
        if (x % 4 != 0) return;
        if (in_bounds(x)) {
            visit(x);
        } else if (beyond_limit(x)) {
            dropped_marks_.push_back(x);
        }
    }
    void queue(std::uint32_t x) {
        if (in_bounds(x)) {
            queue_.push_back(x);
        } else if (beyond_limit(x)) {
            dropped_.push_back({queue_.size(), x});
        }
    }
    void queue_target(std::uint32_t x) {
        if (x % 4 == 0) queue(x);
    }

    void step(std::uint32_t a) {
        if (!in_bounds(a) || a % 4 != 0 || seen(a)) return;
        const std::optional<std::uint32_t> word = exe_.read_word(a);
        if (!word) return;
        visit(a);
        Successors successors{*this};
        exact_successors(a, *word, successors);
    }

    // This walk's own rules: a jump out of the window is dropped (no call, no edge); calls are offered,
    // never walked, and so is a jalr's proven constant; a jr's constant or table is walked.
    struct Successors {
        ExactWalk& walk;
        void delay_slot(std::uint32_t x) { walk.mark(x); }
        void next(std::uint32_t x) { walk.queue(x); }
        void branch(std::uint32_t x) { walk.queue_target(x); }
        void call(std::uint32_t site, std::uint32_t target) { walk.offer(site, target, false); }
        void exit(std::uint32_t) { ++walk.result_.returns; }
        void indirect_jump(std::uint32_t site, std::uint32_t reg) { walk.follow_jump_register(site, reg); }
        void indirect_call(std::uint32_t site, std::uint32_t reg) {
            std::uint32_t value = 0;
            if (walk.prove_constant(site, reg, value)) walk.offer(site, value, true);
        }
    };

    // The constant proof over the window [root, limit): the local half first, which no limit changes.
    // A proof that fails keeps failing under higher limits, so only a proven one is kept for rechecks.
    bool prove_constant(std::uint32_t a, std::uint32_t reg, std::uint32_t& value) {
        const std::optional<ExactLocalConstant> c = exact_local_constant(exe_, root_, a, reg);
        if (!c || scope_.branches.any_into(c->lui, a, root_, limit_)) return false;
        proofs_.push_back({c->lui, a, std::nullopt});
        value = c->value;
        return true;
    }

    void follow_jump_register(std::uint32_t a, std::uint32_t reg) {
        std::uint32_t value = 0;
        if (prove_constant(a, reg, value)) {
            if (in_code(value) && value % 4 == 0 && in_bounds(value)) {
                result_.indirect_targets.insert(value);
                queue_.push_back(value);
            } else {
                proofs_.back().offered_jump = value;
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
        window_dependent_ = true;
        ExactJumpTable table;
        if (!jump_tables_) jump_tables_.emplace(exe_, root_, limit_);
        if (!jump_tables_->resolve(a, reg, table, code_lo, code_hi) || table.entries.empty()) {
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
        if (!record_calls_ || !in_code(target) || target % 4 != 0) return;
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
        result_.calls.push_back({target, site, via_register});
    }

    const ExactWalkScope& scope_;
    const PS1Executable& exe_;
    std::uint32_t root_;
    std::uint32_t limit_ = 0;
    std::uint32_t code_end_;
    int region_;
    bool record_calls_;
    std::uint32_t region_end_ = 0xFFFFFFFFu;
    std::optional<std::uint32_t> stop_at_;
    std::uint32_t lo_ = 0;
    std::uint32_t base_ = 0;  // lo_ rounded down to a word
    std::uint32_t hi_ = 0;
    std::vector<std::uint64_t> seen_;
    std::vector<std::uint32_t> queue_;
    std::size_t head_ = 0;
    std::vector<Proof> proofs_;
    std::optional<JumpTableResolver> jump_tables_;  // the window's jump tables, one branch index for all
    bool stopped_ = false;
    std::vector<Dropped> dropped_;
    std::vector<std::uint32_t> dropped_marks_;
    bool window_dependent_ = false;
    ExactWalkResult result_;
};

bool ExactWalkResult::visits(std::uint32_t address) const {
    return std::binary_search(visited.begin(), visited.end(), address);
}

int exact_region_of(const ExactRanges& ranges, std::uint32_t x) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first <= x && x < ranges[i].second) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::uint32_t> distinct_targets(const std::vector<ExactCall>& calls) {
    std::vector<std::uint32_t> targets;
    for (const ExactCall& call : calls) {
        if (targets.empty() || targets.back() != call.target) targets.push_back(call.target);
    }
    return targets;
}

ExactWalkResult exact_walk(const ExactWalkScope& scope, std::uint32_t root, std::uint32_t limit) {
    ExactWalk walk(scope, root, limit, true);
    walk.run();
    return walk.take_result();
}

ExactReachTest::ExactReachTest(const ExactWalkScope& scope) : scope_(scope) {}

ExactReachTest::~ExactReachTest() = default;

bool ExactReachTest::reaches(std::uint32_t root, std::uint32_t limit, std::uint32_t target) {
    if (!walk_ || walk_->root() != root || !walk_->extend_limit(limit)) {
        walk_ = std::make_unique<ExactWalk>(scope_, root, limit, false);
    }
    return walk_->run_until(target);
}

}  // namespace Quillfer
