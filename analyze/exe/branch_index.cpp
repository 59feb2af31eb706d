// The sorted branch index over one window of the text.
#include "analyze/exe/branch_index.h"

#include <algorithm>
#include <optional>

#include "analyze/exe/exact_control_flow.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer {

namespace {

constexpr std::uint32_t kLast = 0xFFFFFFFFu;

}  // namespace

BranchWindow BranchWindow::whole_text(const PS1Executable& exe) {
    const std::uint64_t t_addr = exe.header.t_addr;
    return {t_addr, t_addr + exe.header.t_size, WordGrid::kAligned, UnreadableWord::kSkip};
}

BranchIndex::BranchIndex(const PS1Executable& exe, const BranchWindow& window) {
    std::uint64_t first = window.grid == WordGrid::kAligned ? (window.start + 3) / 4 * 4 : window.start;
    // No address reaches 4 GiB; a text that would is cut there.
    std::uint64_t stop = std::min(window.end, std::uint64_t{1} << 32);
    if (window.unreadable == UnreadableWord::kSkip) {
        // Only the words of the text can be read: the words outside it are stepped over at once, on the
        // same grid.
        const std::uint64_t t_addr = exe.header.t_addr;
        if (first < t_addr) first += (t_addr - first + 3) / 4 * 4;
        stop = std::min(stop, t_addr + exe.header.t_size);
    }
    for (std::uint64_t a = first; a < stop; a += 4) {
        const auto address = static_cast<std::uint32_t>(a);
        const std::optional<std::uint32_t> w = exe.read_word(address);
        if (!w) {
            if (window.unreadable == UnreadableWord::kSkip) continue;
            edges_.clear();
            complete_ = false;
            return;
        }
        const ExactCf cf = exact_classify_cf(address, *w);
        if (has_static_target(cf.kind)) edges_.push_back({cf.target, address});
    }
    std::sort(edges_.begin(), edges_.end());
}

std::span<const BranchEdge> BranchIndex::into(std::uint32_t after, std::uint32_t up_to) const {
    const auto first = std::upper_bound(edges_.begin(), edges_.end(), BranchEdge{after, kLast});
    const auto last = std::upper_bound(first, edges_.end(), BranchEdge{up_to, kLast});
    return {first, last};
}

bool BranchIndex::any_into(std::uint32_t after, std::uint32_t up_to, std::uint32_t from,
                           std::uint64_t to) const {
    auto it = std::upper_bound(edges_.begin(), edges_.end(), BranchEdge{after, kLast});
    // One binary search per distinct target: a proof asks about at most 16 words.
    while (it != edges_.end() && it->target <= up_to) {
        const std::uint32_t target = it->target;
        const auto source = std::lower_bound(it, edges_.end(), BranchEdge{target, from});
        if (source != edges_.end() && source->target == target && source->source < to) return true;
        it = std::upper_bound(source, edges_.end(), BranchEdge{target, kLast});
    }
    return false;
}

}  // namespace Quillfer
