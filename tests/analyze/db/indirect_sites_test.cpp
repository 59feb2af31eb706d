// Indirect sites on hand-assembled images: which words are sites, BIOS dispatch, jump tables through
// the pass and through recover_jump_table alone, calls through constant pointers, the context of an
// unresolved site, and the backward searches (a long constant chain included).
#include "analyze/db/indirect_sites.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analyze/exe/mips_decoder.h"
#include "tests/analyze/db/pass_runner.h"

namespace Quillfer::Analysis {
namespace {

using namespace pass_runner;

// F1's site is its own first word, so nothing in that function precedes it and the context holds
// just two lines. F2's site lies 25 words in, which leaves room for the full window of 16 words
// before it. Together they show the window both cut at the function start and at full length.
TEST(IndirectSites, WhichWordsAreSitesAndTheirContext) {
    std::vector<std::uint32_t> words = {jalr(ra, ra), kNop, kJrRa, kNop};  // F1: a jalr in its first word
    const std::uint32_t f2 = at_word(4);
    for (int i = 0; i < 25; ++i) words.push_back(kNop);
    words.insert(words.end(), {jr(t0), kNop, kJrRa, kNop});  // the jr lies 100 bytes into F2
    Build b(words, {function(kBase, at_word(4)), function(f2, at_word(33))});

    ASSERT_EQ(b.db.indirect_sites.size(), 2u);  // jr $ra is never a site
    const IndirectSite& first = b.site(kBase);
    EXPECT_EQ(first.kind, "jalr");
    // Register 31 rules out a jr only. A jalr that jumps through $ra is still a site, and reg
    // records that register.
    EXPECT_EQ(first.reg, 31);
    EXPECT_EQ(first.classification, "unresolved");
    EXPECT_EQ(first.context,
              (std::vector<std::string>{"80010000  03E0F809  jalr    $ra, $ra", "80010004  00000000  nop"}));

    // The 25 nops put the jr at word 29, and 25 * 4 = 100 bytes. The window then starts at pc - 64
    // = f2 + 36, still inside F2, so the function start does not shorten it.
    const std::uint32_t pc = f2 + 100;
    const IndirectSite& second = b.site(pc);
    EXPECT_EQ(second.kind, "jr");
    EXPECT_EQ(second.reg, t0);
    EXPECT_EQ(second.func, f2);
    ASSERT_EQ(second.context.size(), 18u);  // 16 words before, the site and its delay slot
    EXPECT_EQ(second.context.front().substr(0, 8), fmt::format("{:08X}", pc - 64));
    EXPECT_EQ(second.context.back().substr(0, 8), fmt::format("{:08X}", pc + 4));
    EXPECT_TRUE(second.targets.empty());
    // The function counts its own sites, while the database total on the next line also includes
    // the one in F1.
    EXPECT_EQ(b.at(f2).unresolved_indirect, 1u);
    EXPECT_EQ(b.db.indirect_unresolved, 2u);
}

// The call number is loaded into $t1 in the delay slot, after the jr in program order, so
// recognising the thunk means looking past the jump. Here $t2 = 0xA0 and $t1 = 0x3F give "A0:3F".
TEST(IndirectSites, BiosDispatchThunk) {
    Build b({addiu(t2, zero, 0xA0), jr(t2), addiu(t1, zero, 0x3F), kNop}, {function(kBase, at_word(3))});
    const IndirectSite& site = b.site(at_word(1));
    // Checks the leading five characters alone, since more text may follow the number. The next
    // check then requires the site to carry the function's whole bios_call string, whatever that
    // text is.
    ASSERT_EQ(b.at(kBase).bios_call.view().substr(0, 5), "A0:3F");
    EXPECT_EQ(site.classification, "bios_dispatch:" + std::string(b.at(kBase).bios_call));
    EXPECT_TRUE(site.targets.empty());
    // Context lines are kept for unresolved sites; a BIOS dispatch counts as resolved even though
    // it has no target in the image.
    EXPECT_TRUE(site.context.empty());
    EXPECT_EQ(b.db.indirect_unresolved, 0u);
    EXPECT_EQ(b.db.jump_tables_resolved, 0u);
}

// Runs one call site per case against the same target and checks that classification, targets,
// context, call edge and counters agree: a resolved site has one target, an edge and no context,
// an unresolved one the reverse.
TEST(IndirectSites, CallsThroughConstantPointers) {
    const std::uint32_t target = at_word(8);  // a two-word function after the caller
    // the target function, then word 10 (0x28) holding its address for the static-slot loads
    const std::vector<std::uint32_t> tail = {kJrRa, kNop, target, kNop};
    struct Case {
        const char* name;
        std::vector<std::uint32_t> caller;  // six words
        bool resolve_jump_tables;
        const char* classification;
    };
    // lui 0x8001 gives 0x80010000, so adding 0x20 reaches word 8, the target's start; 0x24 reaches
    // word 9, its second word, and is refused because only a function start counts. Offset 0x28 is
    // word 10, whose content is the target's address. The ori case computes the same 0x80010020
    // but stays unresolved, because the constant search follows lui and addiu and not ori. The jr
    // case runs with table recovery off, so constant pointers do not depend on that option.
    const Case cases[] = {
        {"immediate",
         {lui(t9, 0x8001), addiu(t9, t9, 0x20), jalr(ra, t9), kNop, kJrRa, kNop},
         true,
         "call_ptr:immediate"},
        {"jr through an immediate",
         {lui(t9, 0x8001), addiu(t9, t9, 0x20), jr(t9), kNop, kJrRa, kNop},
         false,
         "call_ptr:immediate"},
        {"inside a function, not its start",
         {lui(t9, 0x8001), addiu(t9, t9, 0x24), jalr(ra, t9), kNop, kJrRa, kNop},
         true,
         "unresolved"},
        {"static slot",
         {lui(v0, 0x8001), lw(v0, 0x28, v0), kNop, jalr(ra, v0), kNop, kJrRa},
         true,
         "call_ptr:static_slot"},
        {"built with ori",
         {lui(t9, 0x8001), ori(t9, t9, 0x20), jalr(ra, t9), kNop, kJrRa, kNop},
         true,
         "unresolved"},
        {"loaded through an unknown base",
         {kNop, lw(v0, 0x28, a0), kNop, jalr(ra, v0), kNop, kJrRa},
         true,
         "unresolved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> words = c.caller;
        // Two filler words take up words 6 and 7, so the tail begins at word 8, where target
        // points. They belong to neither function; changing the length of a caller would break the
        // 0x20, 0x24 and 0x28 offsets in the cases.
        words.insert(words.end(), {kNop, kNop});
        words.insert(words.end(), tail.begin(), tail.end());
        Options options;
        options.resolve_jump_tables = c.resolve_jump_tables;
        Build b(words, {function(kBase, at_word(6)), function(target, target + 8)}, options);
        ASSERT_EQ(b.db.indirect_sites.size(), 1u);
        const IndirectSite& site = b.db.indirect_sites.front();
        EXPECT_EQ(site.classification, c.classification);
        // A constant pointer is not a table, so the base stays zero even when the site is
        // resolved.
        EXPECT_EQ(site.table_base, 0u);
        const bool resolved = std::string_view(c.classification) != "unresolved";
        EXPECT_EQ(site.targets, resolved ? std::vector<std::uint32_t>{target} : std::vector<std::uint32_t>{});
        EXPECT_EQ(site.context.empty(), resolved);
        const bool edge = std::any_of(b.db.edges.begin(), b.db.edges.end(), [&](const CallEdge& e) {
            return e.kind == CallEdge::Kind::indirect && e.from == kBase && e.pc == site.pc && e.to == target;
        });
        EXPECT_EQ(edge, resolved);
        // No other instruction in the image calls the target, so its in-degree of 1 can only come
        // from the indirect edge.
        if (resolved) {
            EXPECT_EQ(b.at(target).in_degree, 1u);
        }
        EXPECT_EQ(b.db.indirect_unresolved, resolved ? 0u : 1u);
        EXPECT_EQ(b.db.jump_tables_resolved, 0u);
    }
}

// A switch over $a0 with three cases, its table right after the code:
//   sltiu $at, $a0, 3 / sll $v0, $a0, 2 / lui $t0 / addiu $t0 / addu $t0, $t0, $v0 / lw $t1, 0($t0) / nop /
//   jr $t1 / nop, then the cases (jr $ra; nop each) from word 9, a spare word, the table from word 16.
std::vector<std::uint32_t> switch_image(std::uint32_t guard, const std::vector<std::uint32_t>& entries,
                                        std::int32_t table_offset = 0) {
    // A guard of 0 puts a nop in word 0, which leaves the table without a known bound. The code
    // computes the base as 0x80010000 + 0x40 = 0x80010040, word 16, so $a0 = 2 loads word 18, the
    // third entry. table_offset changes only the computed base and never moves the entries: an
    // offset of 2 gives 0x80010042.
    std::vector<std::uint32_t> words = {
        guard != 0 ? sltiu(at, a0, static_cast<std::int32_t>(guard)) : kNop,
        sll(v0, a0, 2),
        lui(t0, 0x8001),
        addiu(t0, t0, static_cast<std::int32_t>(at_word(16) - kBase) + table_offset),
        addu(t0, t0, v0),
        lw(t1, 0, t0),
        kNop,
        jr(t1),
        kNop,
        kJrRa,
        kNop,
        kJrRa,
        kNop,
        kJrRa,
        kNop,
        kUndefined,  // word 15: no code
    };
    words.insert(words.end(), entries.begin(), entries.end());
    // Read as one more entry, this zero word would be address 0, which is outside an image loaded
    // at 0x80010000.
    words.push_back(kNop);
    return words;
}

// The function runs up to word 15, so all three cases lie within it, while the table itself starts
// just after its end.
TEST(IndirectSites, JumpTableInsideItsFunction) {
    const std::vector<std::uint32_t> cases = {at_word(9), at_word(11), at_word(13)};
    Build b(switch_image(3, cases), {function(kBase, at_word(15))});
    const IndirectSite& site = b.site(at_word(7));
    // rfind with position 0 is a prefix test; the text after the colon is left open and is printed
    // if the check fails.
    EXPECT_EQ(site.classification.rfind("jump_table:", 0), 0u) << site.classification;
    EXPECT_EQ(site.table_base, at_word(16));
    EXPECT_EQ(site.table_count, 3u);
    EXPECT_EQ(site.targets, cases);
    EXPECT_TRUE(site.context.empty());
    // targets inside the function are blocks, not edges
    EXPECT_TRUE(std::none_of(b.db.edges.begin(), b.db.edges.end(),
                             [](const CallEdge& e) { return e.kind == CallEdge::Kind::jump_table; }));
    // binary_search relies on blocks being sorted, which the check after this loop confirms.
    // Together with the adjacent_find check it shows that adding the targets leaves the block list
    // ordered and free of duplicates.
    for (std::uint32_t target : cases) {
        EXPECT_TRUE(std::binary_search(b.at(kBase).blocks.begin(), b.at(kBase).blocks.end(), target));
    }
    EXPECT_TRUE(std::is_sorted(b.at(kBase).blocks.begin(), b.at(kBase).blocks.end()));
    EXPECT_EQ(std::adjacent_find(b.at(kBase).blocks.begin(), b.at(kBase).blocks.end()),
              b.at(kBase).blocks.end());
    EXPECT_EQ(b.db.jump_tables_resolved, 1u);
    EXPECT_EQ(b.db.jump_table_targets, 3u);
    EXPECT_EQ(b.db.indirect_unresolved, 0u);

    // The same image with recovery turned off: $t1 is loaded through an address that depends on
    // $a0, so the constant pointer search cannot settle the site either and it stays unresolved.
    Options off;
    off.resolve_jump_tables = false;
    Build plain(switch_image(3, cases), {function(kBase, at_word(15))}, off);
    EXPECT_EQ(plain.site(at_word(7)).classification, "unresolved");
    EXPECT_EQ(plain.db.jump_tables_resolved, 0u);
}

TEST(IndirectSites, JumpTableTargetsInOtherFunctionsAreEdges) {
    const std::vector<std::uint32_t> cases = {at_word(9), at_word(11), at_word(13)};
    // The same code cut into four functions: the switch ends at word 9 and each case is a function
    // of two words, so every target now leaves the function that holds the site.
    Build b(switch_image(3, cases), {function(kBase, at_word(9)), function(at_word(9), at_word(11)),
                                     function(at_word(11), at_word(13)), function(at_word(13), at_word(15))});
    const IndirectSite& site = b.site(at_word(7));
    EXPECT_EQ(site.targets, cases);
    for (std::uint32_t target : cases) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(std::any_of(b.db.edges.begin(), b.db.edges.end(), [&](const CallEdge& e) {
            return e.kind == CallEdge::Kind::jump_table && e.from == kBase && e.pc == at_word(7) &&
                   e.to == target;
        }));
        // The cases have no other caller in the image, so the in-degree of 1 comes from the table
        // edge alone.
        EXPECT_EQ(b.at(target).in_degree, 1u);
        EXPECT_TRUE(b.at(target).reachable);
    }
    EXPECT_EQ(b.at(kBase).out_degree, 3u);
}

TEST(RecoverJumpTable, Table) {
    const std::uint32_t bad = at_word(15);  // holds no valid instruction
    // Word 20 lies past the function's end at word 15, so it is acceptable as a target only if it
    // is a known function start.
    const std::uint32_t outside = at_word(20);
    struct Case {
        const char* name;
        std::uint32_t guard;
        std::vector<std::uint32_t> entries;
        bool outside_is_start;
        std::int32_t table_offset;
        bool found;
        const char* method;
        std::size_t count;
    };
    // 300 good entries exceed the limit of 256. All hold the same address, and the expected count
    // of 256 shows that repeated targets are counted one by one, not merged.
    const std::vector<std::uint32_t> many(300, at_word(9));
    // A guard is binding: with guard 3 and a bad third entry nothing is recovered, although a scan
    // of the same entries accepts the first two. Fewer than two entries make no table, whether the
    // guard says 1 or the scan stops after one. In the last case the first entry is 0x80010026,
    // not a multiple of four, so the run ends before it begins.
    const Case cases[] = {
        {"guarded", 3, {at_word(9), at_word(11), at_word(13)}, false, 0, true, "guarded", 3},
        {"guard larger than the good run", 3, {at_word(9), at_word(11), bad}, false, 0, false, "", 0},
        {"scanned up to the bad entry", 0, {at_word(9), at_word(11), bad}, false, 0, true, "scanned", 2},
        {"guard of one", 1, {at_word(9), at_word(11), at_word(13)}, false, 0, false, "", 0},
        {"a single good entry", 0, {at_word(9), bad}, false, 0, false, "", 0},
        {"scan stops at 256", 0, many, false, 0, true, "scanned", 256},
        {"entry at a function start elsewhere", 2, {at_word(9), outside}, true, 0, true, "guarded", 2},
        {"entry elsewhere that is no start", 2, {at_word(9), outside}, false, 0, false, "", 0},
        {"misaligned base", 3, {at_word(9), at_word(11), at_word(13)}, false, 2, false, "", 0},
        {"odd entry", 0, {at_word(9) + 2, at_word(11)}, false, 0, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With two entries the image has 16 + 2 + 1 = 19 words, and the padding below fills words
        // 19 to 21 with jr $ra. Word 20 then holds a valid instruction, so the two "elsewhere"
        // cases differ only in the starts map.
        std::vector<std::uint32_t> words = switch_image(c.guard, c.entries, c.table_offset);
        while (words.size() < 22) words.push_back(kJrRa);
        const std::optional<PS1Executable> exe = exe_builder::make_exe(words);
        ASSERT_TRUE(exe);
        std::unordered_map<std::uint32_t, std::size_t> starts{{kBase, 0}};
        if (c.outside_is_start) starts.emplace(outside, 1);
        RecoveredTable table;
        ASSERT_EQ(recover_jump_table(*exe, kBase, at_word(15), at_word(7), t1, starts, table), c.found);
        // The table's fields are checked only after a success; nothing is expected of them
        // otherwise.
        if (!c.found) continue;
        EXPECT_EQ(table.base, at_word(16));
        EXPECT_STREQ(table.method, c.method);
        EXPECT_EQ(table.count, c.count);
        // Stops the test on a wrong size, because the comparison below walks c.entries for as many
        // elements as table.targets has.
        ASSERT_EQ(table.targets.size(), c.count);
        EXPECT_TRUE(std::equal(table.targets.begin(), table.targets.end(), c.entries.begin()));
    }
}

TEST(ConstValue, ChainsAndWhatBreaksThem) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;  // the value is asked for in t0 after the last word
        bool found;
        std::uint32_t value;
    };
    // far is the lui plus 49 nops, so its last word is 49 words after the lui; near drops one nop
    // and sits at 48. The pair pins the search window to the word.
    std::vector<std::uint32_t> far = {lui(t0, 0x8001)};
    for (int i = 0; i < 49; ++i) far.push_back(kNop);
    std::vector<std::uint32_t> near(far.begin(), far.end() - 1);
    // Sums wrap at 32 bits: 0xFFFF0000 + 3 * 0x7FFF = 0x100007FFD, which leaves 0x00007FFD. Each
    // chain must end in a lui, so addiu on $zero gives no value although its result is plainly 5,
    // and an addiu in the first word has no earlier definition of its source to follow.
    const Case cases[] = {
        {"lui", {lui(t0, 0x8001)}, true, 0x80010000},
        {"lui and addiu", {lui(t0, 0x8001), kNop, addiu(t0, t0, -4)}, true, 0x8000FFFC},
        {"through another register", {lui(t1, 0x1234), addiu(t0, t1, 0x10)}, true, 0x12340010},
        {"wraps around",
         {lui(t0, 0xFFFF), addiu(t0, t0, 0x7FFF), addiu(t0, t0, 0x7FFF), addiu(t0, t0, 0x7FFF)},
         true,
         0x00007FFD},
        {"ori breaks the chain", {lui(t0, 0x8001), ori(t0, t0, 4)}, false, 0},
        {"addiu on $zero", {addiu(t0, zero, 5)}, false, 0},
        {"addiu in the first word", {addiu(t0, t0, 5)}, false, 0},
        {"a load", {lw(t0, 0, sp)}, false, 0},
        {"lui 48 words back", near, true, 0x80010000},
        {"lui 49 words back", far, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PS1Executable> exe = exe_builder::make_exe(c.words);
        ASSERT_TRUE(exe);
        // A filler value that no case expects, so a search that reports success without writing
        // its result fails the check.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(
            const_value(*exe, kBase, at_word(static_cast<std::uint32_t>(c.words.size()) - 1), t0, value),
            c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ConstValue, LongChainNeedsNoDeepStack) {
    // One link per word: followed by recursion this would need a stack frame per link.
    constexpr std::uint32_t kLinks = 200000;
    // The lui ends up 200000 words before the query, far beyond the 48-word window, so that window
    // must apply to each link anew and not to the whole chain. The result is 0x80010000 + 200000 =
    // 0x80040D40.
    std::vector<std::uint32_t> words = {lui(t0, 0x8001)};
    words.resize(kLinks + 1, addiu(t0, t0, 1));
    const std::optional<PS1Executable> exe = exe_builder::make_exe(words);
    ASSERT_TRUE(exe);
    std::uint32_t value = 0;
    ASSERT_TRUE(const_value(*exe, kBase, at_word(kLinks), t0, value));
    EXPECT_EQ(value, 0x80010000u + kLinks);
}

TEST(FindDef, WindowAndLowerBound) {
    std::vector<std::uint32_t> words = {lui(t0, 1), jal(kBase), kNop, kNop, kNop};
    const std::optional<PS1Executable> exe = exe_builder::make_exe(words);
    ASSERT_TRUE(exe);
    DecodedInstruction d;
    // The lui is exactly four words before word 4, so a window of 4 just reaches it and the window
    // of 3 below does not.
    EXPECT_TRUE(find_def(*exe, kBase, at_word(4), t0, 4, d));
    EXPECT_EQ(d.address, kBase);
    EXPECT_FALSE(find_def(*exe, kBase, at_word(4), t0, 3, d));       // one word short
    EXPECT_FALSE(find_def(*exe, at_word(1), at_word(4), t0, 8, d));  // below the function start
    EXPECT_TRUE(find_def(*exe, kBase, at_word(4), ra, 8, d));        // a jal writes $ra
    EXPECT_EQ(d.address, at_word(1));
    // A nop encodes as sll with $zero as its destination, yet the nops in words 2 to 4 must not
    // count as definitions of $zero.
    EXPECT_FALSE(find_def(*exe, kBase, at_word(4), zero, 8, d));
    // The image has five words. A window of 64 would span the 40 words back to the lui, but a
    // search that starts outside the text fails at once instead of walking back into it.
    EXPECT_FALSE(find_def(*exe, kBase, at_word(40), t0, 64, d));  // starts outside the text
}

}  // namespace
}  // namespace Quillfer::Analysis
