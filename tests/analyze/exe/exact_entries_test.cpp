// Exact entry analysis and its per-root walk: the functions of a jal-only C program against the ELF's
// reachable function symbols, the jump-table fixtures' owners, the announced lines, absorption with its
// transfer record, the non-convergence fallback, and the walk's rules on small images.
#include "analyze/exe/exact_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "analyze/exe/function_analysis.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "discovery_helpers.h"

namespace {

using namespace discovery_test;
using Quillfer::ExactRanges;
using Quillfer::ExactWalkResult;
using Quillfer::ExactWalkScope;
using Quillfer::FunctionAnalysisResult;
using Quillfer::FunctionAnalyzer;
using Quillfer::PS1Executable;

constexpr std::uint32_t kT0 = 8, kT9 = 25, kSp = 29, kRa = 31;
// A plain register addition: it transfers nothing, is not zero and so cannot pass for a nop or for
// padding, and leaves $t0 and $t9 alone, which the constant cases load.
const std::uint32_t kFiller = r_type(16, 17, 16, 0, 0x21);  // addu $s0, $s0, $s1

// Captures stdout around the one analysis call so that a test can compare the announcements byte
// for byte. gtest allows a single capture at a time, so a caller must not hold one of its own. The
// default arguments stand for no regions and no targets that may be entered across regions.
FunctionAnalysisResult run_exact(const PS1Executable& exe, const std::vector<std::uint32_t>& roots,
                                 std::string* printed = nullptr, const ExactRanges& ranges = {},
                                 const std::set<std::uint32_t>& cross = {}) {
    testing::internal::CaptureStdout();
    FunctionAnalysisResult result = FunctionAnalyzer(exe).analyze_exact_entries(roots, ranges, cross);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return result;
}

// Builds the expected text from two counts. `roots` is the number of roots the analysis accepts,
// not the number a test passes in: duplicates and unusable addresses are already taken off. For
// example announced(2, 1) announces 2 explicit, 1 direct-JAL and 3 total entries. The fallback
// warning stands between the explicit and the direct-JAL line.
std::string announced(std::size_t roots, std::size_t discovered, bool fallback = false) {
    return "\n=== Exact-Entry Function Analysis ===\n\nExplicit entries: " + std::to_string(roots) + "\n" +
           (fallback
                ? "WARNING: exact-entry ownership did not converge; falling back to explicit roots only\n"
                : "") +
           "Direct-JAL entries: " + std::to_string(discovered) +
           "\nTotal exact entries: " + std::to_string(roots + discovered) + "\n\n";
}

// The function symbols reachable from _start along the jal lines of objdump's listing.
std::map<std::uint32_t, ElfSymbol> reachable_functions(const std::string& name) {
    // Ordered by start address so that `owner` can search it by range. Symbols of size zero are
    // left out, since no address could lie inside them.
    std::map<std::uint32_t, ElfSymbol> by_start;
    for (const auto& [symbol, s] : read_elf_symbols(name)) {
        if (s.is_function && s.size > 0) by_start[s.value] = s;
    }
    // Finds the function that holds an address. upper_bound gives the first start above `a`, so
    // the candidate is the entry before it; if there is none, `a` lies below all functions. The
    // end is exclusive: with a function at 0x100 of size 0x20, address 0x11C gives 0x100 and 0x120
    // gives nothing unless another function starts there.
    const auto owner = [&](std::uint32_t a) -> std::optional<std::uint32_t> {
        auto it = by_start.upper_bound(a);
        if (it == by_start.begin()) return std::nullopt;
        --it;
        return a < it->first + it->second.size ? std::optional(it->first) : std::nullopt;
    };
    std::multimap<std::uint32_t, std::uint32_t> calls;  // caller start -> callee
    for (const ObjdumpLine& line : read_objdump(name)) {
        if (line.mnemonic != "jal") continue;
        // A jal outside the sized function symbols has no caller to hang on and is left out of the
        // graph.
        if (const auto from = owner(line.address)) {
            // The operand is read as hexadecimal; std::stoul stops at the first character that is
            // no digit, so a symbol name after the address does no harm.
            calls.emplace(*from, static_cast<std::uint32_t>(std::stoul(line.operands, nullptr, 16)));
        }
    }
    std::map<std::uint32_t, ElfSymbol> reached;
    // Breadth-first search over the call graph. `at` throws if the program has no _start, which
    // fails the test instead of giving an empty truth.
    std::deque<std::uint32_t> work{read_elf_symbols(name).at("_start").value};
    while (!work.empty()) {
        const std::uint32_t f = work.front();
        work.pop_front();
        // Drops a target that starts no function symbol, and one already reached. The failed
        // emplace is what ends the search on recursion and on functions with several callers.
        if (!by_start.count(f) || !reached.emplace(f, by_start.at(f)).second) continue;
        for (auto [it, last] = calls.equal_range(f); it != last; ++it) work.push_back(it->second);
    }
    return reached;
}

TEST(ExactEntriesFixtures, JalOnlyProgramGivesTheReachableSymbolsWithTheirBounds) {
    const PS1Executable exe = load_fixture("exact_reach");
    const std::map<std::uint32_t, ElfSymbol> truth = reachable_functions("exact_reach");
    // Keeps the comparison from passing on a trivial program.
    ASSERT_GE(truth.size(), 5u);
    // A function that nobody calls must be missing from the truth; otherwise the test could not
    // tell reachable functions from all functions.
    ASSERT_FALSE(truth.count(read_elf_symbols("exact_reach").at("unused").value));

    std::string printed;
    const FunctionAnalysisResult r = run_exact(exe, {exe.header.pc0}, &printed);
    // The truth counts _start, which is the explicit root, so one less is expected as discovered
    // by calls.
    EXPECT_EQ(printed, announced(1, truth.size() - 1));
    // Must be an ASSERT: the loop below steps `expected` along with the functions and would run
    // past the end of the map if there were more functions than symbols.
    ASSERT_EQ(r.functions.size(), truth.size());
    std::uint32_t owned = 0;
    // The map is in ascending order of start, so walking both in step also checks that the
    // functions come out sorted.
    auto expected = truth.begin();
    for (const Quillfer::Function& f : r.functions) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.start, expected->first);
        EXPECT_EQ(f.end, expected->first + expected->second.size);
        EXPECT_EQ(f.size, f.end - f.start);
        EXPECT_TRUE(f.has_jr_ra || f.start == exe.header.pc0);  // _start ends in its halt loop
        owned += f.size / 4;
        ++expected;
    }
    // Straight-line compiled code: every word of every function is owned, delay slots included.
    EXPECT_EQ(r.total_instructions, owned);
    EXPECT_EQ(r.exact_owned.size(), owned);
    EXPECT_EQ(r.call_discovered, truth.size() - 1);
    // A transfer is recorded where a call lands inside code that another entry already owns. Here
    // the calls go to function starts, so there is none.
    EXPECT_TRUE(r.exact_transfers.empty());
    // The counters are unsigned, so a sum of zero means that none of the heuristic phases of the
    // other analysis added an entry.
    EXPECT_EQ(
        r.strong_prologue_entries + r.bios_thunk_entries + r.savestate_entries + r.pointer_table_entries, 0u);
}

// The proven layouts end their owner at the last case; gcc's own switch (no proven layout) stops at the
// jr, so its case bodies are not owned and its end is the last word reached otherwise (its default).
TEST(ExactEntriesFixtures, JumpTableOwners) {
    struct Case {
        const char* fixture;
        const char* function;
        bool cases_owned;
    };
    const Case kCases[] = {
        {"jt_layout_nop", "dispatch_nop", true},
        {"jt_layout_nop", "dispatch_nop_direct", true},
        {"jt_layout_lui", "dispatch_lui", true},
        {"switch", "classify", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.function);
        const PS1Executable exe = load_fixture(c.fixture);
        const ElfSymbol symbol = read_elf_symbols(c.fixture).at(c.function);
        const FunctionAnalysisResult r = run_exact(exe, {exe.header.pc0});
        // Searched by address, because the functions reached before the dispatcher differ from
        // fixture to fixture.
        const auto f = std::find_if(r.functions.begin(), r.functions.end(),
                                    [&](const Quillfer::Function& g) { return g.start == symbol.value; });
        ASSERT_NE(f, r.functions.end());
        EXPECT_EQ(f->end, symbol.value + symbol.size);

        // Looks for the dispatch jump, which is a jr through a register other than $ra. Were there
        // several in the function, the last would be kept. Zero means not found and fails the
        // ASSERT below.
        std::uint32_t jr = 0;
        for (const ObjdumpLine& line : read_objdump(c.fixture)) {
            if (line.address >= symbol.value && line.address < f->end && line.mnemonic == "jr" &&
                line.operands != "ra") {
                jr = line.address;
            }
        }
        ASSERT_NE(jr, 0u);
        std::uint32_t unowned = 0;
        // Adds one for each word between start and end that the analysis did not claim.
        for (std::uint32_t a = symbol.value; a < f->end; a += 4) unowned += r.exact_owned.count(a) == 0;
        // The delay slot runs before the jump takes effect, so it is owned even where the targets
        // of the jump are unknown.
        EXPECT_TRUE(r.exact_owned.count(jr + 4));
        if (c.cases_owned) {
            EXPECT_EQ(unowned, 0u);
        } else {
            // the word after the jr's delay slot is the first case body: unreached
            EXPECT_FALSE(r.exact_owned.count(jr + 8));
            EXPECT_GT(unowned, 0u);
        }
    }
}

// Runs from several walks arrive out of order and overlap; the owned words are their union.
TEST(ExactEntries, OwnedWordsMergeRunsIntoTheirUnion) {
    using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* what;
        Runs added;
        Runs merged;
    };
    const Case kCases[] = {
        {"none", {}, {}},
        {"unsorted, apart", {{0x120, 0x124}, {0x100, 0x100}}, {{0x100, 0x100}, {0x120, 0x124}}},
        {"touching", {{0x100, 0x104}, {0x108, 0x10C}}, {{0x100, 0x10C}}},
        {"inside another", {{0x100, 0x120}, {0x108, 0x10C}}, {{0x100, 0x120}}},
        {"overlapping, out of order",
         {{0x110, 0x130}, {0x100, 0x114}, {0x140, 0x140}},
         {{0x100, 0x130}, {0x140, 0x140}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Quillfer::OwnedWords owned;
        // A plain set filled word by word serves as the model. Overlaps vanish in it by
        // themselves, so its size is the count the merged runs must give.
        std::set<std::uint32_t> words;
        for (const auto& [first, last] : c.added) {
            owned.add_run(first, last);
            for (std::uint32_t a = first; a <= last; a += 4) words.insert(a);
        }
        // Called after the last add_run and before the queries, which are then made on sorted runs
        // without overlap.
        owned.normalise();
        EXPECT_EQ(owned.runs(), c.merged);
        EXPECT_EQ(owned.size(), words.size());
        // Probes from one word below the lowest run to one word above the highest. The step of 2
        // also asks about addresses in the middle of a word, which must count as unowned even
        // inside a run.
        for (std::uint32_t a = 0xFC; a <= 0x144; a += 2)
            EXPECT_EQ(owned.count(a), a % 4 == 0 ? words.count(a) : 0u) << a;
    }
}

// Shows how the roots are filtered before the walk. The image holds two functions of three words,
// at +0 and +12, and ends at +24, so a root at +24 is already past the code.
TEST(ExactEntries, RootsAndAnnouncements) {
    const PS1Executable exe = make_exe({kFiller, kJrRa, kNop, kFiller, kJrRa, kNop});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> roots;
        std::vector<std::uint32_t> starts;
    };
    const Case kCases[] = {
        {"no roots", {}, {}},
        {"misaligned, below and past the code", {kBase + 2, kBase - 4, kBase + 24}, {}},
        {"the same root twice", {kBase + 12, kBase + 12}, {kBase + 12}},
        {"two roots in any order", {kBase + 12, kBase}, {kBase, kBase + 12}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        const FunctionAnalysisResult r = run_exact(exe, c.roots, &printed);
        // The announced number is that of the roots kept: the same root given twice is announced
        // as one, and unusable roots are not counted.
        EXPECT_EQ(printed, announced(c.starts.size(), 0));
        std::vector<std::uint32_t> starts;
        for (const auto& f : r.functions) starts.push_back(f.start);
        EXPECT_EQ(starts, c.starts);
    }
}

// A call normally makes its target an entry. Here the first root falls through from +12 into +16,
// the target of its own jal, so +16 is already its code. The target stays inside the root and is
// kept as a transfer; the call at +28 leads to code nobody owns and does become an entry.
TEST(ExactEntries, CallIntoTheCallersOwnCodeIsAbsorbedWithItsTransfer) {
    const PS1Executable exe = make_exe({
        kFiller,                // +0  root
        j_type(3, kBase + 16),  // +4  jal +16, into the caller's own fall-through
        kNop,                   // +8
        kNop,                   // +12
        kFiller,                // +16
        kJrRa,                  // +20
        kNop,                   // +24
        j_type(3, kBase + 44),  // +28 second root calls new code
        kNop,                   // +32
        kJrRa,                  // +36
        kNop,                   // +40
        kJrRa,                  // +44
        kNop,                   // +48
    });
    std::string printed;
    const FunctionAnalysisResult r = run_exact(exe, {kBase, kBase + 28}, &printed);
    // One discovered entry, not two: the absorbed target at +16 does not count.
    EXPECT_EQ(printed, announced(2, 1));
    ASSERT_EQ(r.functions.size(), 3u);
    // The return at +20 and its delay slot at +24 close the first function, so it ends at +28,
    // where the second root begins.
    EXPECT_EQ(r.functions[0].end, kBase + 28);
    EXPECT_EQ(r.functions[2].start, kBase + 44);
    ASSERT_EQ(r.exact_transfers.size(), 1u);
    const Quillfer::ExactTransfer& t = r.exact_transfers[0];
    // The record names the address called, the bounds of the function that holds it, the address
    // of the jal itself (+4, not its return address +12), and whether the call went through a
    // register.
    EXPECT_EQ(t.target, kBase + 16);
    EXPECT_EQ(t.owner_start, kBase);
    EXPECT_EQ(t.owner_end, kBase + 28);
    EXPECT_EQ(t.site, kBase + 4);
    EXPECT_FALSE(t.via_register);
}

// The root jumps over T and calls it from behind it. With T as an entry the root's window ends at T and
// loses that call, so the passes alternate between {root} and {root, T} and fall back.
TEST(ExactEntries, AlternatingPassesFallBackToTheRoots) {
    const PS1Executable exe = make_exe({
        j_type(2, kBase + 16),  // +0  j +16
        kNop,                   // +4
        kJrRa,                  // +8  T
        kNop,                   // +12
        j_type(3, kBase + 8),   // +16 jal T
        kNop,                   // +20
        kJrRa,                  // +24
        kNop,                   // +28
    });
    std::string printed;
    const FunctionAnalysisResult r = run_exact(exe, {kBase}, &printed);
    EXPECT_EQ(printed, announced(1, 0, true));
    ASSERT_EQ(r.functions.size(), 1u);
    // The end is just past the last owned word at +28, although T at +8 and +12 lies inside these
    // bounds and is not owned. The bounds of a function alone do not tell which words belong to
    // it.
    EXPECT_EQ(r.functions[0].end, kBase + 32);
    EXPECT_EQ(r.call_discovered, 0u);
    EXPECT_TRUE(r.exact_transfers.empty());
    // kBase, kBase + 4 and kBase + 16 .. kBase + 28
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> owned{{kBase, kBase + 4},
                                                                     {kBase + 16, kBase + 28}};
    EXPECT_EQ(r.exact_owned.runs(), owned);
}

// ---- the walk on its own ----

std::vector<std::uint32_t> offsets(const std::vector<std::uint32_t>& addresses) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t a : addresses) out.push_back(a - kBase);
    return out;
}

TEST(ExactWalk, Rules) {
    // With the tail the pointer-table image is 7 + 0x44 words, or 0x12C bytes, so the three
    // pointers at +0x100, +0x104 and +0x108 all point into it.
    const std::uint32_t code = kBase + 0x100;  // a code address that a pointer table may hold
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        std::uint32_t root;
        // The first address outside the window: with a limit of 16 the word at +12 is still walked
        // and the one at +16 is not.
        std::uint32_t limit;  // offset; 0 = the image end
        // Offsets of the walked words, compared as a sequence and so listed in ascending order.
        std::vector<std::uint32_t> visited;
        std::vector<std::pair<std::uint32_t, bool>> calls;  // (target offset, via register)
        // The number of returns walked, one for each jr $ra and not one for each walk.
        std::uint32_t returns;
    };
    const std::vector<std::uint32_t> tail(0x44, kNop);
    auto with_tail = [&](std::vector<std::uint32_t> w) {
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    };
    // A never-taken bne still runs its delay slot, while a likely branch that is not taken annuls
    // it, hence +4 is missing for bnel. A jal is followed by its return path and noted as a call,
    // unless the target holds data. For the register cases 0x8001 << 16 plus 0x20 is kBase + 0x20.
    // A jr to a constant inside the window continues the walk; one outside is a call through a
    // register and counts no return.
    const Case kCases[] = {
        {"misaligned root", {kFiller, kJrRa, kNop}, 2, 0, {}, {}, 0},
        {"bne self is never taken and owns its slot",
         {branch(5, kT0, kT0, kBase, kBase + 12), kFiller, kJrRa, kNop},
         0,
         0,
         {0, 4, 8, 12},
         {},
         1},
        {"bnel self annuls its slot",
         {branch(21, kT0, kT0, kBase, kBase + 12), kFiller, kJrRa, kNop},
         0,
         0,
         {0, 8, 12},
         {},
         1},
        {"branch past the limit continues on its fall-through",
         {branch(4, kT0, 0, kBase, kBase + 16), kNop, kJrRa, kNop, kFiller},
         0,
         16,
         {0, 4, 8, 12},
         {},
         1},
        {"jump out of the window ends the path",
         {j_type(2, kBase + 16), kNop, kJrRa, kNop, kFiller},
         0,
         8,
         {0, 4},
         {},
         0},
        {"two exits count twice",
         {branch(4, kT0, 0, kBase, kBase + 16), kNop, kJrRa, kNop, kJrRa, kNop},
         0,
         0,
         {0, 4, 8, 12, 16, 20},
         {},
         2},
        {"jal to ordinary code",
         {j_type(3, kBase + 16), kNop, kJrRa, kNop, kFiller},
         0,
         16,
         {0, 4, 8, 12},
         {{16, false}},
         1},
        {"jal to an all-ones word",
         {j_type(3, kBase + 16), kNop, kJrRa, kNop, 0xFFFFFFFF},
         0,
         16,
         {0, 4, 8, 12},
         {},
         1},
        {"jal to a pointer table",
         with_tail({j_type(3, kBase + 16), kNop, kJrRa, kNop, code, code + 4, code + 8}),
         0,
         16,
         {0, 4, 8, 12},
         {},
         1},
        {"jalr through a lui/addiu constant",
         {i_type(15, 0, kT9, 0x8001), i_type(9, kT9, kT9, 0x20), r_type(kT9, 0, kRa, 0, 9), kNop, kJrRa, kNop,
          kNop, kNop, kFiller},
         0,
         0x20,
         {0, 4, 8, 12, 16, 20},
         {{0x20, true}},
         1},
        {"jr through a constant inside the window",
         {i_type(15, 0, kT0, 0x8001), i_type(9, kT0, kT0, 0x10), r_type(kT0, 0, 0, 0, 8), kNop, kJrRa, kNop},
         0,
         0,
         {0, 4, 8, 12, 16, 20},
         {},
         1},
        {"jr through a constant outside the window",
         {i_type(15, 0, kT0, 0x8001), i_type(9, kT0, kT0, 0x10), r_type(kT0, 0, 0, 0, 8), kNop, kFiller},
         0,
         16,
         {0, 4, 8, 12},
         {{16, true}},
         0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const PS1Executable exe = make_exe(c.words);
        const ExactRanges ranges;
        const std::set<std::uint32_t> cross;
        const ExactWalkScope scope{exe, ranges, cross};
        // Zero stands for no narrower window, so the walk may run to the end of the image.
        const std::uint32_t limit = c.limit != 0 ? kBase + c.limit : Quillfer::image_end(exe);
        const ExactWalkResult r = Quillfer::exact_walk(scope, kBase + c.root, limit);
        EXPECT_EQ(offsets(r.visited), c.visited);
        std::vector<std::pair<std::uint32_t, bool>> calls;
        for (const auto& call : r.calls) calls.emplace_back(call.target - kBase, call.via_register);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(r.returns, c.returns);
    }
}

// Pseudo-random numbers below n, the same on every run.
class Sequence {
public:
    // Gives a value from 0 to n - 1; n must not be zero. Each call moves the state on, so one more
    // or one fewer draw anywhere changes the images and questions that follow.
    std::uint32_t operator()(std::uint32_t n) {
        // Unsigned arithmetic wraps at 2^32 by definition, which gives the same sequence on all
        // platforms.
        seed_ = seed_ * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return (seed_ >> 8) % n;
    }

private:
    std::uint32_t seed_ = 2026;
};

// Asks one reach test about rising limits and targets from a few roots, each answer beside a fresh walk's;
// gives the number of targets reached.
int reach_as_fresh(const std::vector<std::uint32_t>& words, Sequence& next, int image) {
    const PS1Executable exe = make_exe(words);
    const ExactRanges ranges;
    const std::set<std::uint32_t> cross;
    const ExactWalkScope scope{exe, ranges, cross};
    const auto end = kBase + 4 * static_cast<std::uint32_t>(words.size());
    int reached = 0;
    // The roots are word indexes, so they must be smaller than the number of words in the image;
    // 77 needs at least 78 words.
    for (std::uint32_t root : {0u, 20u, 77u}) {
        // A new test object for each root: what it carries from one question to the next belongs
        // to a walk from one root under rising limits.
        Quillfer::ExactReachTest reach(scope);
        std::uint32_t target = kBase + 4 * root;
        // The first window is two words, enough for an instruction and its delay slot. Each round
        // widens it by one to six words, so the limit rises strictly, as the carried walk
        // requires.
        for (std::uint32_t limit = target + 8; limit <= end; limit += 4 * (1 + next(6))) {
            target += 4 * next(3);
            // The target moves by zero to two words and can catch up with the limit. Drawing 2 in
            // the first round does so at once: the target rises by 8 onto a limit that was 8 away.
            // A target outside the window asks nothing useful, so this root ends there.
            if (target >= limit) break;
            // The reference answer: a walk that starts from nothing under the same limit and so
            // cannot carry over a stale result.
            const bool fresh = Quillfer::exact_walk(scope, kBase + 4 * root, limit).visits(target);
            EXPECT_EQ(reach.reaches(kBase + 4 * root, limit, target), fresh)
                << "image " << image << " root " << root << " limit " << std::hex << limit << " target "
                << target;
            // Adds 1 for a reached target, which lets the callers check that positive answers
            // really occurred.
            reached += fresh;
        }
    }
    return reached;
}

// The reach test carries one walk across rising limits; every answer must be a fresh walk's. Images of
// pseudo-random branches, jumps, calls and returns give delay slots that are also branch targets, so the
// order of the work list matters.
TEST(ExactReachTest, AnswersAsAFreshWalkDoes) {
    Sequence next;
    constexpr std::uint32_t kWords = 160;
    int reached = 0;
    for (int image = 0; image < 40; ++image) {
        std::vector<std::uint32_t> words(kWords);
        for (std::uint32_t i = 0; i < kWords; ++i) {
            const std::uint32_t at = kBase + 4 * i;
            // Drawn before the kind of word is chosen and for all kinds, so the number of draws
            // per word stays the same. A target may be any word, including a delay slot.
            const std::uint32_t to = kBase + 4 * next(kWords);
            // Seven of the twelve values give a transfer, a return or a nop; the other five give
            // filler, so that straight runs remain between the transfers.
            switch (next(12)) {
                case 0:
                    words[i] = branch(4, kT0, 0, at, to);
                    break;
                case 1:
                    words[i] = branch(5, kT0, kT0, at, to);
                    break;
                case 2:
                    words[i] = branch(21, kT0, kT0, at, to);
                    break;
                case 3:
                    words[i] = j_type(2, to);
                    break;
                case 4:
                    words[i] = j_type(3, to);
                    break;
                case 5:
                    words[i] = kJrRa;
                    break;
                case 6:
                    words[i] = kNop;
                    break;
                default:
                    words[i] = kFiller;
                    break;
            }
        }
        reached += reach_as_fresh(words, next, image);
    }
    // Two walks that stop at once would agree on everything. This demands that a good number of
    // the targets were in fact reached.
    EXPECT_GT(reached, 100);
}

// The same with jr and jalr through lui/addiu constants among short branches: a raised limit may bring
// in a branch into a proved stretch, or take in a jr's constant that lay past the old limit.
TEST(ExactReachTest, AnswersAsAFreshWalkDoesAfterConstantProofs) {
    Sequence next;
    constexpr std::uint32_t kWords = 160;
    int reached = 0;
    for (int image = 0; image < 60; ++image) {
        std::vector<std::uint32_t> words(kWords, kFiller);
        // Stops four words early because a constant sequence needs four words from `i` on; the
        // last words keep the filler they were created with.
        for (std::uint32_t i = 0; i + 4 < kWords; ++i) {
            const std::uint32_t at = kBase + 4 * i;
            // A target from 8 words before to 15 words after this word, or among the first 24
            // words near the start, held to the last word of the image. Such short branches often
            // land inside a nearby lui/addiu/jr stretch, which far ones would seldom do.
            const std::uint32_t near = kBase + 4 * std::min(kWords - 1, i > 8 ? i - 8 + next(24) : next(24));
            const std::uint32_t to = kBase + 4 * next(kWords);
            switch (next(10)) {
                case 0:
                case 1:
                    words[i] = i_type(15, 0, kT0, to >> 16);
                    // addiu sign-extends its immediate, so a low half of 0x8000 or more would need
                    // a larger upper half. The image is 0x280 bytes long from kBase, which keeps
                    // the low half small.
                    words[i + 1] = i_type(9, kT0, kT0, to & 0xFFFF);  // to's low half is below 0x8000
                    words[i + 2] = next(2) != 0 ? r_type(kT0, 0, 0, 0, 8) : r_type(kT0, 0, kRa, 0, 9);
                    words[i + 3] = kNop;
                    // Steps over the sequence just written; with the loop's own increment the next
                    // word is the one after its delay slot, so later draws do not overwrite it.
                    i += 3;
                    break;
                case 2:
                    words[i] = branch(4, kT0, 0, at, near);
                    break;
                // A register compared with itself is equal, so this branch is always taken, unlike
                // the beq against $zero above.
                case 3:
                    words[i] = branch(4, kT0, kT0, at, near);
                    break;
                case 4:
                    words[i] = j_type(3, to);
                    break;
                case 5:
                    words[i] = kJrRa;
                    break;
                default:
                    break;
            }
        }
        reached += reach_as_fresh(words, next, image);
    }
    EXPECT_GT(reached, 100);
}

// One walk asked about rising limits, where a constant proof made under the lower limit changes under
// the higher one; each answer is also a fresh walk's.
TEST(ExactReachTest, ConstantProofsUnderARaisedLimit) {
    // Four words that load `to` into $t0 and jump there: lui at +0, addiu at +4, jr at +8 and the
    // delay slot at +12. The constant is proved as long as nothing enters between the lui and the
    // jr.
    const auto lui_addiu_jr = [](std::uint32_t to) {
        return std::vector<std::uint32_t>{i_type(15, 0, kT0, to >> 16), i_type(9, kT0, kT0, to & 0xFFFF),
                                          r_type(kT0, 0, 0, 0, 8), kNop};
    };
    const auto with = [](std::vector<std::uint32_t> head, std::vector<std::uint32_t> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Step {
        // Limits must rise within one case, since a single reach test answers all its steps in
        // order.
        std::uint32_t limit;
        std::uint32_t target;
        bool reached;
    };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        std::vector<Step> steps;  // offsets
    };
    // The branch at +32 is never reached from the root, yet it counts once it lies inside the
    // window. In the first case limit 32 leaves it out and +24 is reached; limit 36 takes it in,
    // it enters at +4 behind the lui, and +24 is lost while the slot at +12 stays. A branch to +0
    // runs the whole stretch and does no harm. In the last case a limit of 28 still excludes the
    // constant 28.
    const Case kCases[] = {
        {"a branch past the old limit into the stretch undoes the proof",
         with(lui_addiu_jr(kBase + 24),
              {kFiller, kFiller, kJrRa, kNop, branch(4, kT0, 0, kBase + 32, kBase + 4)}),
         {{32, 24, true}, {36, 24, false}, {40, 12, true}}},
        {"a branch past the old limit elsewhere keeps it",
         with(lui_addiu_jr(kBase + 24),
              {kFiller, kFiller, kJrRa, kNop, branch(4, kT0, 0, kBase + 32, kBase + 16)}),
         {{32, 24, true}, {36, 24, true}, {40, 28, true}}},
        {"a branch to the jump itself undoes the proof",
         with(lui_addiu_jr(kBase + 24),
              {kFiller, kFiller, kJrRa, kNop, branch(4, kT0, 0, kBase + 32, kBase + 8)}),
         {{32, 24, true}, {40, 24, false}}},
        {"a branch to the lui keeps it",
         with(lui_addiu_jr(kBase + 24),
              {kFiller, kFiller, kJrRa, kNop, branch(4, kT0, 0, kBase + 32, kBase)}),
         {{28, 12, true}, {40, 24, true}}},
        {"a constant past the old limit is walked once the limit takes it in",
         with(lui_addiu_jr(kBase + 24), {kFiller, kFiller, kJrRa, kNop}),
         {{24, 12, true}, {32, 24, true}}},
        {"a constant that stays past the limit stays out",
         with(lui_addiu_jr(kBase + 28), {kFiller, kFiller, kFiller, kJrRa, kNop}),
         {{24, 12, true}, {28, 24, false}, {32, 28, true}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const PS1Executable exe = make_exe(c.words);
        const ExactRanges ranges;
        const std::set<std::uint32_t> cross;
        const ExactWalkScope scope{exe, ranges, cross};
        // Shared by the steps of a case, so that each answer depends on how well the earlier state
        // was corrected for the new limit.
        Quillfer::ExactReachTest reach(scope);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.limit);
            // The fresh walk is held to the table as well, so an error common to both ways of
            // walking would also show.
            EXPECT_EQ(Quillfer::exact_walk(scope, kBase, kBase + step.limit).visits(kBase + step.target),
                      step.reached);
            EXPECT_EQ(reach.reaches(kBase, kBase + step.limit, kBase + step.target), step.reached);
        }
    }
}

TEST(ExactWalk, RegionsConfineTheWalkAndItsCalls) {
    const PS1Executable exe = make_exe({kFiller, j_type(3, kBase + 16), kNop, kFiller, kFiller, kJrRa, kNop});
    // Half-open ranges that split the image at +16, the target of the jal. +28 is the end of the
    // second range and so lies in neither.
    const ExactRanges ranges{{kBase, kBase + 16}, {kBase + 16, kBase + 28}};
    struct Case {
        const char* name;
        std::set<std::uint32_t> cross;
        std::uint32_t root;
        std::vector<std::uint32_t> visited;
        std::size_t calls;
    };
    const Case kCases[] = {
        {"a call into another region is dropped", {}, kBase, {0, 4, 8, 12}, 0},
        {"unless the target may be entered across regions", {kBase + 16}, kBase, {0, 4, 8, 12}, 1},
        {"a root outside every region walks nothing", {}, kBase + 28, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ExactWalkScope scope{exe, ranges, c.cross};
        // The limit is the end of the image, so it is the region and not the window that stops the
        // fall-through at +16.
        const ExactWalkResult r = Quillfer::exact_walk(scope, c.root, Quillfer::image_end(exe));
        EXPECT_EQ(offsets(r.visited), c.visited);
        EXPECT_EQ(Quillfer::distinct_targets(r.calls).size(), c.calls);
    }
    std::string printed;
    // Through the full analysis the root at +28 is dropped before it is counted, and the call into
    // the other region adds no entry because no crossing target is given: one explicit entry and
    // no discovered ones.
    run_exact(exe, {kBase, kBase + 28}, &printed, ranges);
    EXPECT_EQ(printed, announced(1, 0));
}

}  // namespace
