// The bounds walk that closes each heuristically found function: a control-flow walk from its start,
// never past the next start, that reports how far it reached and what it met.
#include <algorithm>
#include <optional>
#include <vector>

#include "analyze/exe/branch_index.h"
#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/function_analysis_internal.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/jump_table.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

namespace {

// One walk's state. Every visited address lies in [start, limit), so a flag per word of that window
// replaces an ordered set.
class BoundsWalk {
public:
    BoundsWalk(const PS1Executable& exe, std::uint32_t start, std::uint32_t limit, BoundsScratch& scratch)
        : exe_(exe),
          start_(start),
          limit_(limit),
          lo_(std::max(start, exe.header.t_addr)),
          hi_(std::min(limit, image_end(exe))),
          seen_(scratch.seen),
          queue_(scratch.queue) {
        seen_.assign(limit > start ? (std::uint64_t{limit} - start + 3) / 4 : 0, 0);
        queue_.clear();
    }

    BoundsWalkResult run() {
        queue_.push_back(start_);
        for (std::size_t head = 0; head < queue_.size(); ++head) step(queue_[head]);

        BoundsWalkResult r;
        r.saw_invalid = saw_invalid_;
        r.saw_resolved = saw_resolved_;
        r.saw_unresolved = saw_unresolved_;
        r.reach_end = count_ > 0 ? highest_ + 4 : start_;
        r.closed = count_ > 0 && exit_seen_ && !saw_invalid_ && !saw_unresolved_ &&
                   std::uint64_t{count_} * 16 >= std::uint64_t{r.reach_end} - start_;
        return r;
    }

private:
    bool in_bounds(std::uint32_t x) const { return x >= lo_ && x < hi_; }
    bool acceptable(std::uint32_t x) const { return in_bounds(x) && x % 4 == 0; }
    std::uint8_t& seen(std::uint32_t x) { return seen_[(x - start_) / 4]; }

    void visit(std::uint32_t x) {
        seen(x) = 1;
        ++count_;
        highest_ = std::max(highest_, x);
    }
    // The delay slot is counted but never walked, even when it is also a branch target.
    void mark(std::uint32_t x) {
        if (in_bounds(x) && !seen(x)) visit(x);
    }
    void queue(std::uint32_t x) {
        if (in_bounds(x)) queue_.push_back(x);
    }
    void queue_target(std::uint32_t x) {
        if (acceptable(x)) queue_.push_back(x);
    }

    void step(std::uint32_t o) {
        if (!acceptable(o) || seen(o)) return;
        const std::optional<std::uint32_t> word = exe_.read_word(o);
        if (!word) return;
        visit(o);
        if (!valid_opcode[opcode_of(*word)]) {
            saw_invalid_ = true;
            return;
        }
        Successors successors{*this};
        exact_successors(o, *word, successors);
    }

    // This walk's own rules: a jump out of the bounds leaves the function (a tail call), and so does a
    // return; calls are stepped over.
    struct Successors {
        BoundsWalk& walk;
        void delay_slot(std::uint32_t x) { walk.mark(x); }
        void next(std::uint32_t x) { walk.queue(x); }
        void branch(std::uint32_t x) { walk.queue_target(x); }
        void jump(std::uint32_t, std::uint32_t x) {
            if (walk.acceptable(x)) {
                walk.queue_target(x);
            } else {
                walk.exit_seen_ = true;
            }
        }
        void exit(std::uint32_t) { walk.exit_seen_ = true; }
        void indirect_jump(std::uint32_t site, std::uint32_t reg) { walk.follow_indirect(site, reg); }
    };

    void follow_indirect(std::uint32_t o, std::uint32_t reg) {
        std::uint32_t target = 0;
        // The window's branch targets are gathered once per walk, not once per jump.
        if (!window_targets_) {
            window_targets_.emplace(
                exe_, BranchWindow{start_, limit_, WordGrid::kFromStart, UnreadableWord::kSkip});
        }
        if (exact_resolve_constant_transfer(exe_, start_, o, reg, target, *window_targets_)) {
            saw_resolved_ = true;
            const bool inside = target >= exe_.header.t_addr && target < image_end(exe_) && target % 4 == 0 &&
                                target >= start_;
            if (inside && target < limit_) {
                queue(target);
            } else {
                exit_seen_ = true;
            }
            return;
        }
        ExactJumpTable table;
        if (!jump_tables_) jump_tables_.emplace(exe_, start_, limit_);
        if (!jump_tables_->resolve(o, reg, table, 0, 0)) {
            saw_unresolved_ = true;
            return;
        }
        saw_resolved_ = true;
        for (const auto& entry : table.entries) queue_target(entry.second);
    }

    const PS1Executable& exe_;
    std::uint32_t start_;
    std::uint32_t limit_;
    std::uint32_t lo_;  // in bounds: [lo_, hi_) = the text and [start, limit) together
    std::uint32_t hi_;
    std::vector<std::uint8_t>& seen_;
    std::vector<std::uint32_t>& queue_;
    std::optional<BranchIndex> window_targets_;
    std::optional<JumpTableResolver> jump_tables_;  // one branch index for all the walk's jump tables
    std::uint32_t count_ = 0;
    std::uint32_t highest_ = 0;
    bool exit_seen_ = false;
    bool saw_invalid_ = false;
    bool saw_resolved_ = false;
    bool saw_unresolved_ = false;
};

}  // namespace

BoundsWalkResult walk_bounds(const PS1Executable& exe, std::uint32_t start, std::uint32_t limit) {
    BoundsScratch scratch;
    return walk_bounds(exe, start, limit, scratch);
}

BoundsWalkResult walk_bounds(const PS1Executable& exe, std::uint32_t start, std::uint32_t limit,
                             BoundsScratch& scratch) {
    return BoundsWalk(exe, start, limit, scratch).run();
}

}  // namespace Quillfer
