// The widescreen scan over hand-assembled images with function records made by the test: the
// immediates it discovers or takes, the four candidate shapes and their near misses, ranking and cap.
#include "analyze/report/widescreen_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "tests/analyze/db/pass_runner.h"

namespace Quillfer::Analysis {
namespace {

using namespace pass_runner;
using Imms = std::vector<std::uint32_t>;

constexpr std::uint32_t kRtps = 0x4A180001;  // a GTE command word
// These helpers take the destination first, as assembly does, while itype wants the source
// register before it. Swapping the two would still compile and give a different instruction.
std::uint32_t addi(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(8, rs, rt, imm);
}
// The signed compare. The scan takes height compares in this form, but neither an X window nor a
// screen-x site comes from it.
std::uint32_t slti(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(10, rs, rt, imm);
}
// Stands for the masking step that may sit between the margin add and its compare.
std::uint32_t andi(std::uint32_t rt, std::uint32_t rs, std::int32_t imm) {
    return itype(12, rs, rt, imm);
}

// One function of a test image: its words, laid out one function after the other from kBase.
struct Fn {
    // The tests fill this by position, so a new member belongs at the end: {words, false, true}
    // means no GTE code but a read of $a1.
    std::vector<std::uint32_t> words;
    // Copied into the function record, which is what the scan goes by. A function can be marked as
    // GTE code without holding a GTE word, as the ranking test does.
    bool gte = false;
    bool a1 = false;  // reads $a1 before writing it
    // Marks the record as data, so its words must not be read as code even if they look like
    // compares.
    bool data = false;
};

struct Scanned {
    // Optional so that a test can start with an empty Scanned and set up image and records by
    // hand, as the tests of cut functions and of dis1 do.
    std::optional<PS1Executable> exe;
    AnalysisDb db;
    WsScanResult result;
};

// Function i is named "f<i>".
Scanned scan(const std::vector<Fn>& fns, const WsScanOptions& opts = {}) {
    Scanned s;
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < fns.size(); ++i) {
        FunctionRecord f;
        // Taken before this function's words are appended, so it is the address of the first of
        // them. After a function of 7 words the next one starts at kBase + 28.
        f.addr = at_word(static_cast<std::uint32_t>(words.size()));
        f.size = static_cast<std::uint32_t>(4 * fns[i].words.size());
        f.end = f.addr + f.size;
        f.name = fmt::format("f{}", i);
        f.gte = fns[i].gte;
        // Bit 1 of the mask stands for $a1. It is set from the flag, not worked out from the
        // words, so a test can have code that uses $a1 without the record saying so.
        f.arg_mask = fns[i].a1 ? 2 : 0;
        f.is_data = fns[i].data;
        s.db.functions.push_back(f);
        words.insert(words.end(), fns[i].words.begin(), fns[i].words.end());
    }
    // Without any words the image still gets one nop.
    if (words.empty()) words.push_back(kNop);
    s.exe = exe_builder::make_exe(words);
    // Runs last, since the scan needs the complete image and the records of all functions.
    s.result = scan_widescreen(*s.exe, s.db, opts);
    return s;
}

// An empty list leaves that dimension to discovery. With both lists given, the scan uses them as
// they are.
WsScanOptions configured(Imms w, Imms h) {
    WsScanOptions opts;
    opts.w_imms = std::move(w);
    opts.h_imms = std::move(h);
    return opts;
}

// "kind f<i>+<offset> <partner offset or -> <confidence>", offsets from the holding function's start.
std::vector<std::string> describe(const Scanned& s) {
    // Compact form for comparing whole results in rank order. In "range_sites f0+4 +0 85" the
    // compare is the second word of f0 and its partner, the add, is the first. Instruction and
    // evidence are left out; CandidateTexts covers those.
    std::vector<std::string> out;
    for (const WsCandidate& c : s.result.candidates) {
        const FunctionRecord* f = s.db.find(c.func);
        const std::string partner = c.partner == 0 ? "-" : fmt::format("+{}", c.partner - c.func);
        out.push_back(fmt::format("{} {}+{} {} {}", c.kind, f != nullptr ? f->name : "?", c.pc - c.func,
                                  partner, c.confidence));
    }
    return out;
}

TEST(WidescreenScan, ImmediatesDiscoveredOrTaken) {
    // After the options come the expected lists and flags. `discovered` is true as soon as one
    // list was left empty, even if the other was configured or nothing was found.
    struct Case {
        const char* name;
        std::vector<Fn> fns;
        WsScanOptions opts;
        Imms w;
        Imms h;
        bool discovered;
        bool w_canonical;
        bool h_canonical;
    };
    // The pattern discovery looks for: a width and a height compare in the same function, here in
    // GTE code.
    const Fn funnel{{kRtps, sltiu(t0, a0, 320), slti(t1, a1, 240), kJrRa, kNop}, true};
    // A pair scores by the number of functions holding it, times 3 in GTE code, times 9 if both
    // values fit a display mode. Four funnels give (320,240) 4*3*9 = 108, a twelfth of which is 9:
    // 512 and 640 just reach that, 300 with 3 does not, and the limit of three widths then takes
    // 512 before 640. Widening adds a value one away only if some compare in the image carries it.
    // A list counts as canonical even if it also holds such a neighbour, like 321 beside 320.
    const Case cases[] = {
        {"both configured: as given, duplicates and order kept, not widened",
         {funnel, {{sltiu(v0, a0, 0x13F)}}},
         configured({0x141, 0x140, 0x140}, {0xF0}),
         {0x141, 0x140, 0x140},
         {0xF0},
         false,
         true,
         true},
        {"discovered from the funnel, widened by neighbours some compare carries",
         {funnel, {{sltiu(v0, a0, 321)}}, {{slti(v0, a0, 241)}}},
         {},
         {320, 321},
         {240, 241},
         true,
         true,
         true},
        {"width configured, height discovered, both widened and sorted",
         {funnel, {{sltiu(v0, a0, 319)}}},
         configured({320}, {}),
         {319, 320},
         {240},
         true,
         true,
         true},
        {"configured widths with no pair in the image",
         {{{sltiu(v0, a0, 0x13F)}}},
         configured({0x141, 0x140}, {}),
         {0x13F, 0x140, 0x141},
         {},
         true,
         true,
         false},
        // (320,240) scores 4*3*9, (384,240) 3*9, (512,240) and (640,240) 9 each, (300,240) only 3
        {"at most three widths, none under a twelfth of the best",
         {funnel,
          funnel,
          funnel,
          funnel,
          {{sltiu(v0, a0, 384), slti(v1, a1, 240)}, true},
          {{sltiu(v0, a0, 512), slti(v1, a1, 240)}},
          {{sltiu(v0, a0, 640), slti(v1, a1, 240)}},
          {{sltiu(v0, a0, 300), slti(v1, a1, 240)}}},
         {},
         {320, 384, 512},
         {240},
         true,
         true,
         true},
        // (320,256) and (384,256) tie at 27; 384 also pairs with 320 as a height, but it is a width
        {"a discovered height that is also a width is dropped",
         {{{kRtps, sltiu(t0, a0, 320), sltiu(t1, a0, 256), sltiu(t2, a0, 384)}, true}},
         {},
         {320, 384},
         {256},
         true,
         true,
         true},
        {"the only height is a configured width: no height list",
         {{{kRtps, sltiu(t0, a0, 320), sltiu(t1, a0, 256)}, true}},
         configured({256}, {}),
         {256},
         {},
         true,
         true,
         false},
        {"equal scores: the first pair in (width, height) order wins",
         {{{sltiu(t0, a0, 320), slti(t1, a1, 240)}}, {{sltiu(t0, a0, 256), slti(t1, a1, 224)}}},
         {},
         {256},
         {224},
         true,
         true,
         true},
        {"a pair that is no display mode is still taken, as a guess",
         {{{sltiu(t0, a0, 300), slti(t1, a1, 200)}}},
         {},
         {300},
         {200},
         true,
         false,
         false},
        {"data records are not code",
         {{funnel.words, true, false, true}},
         configured({0x141, 0x140}, {}),
         {0x140, 0x141},
         {},
         true,
         true,
         false},
        {"nothing to find", {{{kJrRa, kNop}}}, {}, {}, {}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WsScanResult r = scan(c.fns, c.opts).result;
        EXPECT_EQ(r.w_imms, c.w);
        EXPECT_EQ(r.h_imms, c.h);
        EXPECT_EQ(r.imms_discovered, c.discovered);
        EXPECT_EQ(r.w_canonical, c.w_canonical);
        EXPECT_EQ(r.h_canonical, c.h_canonical);
        // Without both lists there is nothing to match against, so neither extent functions nor
        // candidates may appear, however many compares the image has.
        if (r.w_imms.empty() || r.h_imms.empty()) {
            EXPECT_TRUE(r.extent_funcs.empty());
            EXPECT_TRUE(r.candidates.empty());
        }
    }
}

TEST(WidescreenScan, CountsAndGteFunctions) {
    // The values sit on the edges of the two ranges: heights run from 192 to 513, widths go up to
    // 656. 191 and 657 fall outside both, and 514 counts as a width only.
    const Scanned s = scan({
        {{slti(v0, a0, 191), slti(v0, a0, 192), sltiu(v0, a0, 300), sltiu(v0, a0, 513)}, true},
        {{sltiu(v0, a0, 514), sltiu(v0, a0, 656), sltiu(v0, a0, 657), addiu(t0, a0, 300),
          sltiu(v0, a0, 300)}},
        {{sltiu(v0, a0, 320), kRtps}, true, false, true},  // data: neither counted nor a GTE function
    });
    using Counts = std::map<std::uint32_t, std::uint32_t>;
    // 300 lies in both ranges and is counted in both maps, once for each of the two functions. The
    // addiu with 300 is no compare and adds nothing.
    EXPECT_EQ(s.result.w_counts, (Counts{{300, 2}, {513, 1}, {514, 1}, {656, 1}}));
    EXPECT_EQ(s.result.h_counts, (Counts{{192, 1}, {300, 2}, {513, 1}}));
    // The first function is marked as GTE code without holding a GTE word and counts; the data
    // record has the same mark and does not.
    EXPECT_EQ(s.result.gte_functions, 1u);
}

TEST(WidescreenScan, FunctionsReachingPastTheImageAreCut) {
    Scanned s;
    // Just two words: the width compare at kBase and the height compare at kBase + 4.
    s.exe = exe_builder::make_exe({sltiu(v0, a0, 320), slti(v1, a1, 240)});
    FunctionRecord inside;
    // Starts on the second word and claims to run far past the image. It is read up to the end of
    // the image.
    inside.addr = kBase + 4;
    inside.end = kBase + 0x1000;
    inside.size = inside.end - inside.addr;
    FunctionRecord below = inside;
    // Starts before the image but covers both of its words. Such a record is skipped as a whole,
    // not trimmed at the front.
    below.addr = kBase - 0x100;
    below.end = kBase + 8;
    below.size = below.end - below.addr;
    FunctionRecord empty = inside;  // a record of size 0 is skipped whatever its end says
    empty.addr = kBase;
    empty.end = kBase + 8;
    empty.size = 0;
    s.db.functions = {below, empty, inside};
    const WsScanResult r = scan_widescreen(*s.exe, s.db, {});
    // Had either of the other records been read, 320 would show up here and 240 would be counted
    // more than once.
    EXPECT_TRUE(r.w_counts.empty());
    EXPECT_EQ(r.h_counts, (std::map<std::uint32_t, std::uint32_t>{{240, 1}}));
}

TEST(WidescreenScan, CandidateShapes) {
    // `expected` holds the lines of describe() in rank order; an empty list means the near miss
    // gives no candidate of any kind.
    struct Case {
        const char* name;
        std::vector<Fn> fns;
        std::vector<std::string> expected;
        // Defaults for the cases that do not name their lists. Most windows below are built so
        // that the compare less twice the margin gives this 320.
        Imms w = {320};
        Imms h = {240};
    };
    // A window needs compare - 2*margin to be a listed width: 384 - 2*32 = 320. The refused
    // margins -32 and 1025 solve to 320 too, so it is the margin rule that rejects them. The add
    // must not sit in the last two words of its function, which is why the short cases end in an
    // extra kJrRa; without it they would fail for that reason. For $a1 the scan takes the nearest
    // nop up to four words before the addu. If that one is in a delay slot, it moves on to the
    // next addu, not to an older nop.
    const Case cases[] = {
        {"addiu then sltiu",
         {{{addiu(t0, a0, 32), sltiu(t1, t0, 384), kJrRa}}},
         {"bias_sites f0+0 +4 85", "range_sites f0+4 +0 85"}},
        {"addi and two masks",
         {{{addi(t0, a0, 32), andi(t0, t0, 0xFFFF), andi(t0, t0, 0x3FF), sltiu(v0, t0, 384), kJrRa}}},
         {"bias_sites f0+0 +12 85", "range_sites f0+12 +0 85"}},
        {"three masks",
         {{{addi(t0, a0, 32), andi(t0, t0, 1), andi(t0, t0, 1), andi(t0, t0, 1), sltiu(v0, t0, 384)}}},
         {}},
        {"a mask into another register",
         {{{addiu(t0, a0, 32), andi(t1, t0, 0xFFFF), sltiu(v0, t0, 384)}}},
         {}},
        {"a mask of another register", {{{addiu(t0, a0, 32), andi(t0, t1, 0xFFFF), sltiu(v0, t0, 384)}}}, {}},
        {"largest margin",
         {{{addiu(t0, a0, 1024), sltiu(t1, t0, 2368), kJrRa}}},
         {"bias_sites f0+0 +4 85", "range_sites f0+4 +0 85"}},
        {"margin too large", {{{addiu(t0, a0, 1025), sltiu(t1, t0, 2370), kJrRa}}}, {}},
        {"no margin: the compare is a plain width compare",
         {{{addiu(t0, a0, 0), sltiu(t1, t0, 320), kJrRa}}},
         {"screen_x_sites f0+4 - 40"}},
        {"negative margin", {{{addiu(t0, a0, -32), sltiu(t1, t0, 256), kJrRa}}}, {}},
        {"margin into $zero", {{{addiu(zero, a0, 32), sltiu(t1, zero, 384), kJrRa}}}, {}},
        {"compare of another register", {{{addiu(t0, a0, 32), sltiu(t1, t1, 384), kJrRa}}}, {}},
        {"slti is no window", {{{addiu(t0, a0, 32), slti(t1, t0, 384), kJrRa}}}, {}},
        {"compare below twice the margin", {{{addiu(t0, a0, 200), sltiu(t1, t0, 100), kJrRa}}}, {}},
        {"a window in the last two words is not looked at",
         {{{kJrRa, kNop, addiu(t0, a0, 32), sltiu(v0, t0, 384)}}},
         {}},
        {"a range compare is no screen-x site too",
         {{{addiu(t0, a0, 32), sltiu(t1, t0, 384), kJrRa}}},
         {"bias_sites f0+0 +4 85", "range_sites f0+4 +0 85"},
         {320, 384}},
        {"extent function: its window ranks first, its width compare is no site",
         {{{kRtps, sltiu(t0, a0, 320), slti(t1, a1, 240), addiu(t2, a0, 64), sltiu(t3, t2, 448), kNop,
            addu(v0, a0, a1)},
           true,
           true}},
         {"bias_sites f0+12 +16 95", "range_sites f0+16 +12 95", "a1_sites f0+20 +24 65"}},
        {"an immediate in both lists counts as a width only",
         {{{sltiu(t0, a0, 320), slti(t1, a1, 320), kJrRa}}, {{sltiu(t0, a0, 320), slti(t1, a1, 240), kJrRa}}},
         {"screen_x_sites f0+0 - 40"},
         {320},
         {320, 240}},
        {"width compares in GTE code and elsewhere; slti gives none",
         {{{sltiu(v0, a0, 320), slti(v1, a0, 320), sltiu(v1, a1, 320)}}, {{kRtps, sltiu(v0, a0, 320)}, true}},
         {"screen_x_sites f1+4 - 70", "screen_x_sites f0+0 - 40", "screen_x_sites f0+8 - 40"}},
        {"$a1 after a load delay",
         {{{lw(t0, 0, a0), kNop, addu(v0, t0, a1), kJrRa}, false, true}},
         {"a1_sites f0+4 +8 50"}},
        {"$a1 in GTE code", {{{kRtps, kNop, addu(v0, a1, t0)}, true, true}}, {"a1_sites f0+4 +8 65"}},
        {"$a1 nop at the start", {{{kNop, addu(v0, a0, a1)}, false, true}}, {"a1_sites f0+0 +4 50"}},
        {"$a1 addu at the start", {{{addu(v0, a0, a1), kNop, kJrRa}, false, true}}, {}},
        {"$a1 written", {{{kNop, addu(a1, a1, t0)}, false, true}}, {}},
        {"$a1 not taken", {{{kNop, addu(v0, a0, a1)}}}, {}},
        {"$a1 nop four words back",
         {{{lw(t0, 0, a0), kNop, addiu(t1, t1, 1), addiu(t1, t1, 1), addiu(t1, t1, 1), addu(v0, t0, a1)},
           false,
           true}},
         {"a1_sites f0+4 +20 50"}},
        {"$a1 nop five words back",
         {{{kNop, addiu(t1, t1, 1), addiu(t1, t1, 1), addiu(t1, t1, 1), addiu(t1, t1, 1), addu(v0, t0, a1)},
           false,
           true}},
         {}},
        {"$a1 nearest nop in a delay slot: an older nop is not tried",
         {{{kNop, beq(a0, zero, 2), kNop, addu(v0, a0, a1), kJrRa}, false, true}},
         {}},
        {"$a1 first addu fails, the next one passes",
         {{{beq(a0, zero, 3), kNop, addu(v0, a0, a1), kNop, addu(v1, a1, t0)}, false, true}},
         {"a1_sites f0+12 +16 50"}},
        {"one $a1 site per function",
         {{{kNop, addu(v0, a0, a1), kNop, addu(v1, a0, a1)}, false, true}},
         {"a1_sites f0+0 +4 50"}},
    };
    // Both lists are configured in each case, so discovery and widening play no part and the
    // shapes alone decide. An immediate in both lists is treated as a width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(scan(c.fns, configured(c.w, c.h))), c.expected);
    }
}

TEST(WidescreenScan, CandidateTexts) {
    // The first function has both compares, the second only a width, the third no GTE code. The
    // third also has two nops in a row before its addu; the nearer one is taken, hence "1 word(s)"
    // in its evidence.
    const Scanned s = scan({
        {{kRtps, sltiu(t0, a0, 320), slti(t1, a1, 240), addiu(t2, a0, 64), sltiu(t3, t2, 448), kNop,
          addu(v0, a0, a1)},
         true,
         true},
        {{kRtps, sltiu(v0, a0, 320)}, true},
        {{lw(t0, 0, a0), kNop, kNop, addu(v0, t0, a1), sltiu(v1, a0, 320)}, false, true},
    });
    const WsScanResult& r = s.result;
    // GTE code alone does not make an extent function: the second one lacks a height compare, so
    // its width compare becomes a site instead.
    EXPECT_EQ(r.extent_funcs, Imms{kBase});
    // Start addresses follow from the word counts above: 7 words before the second function, 2
    // more before the third. Adding a word to an earlier function shifts them.
    const std::uint32_t f1 = kBase + 28;
    const std::uint32_t f2 = kBase + 36;
    const std::string window = "masked-u16 X window: +64 bias, sltiu 448 = W(320) + 2*64";
    // Rank order: confidence from high to low, then address for the two at 95. Context lifts a nop
    // site from 50 to 65 and adds the suffix to its evidence.
    const struct {
        const char* kind;
        std::uint32_t pc, func, partner;
        int confidence;
        std::string instr, evidence;
    } expected[] = {
        {"bias_sites", kBase + 12, kBase, kBase + 16, 95, "addiu   $t2, $a0, 64", window},
        {"range_sites", kBase + 16, kBase, kBase + 12, 95, "sltiu   $t3, $t2, 448", window},
        {"screen_x_sites", f1 + 4, f1, 0, 70, "sltiu   $v0, $a0, 320",
         "W compare in a GTE function with no height compare \u2014 outside auto_screen_x's reach"},
        {"a1_sites", kBase + 20, kBase, kBase + 24, 65, "nop",
         "takes $a1; repurposable nop 1 word(s) before `addu` folds it into a coordinate (GTE/extent "
         "context)"},
        {"a1_sites", f2 + 8, f2, f2 + 12, 50, "nop",
         "takes $a1; repurposable nop 1 word(s) before `addu` folds it into a coordinate"},
        {"screen_x_sites", f2 + 16, f2, 0, 40, "sltiu   $v1, $a0, 320",
         "W compare in a non-GTE function; verify before use"},
    };
    // Stops the test on a wrong count, because the loop indexes both lists by the same i.
    ASSERT_EQ(r.candidates.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const WsCandidate& c = r.candidates[i];
        EXPECT_EQ(c.kind, expected[i].kind);
        EXPECT_EQ(c.pc, expected[i].pc);
        EXPECT_EQ(c.func, expected[i].func);
        EXPECT_EQ(c.partner, expected[i].partner);
        EXPECT_EQ(c.confidence, expected[i].confidence);
        EXPECT_EQ(c.instr, expected[i].instr);
        EXPECT_EQ(c.evidence, expected[i].evidence);
    }
}

TEST(WidescreenScan, ConfiguredWidthBelowTwiceTheMarginPrintsSigned) {
    // only a configured width can be "negative": 100 - 2*200 wraps to 0xFFFFFED4
    const Scanned s =
        scan({{{addiu(t0, a0, 200), sltiu(t1, t0, 100), kJrRa}}}, configured({0xFFFFFED4}, {240}));
    // The same three words give nothing for width 320. Here the wrapped difference equals the
    // configured value, so the bias and range pair is found.
    ASSERT_EQ(s.result.candidates.size(), 2u);
    // The width is printed as a signed number, so 0xFFFFFED4 reads as -300 and the equation in the
    // text holds: -300 + 400 = 100.
    EXPECT_EQ(s.result.candidates[0].evidence, "masked-u16 X window: +200 bias, sltiu 100 = W(-300) + 2*200");
}

TEST(WidescreenScan, RankingAndCap) {
    // the plain function comes first in memory, so its weaker sites have the lower addresses
    Fn plain;
    // The flag alone raises these sites to 70; the words are the same compares as in the plain
    // function.
    Fn gte{{}, true};
    for (int i = 0; i < 300; ++i) plain.words.push_back(sltiu(v0, a0, 320));
    for (int i = 0; i < 300; ++i) gte.words.push_back(sltiu(v0, a0, 320));
    const Scanned s = scan({plain, gte}, configured({320}, {240}));
    const std::vector<WsCandidate>& c = s.result.candidates;
    // 600 sites meet a default cap of 512, so the 300 strong ones and the first 212 weak ones
    // remain. The cut has to come after the ranking: by address, the weak sites would fill the
    // first 300 places.
    ASSERT_EQ(c.size(), 512u);
    for (std::size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        const bool strong = i < 300;
        EXPECT_EQ(c[i].confidence, strong ? 70 : 40);
        // The plain function takes 300 words, or 1200 bytes, so the strong sites start at kBase +
        // 1200. Within one confidence the addresses rise by 4.
        EXPECT_EQ(c[i].pc, strong ? kBase + 1200 + 4 * static_cast<std::uint32_t>(i)
                                  : kBase + 4 * static_cast<std::uint32_t>(i - 300));
    }
    WsScanOptions none = configured({320}, {240});
    // A cap of 0 means no candidates, not an unlimited number.
    none.max_candidates = 0;
    EXPECT_TRUE(scan({plain, gte}, none).result.candidates.empty());
}

TEST(WidescreenScan, Dis1) {
    Scanned s;
    s.exe = exe_builder::make_exe({kNop, jal(kBase), sltiu(v0, a0, 320)});
    // Address and name suffice for dis1 to label a jump target; size and end stay at their
    // defaults.
    FunctionRecord f;
    f.addr = kBase;
    f.name = "start";
    s.db.functions = {f};
    EXPECT_EQ(dis1(*s.exe, kBase, s.db), "nop");
    EXPECT_EQ(dis1(*s.exe, kBase + 4, s.db), "jal     0x80010000 <start>");
    EXPECT_EQ(dis1(*s.exe, kBase + 8, s.db), "sltiu   $v0, $a0, 320");
    // One word past the end, one before the start, and the top of the address space each give an
    // empty string. For the last, address + 4 wraps to 0 in 32 bits, so a bounds test on that sum
    // would wrongly let it in.
    EXPECT_EQ(dis1(*s.exe, kBase + 12, s.db), "");
    EXPECT_EQ(dis1(*s.exe, kBase - 4, s.db), "");
    EXPECT_EQ(dis1(*s.exe, 0xFFFFFFFC, s.db), "");
}

}  // namespace
}  // namespace Quillfer::Analysis
