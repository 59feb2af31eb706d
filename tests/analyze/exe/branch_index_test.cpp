// The branch index: which words each kind of window reads (its edges, its grid, the text's edges, an
// unreadable word) and the bounds of its two questions.
#include "analyze/exe/branch_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "analyze/exe/ps1_exe_parser.h"
#include "discovery_helpers.h"

namespace {

using namespace discovery_test;
using Quillfer::BranchEdge;
using Quillfer::BranchIndex;
using Quillfer::BranchWindow;
using Quillfer::UnreadableWord;
using Quillfer::WordGrid;

constexpr std::uint32_t kT0 = 8, kT1 = 9;

// Ten words at kBase: a conditional branch, a jump, a call, a never-taken branch, a branch back to the
// start and a second branch to the first one's target, each with its delay slot.
Quillfer::PS1Executable sample() {
    return make_exe({branch(4, kT0, kT1, kBase, kBase + 16), kNop, j_type(2, kBase + 4), kNop,
                     j_type(3, kBase + 0x100), kNop, branch(5, kT0, kT0, kBase + 24, kBase),
                     branch(4, 0, 0, kBase + 28, kBase), branch(4, kT0, kT1, kBase + 32, kBase + 16), kNop});
}

std::vector<BranchEdge> all_edges(const BranchIndex& index) {
    const auto edges = index.into(0, 0xFFFFFFFF);
    return {edges.begin(), edges.end()};
}

TEST(BranchIndex, WindowsReadTheirWordsOnly) {
    const Quillfer::PS1Executable exe = sample();
    const BranchEdge b0{kBase + 16, kBase}, j{kBase + 4, kBase + 8}, jal{kBase + 0x100, kBase + 16},
        back{kBase, kBase + 28}, b8{kBase + 16, kBase + 32};
    constexpr auto kSkip = UnreadableWord::kSkip;
    constexpr auto kEmpties = UnreadableWord::kEmptiesIndex;
    struct Case {
        const char* name;
        BranchWindow window;
        bool complete;
        std::vector<BranchEdge> edges;
    };
    const std::vector<BranchEdge> all = {back, j, b0, b8, jal};
    const Case cases[] = {
        {"whole text", BranchWindow::whole_text(exe), true, all},
        {"end is exclusive", {kBase, kBase + 28, WordGrid::kFromStart, kSkip}, true, {j, b0, jal}},
        {"from the middle", {kBase + 4, kBase + 40, WordGrid::kFromStart, kSkip}, true, {back, j, b8, jal}},
        {"aligned grid rounds the start up",
         {kBase + 1, kBase + 40, WordGrid::kAligned, kSkip},
         true,
         {back, j, b8, jal}},
        {"below the text, on the start's grid",
         {kBase - 64, kBase + 40, WordGrid::kFromStart, kSkip},
         true,
         all},
        {"whole address space", {0, std::uint64_t{1} << 32, WordGrid::kFromStart, kSkip}, true, all},
        {"skipped word past the text", {kBase, kBase + 44, WordGrid::kFromStart, kSkip}, true, all},
        {"unreadable word below the text",
         {kBase - 4, kBase + 40, WordGrid::kFromStart, kEmpties},
         false,
         {}},
        {"unreadable word past the text", {kBase, kBase + 44, WordGrid::kFromStart, kEmpties}, false, {}},
        {"all readable", {kBase, kBase + 40, WordGrid::kFromStart, kEmpties}, true, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BranchIndex index(exe, c.window);
        EXPECT_EQ(index.complete(), c.complete);
        EXPECT_EQ(all_edges(index), c.edges);
    }
    // Off the aligned grid every word read straddles two: none of them is one of the aligned sources.
    for (const BranchEdge& e :
         all_edges(BranchIndex(exe, {kBase - 62, kBase + 40, WordGrid::kFromStart, kSkip})))
        EXPECT_EQ(e.source % 4, 2u);
}

TEST(BranchIndex, QuestionBounds) {
    const Quillfer::PS1Executable exe = sample();
    const BranchIndex index(exe, BranchWindow::whole_text(exe));
    struct Case {
        const char* name;
        std::uint32_t after, up_to, from;
        std::uint64_t to;
        bool any;
        std::size_t into;  // edges into (after, up_to] from any word
    };
    constexpr std::uint64_t kTop = std::uint64_t{1} << 32;
    const Case cases[] = {
        {"after is exclusive", kBase + 4, kBase + 15, 0, kTop, false, 0},
        {"up_to is inclusive", kBase + 4, kBase + 16, 0, kTop, true, 2},
        {"from is inclusive", kBase + 4, kBase + 16, kBase, kBase + 4, true, 2},
        {"to is exclusive", kBase, kBase + 0x100, kBase + 12, kBase + 16, false, 4},
        {"a later source of the same target", kBase + 4, kBase + 16, kBase + 4, kTop, true, 2},
        {"a target with sources only outside", kBase - 4, kBase, 0, kBase + 28, false, 1},
        {"nothing past the last target", kBase + 0x100, 0xFFFFFFFF, 0, kTop, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.any_into(c.after, c.up_to, c.from, c.to), c.any);
        EXPECT_EQ(index.into(c.after, c.up_to).size(), c.into);
    }
}

}  // namespace
