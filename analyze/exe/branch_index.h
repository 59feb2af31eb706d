// The static branch and jump targets of a stretch of the text, each with the word that holds it, sorted
// so that "does anything branch into this stretch?" is a few binary searches. The constant proofs, the
// exact walk and the jump-table resolver all ask that question; they differ only in which words they
// index and in what a word that cannot be read means, which BranchWindow states.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

namespace Quillfer {

struct PS1Executable;

// Where the indexed words lie: from the window's start, or on the multiples of 4 inside it.
enum class WordGrid { kFromStart, kAligned };
// What a word of the window that cannot be read does: nothing, or empty the whole index.
enum class UnreadableWord { kSkip, kEmptiesIndex };

struct BranchWindow {
    std::uint64_t start = 0;  // [start, end); words outside the text cannot be read
    std::uint64_t end = 0;
    WordGrid grid = WordGrid::kFromStart;
    UnreadableWord unreadable = UnreadableWord::kSkip;

    // Every word of the loaded text, on the multiples of 4, skipping none that can be read.
    static BranchWindow whole_text(const PS1Executable& exe);
};

struct BranchEdge {
    std::uint32_t target = 0;
    std::uint32_t source = 0;  // the branch or jump word
    auto operator<=>(const BranchEdge&) const = default;
};

class BranchIndex {
public:
    BranchIndex(const PS1Executable& exe, const BranchWindow& window);

    // False only when a word could not be read under UnreadableWord::kEmptiesIndex; the index is then
    // empty.
    bool complete() const { return complete_; }

    // The edges whose target t lies in after < t <= up_to, by (target, source).
    std::span<const BranchEdge> into(std::uint32_t after, std::uint32_t up_to) const;

    // Some word in [from, to) transfers to a target t with after < t <= up_to.
    bool any_into(std::uint32_t after, std::uint32_t up_to, std::uint32_t from = 0,
                  std::uint64_t to = std::uint64_t{1} << 32) const;

private:
    std::vector<BranchEdge> edges_;  // ascending
    bool complete_ = true;
};

}  // namespace Quillfer
