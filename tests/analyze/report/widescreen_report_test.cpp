// The widescreen outputs byte for byte from hand-made scan results: the console block with its notes
// and more lines, widescreen_sites.json, the [widescreen.cull] block at several gates, and write failures.
#include "analyze/report/widescreen_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analyze/db/analysis_db.h"
#include "analyze/report/widescreen_scan.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

using Scratch = analyze_test::ScratchDir;
using analyze_test::read_bytes;

// Both halves of the window pair carry this one text. Its numbers fit the sample's first width:
// 448 = 320 + 2*64. The outputs repeat evidence as given, so a change here has to be made in the
// spelled-out expectations below as well.
const char* const kWindow = "masked-u16 X window: +64 bias, sltiu 448 = W(320) + 2*64";
// The dash is not ASCII. The console, JSON and TOML expectations hold the same character, so the
// JSON writer must pass it through and not turn it into an escape sequence.
const char* const kGteX =
    "W compare in a GTE function with no height compare \u2014 outside auto_screen_x's reach";
const char* const kPlainX = "W compare in a non-GTE function; verify before use";
// Front part of the evidence; sample() appends the context suffix to it.
const char* const kA1 = "takes $a1; repurposable nop 1 word(s) before `addu` folds it into a coordinate";

// Ranked as the scan leaves them; the 40% site lies below the 70% one, so rank and address order differ,
// and its function is no database function.
WsScanResult sample() {
    // Filled by hand, so nothing ties the fields together: the reports print the lists, the flags
    // and the function counts as they are set here. 320, 321 and 240 come out as 0x140, 0x141 and
    // 0xF0 on the console and in the TOML, but as plain decimals in the JSON.
    WsScanResult r;
    r.w_imms = {320, 321};
    r.h_imms = {240};
    r.w_canonical = true;
    r.h_canonical = true;
    r.extent_funcs = {0x80010000};
    r.gte_functions = 2;
    // The initialisers run kind, pc, func, partner, confidence, evidence, instr. Evidence stands
    // before the instruction text here, while the JSON writes the instruction first. A partner of
    // 0 means there is none. The last entry has quotes and a backslash in both texts, which shows
    // that the JSON escapes them and the other two outputs do not.
    r.candidates = {
        {"bias_sites", 0x80010010, 0x80010000, 0x80010014, 95, kWindow, "addiu   $t2, $a0, 64"},
        {"range_sites", 0x80010014, 0x80010000, 0x80010010, 95, kWindow, "sltiu   $t3, $t2, 448"},
        {"screen_x_sites", 0x80010044, 0x80010040, 0, 70, kGteX, "sltiu   $v0, $a0, 320"},
        {"a1_sites", 0x80010018, 0x80010000, 0x8001001C, 65, std::string(kA1) + " (GTE/extent context)",
         "nop"},
        {"screen_x_sites", 0x80000100, 0x80000100, 0, 40, kPlainX + std::string(" \"quoted\" \\ kept"),
         "odd \"text\" \\ here"},
    };
    return r;
}

// Address and name are enough for the report, which looks up the function of a site by its start
// address. The site at 0x80010044 belongs to the record at 0x80010040 and prints "in hud";
// 0x80000100 has no record and prints "in ?".
AnalysisDb sample_db() {
    AnalysisDb db;
    FunctionRecord cull;
    cull.addr = 0x80010000;
    cull.name = "cull";
    FunctionRecord hud;
    hud.addr = 0x80010040;
    hud.name = "hud";
    db.functions = {cull, hud};
    return db;
}

// of_kind filters by kind and gate and returns the sites by ascending address, not by rank:
// 0x80000100 comes first although the scan ranks it last. The console and TOML expectations below
// show the same order.
TEST(WidescreenReport, OfKindAndImmList) {
    const WsScanResult r = sample();
    const auto pcs = [&](const char* kind, int gate) {
        std::vector<std::uint32_t> out;
        for (const WsCandidate* c : of_kind(r, kind, gate)) out.push_back(c->pc);
        return out;
    };
    using Pcs = std::vector<std::uint32_t>;
    // The gate is inclusive. The two sites have confidence 40 and 70, so 41 drops the first, 70
    // still keeps the second and 71 leaves none.
    EXPECT_EQ(pcs("screen_x_sites", 0), (Pcs{0x80000100, 0x80010044}));
    EXPECT_EQ(pcs("screen_x_sites", 41), (Pcs{0x80010044}));
    EXPECT_EQ(pcs("screen_x_sites", 70), (Pcs{0x80010044}));
    EXPECT_EQ(pcs("screen_x_sites", 71), Pcs{});
    // A gate below zero lets everything of the kind through.
    EXPECT_EQ(pcs("a1_sites", -5), (Pcs{0x80010018}));
    // The kind has to match in full; a prefix of "bias_sites" finds nothing.
    EXPECT_EQ(pcs("bias", 0), Pcs{});

    // imm_list gives the inside of a TOML array, without the brackets: quoted upper-case hex, no
    // padding with zeros (0xF), order as given. The console prints its immediates without the
    // quotes.
    EXPECT_EQ(imm_list({}), "");
    EXPECT_EQ(imm_list({0x140}), "\"0x140\"");
    EXPECT_EQ(imm_list({0x140, 0xF, 0x1000}), "\"0x140\", \"0xF\", \"0x1000\"");
}

// The headings follow a fixed order of kinds, whatever the ranks, so the 40% site is printed above
// the 65% one. The instruction text is padded, which keeps the function names in one column: 20
// characters plus 7 spaces for the addiu, 21 plus 6 for the sltiu.
TEST(WidescreenReport, ConsoleBlock) {
    const std::string expected =
        "\n=== widescreen site scan (static) ===\n"
        "  screen_w_imms = [0x140, 0x141]   screen_h_imms = [0xF0]   (configured)\n"
        "  2 GTE function(s); 1 carry the screen-extent signature and are\n"
        "  already handled by `auto_screen_x = true`.\n"
        "\n  bias_sites   (addi/addiu horizontal margin) \u2014 1 candidate(s)\n"
        "      0x80010010   95%  addiu   $t2, $a0, 64       in cull\n"
        "                      masked-u16 X window: +64 bias, sltiu 448 = W(320) + 2*64\n"
        "\n  range_sites  (paired sltiu X window) \u2014 1 candidate(s)\n"
        "      0x80010014   95%  sltiu   $t3, $t2, 448      in cull\n"
        "                      masked-u16 X window: +64 bias, sltiu 448 = W(320) + 2*64\n"
        "\n  screen_x_sites (W compare auto_screen_x misses) \u2014 2 candidate(s)\n"
        "      0x80000100   40%  odd \"text\" \\ here          in ?\n"
        "                      W compare in a non-GTE function; verify before use \"quoted\" \\ kept\n"
        "      0x80010044   70%  sltiu   $v0, $a0, 320      in hud\n"
        "                      W compare in a GTE function with no height compare \u2014 outside "
        "auto_screen_x's reach\n"
        "\n  a1_sites     (repurposable nop before an $a1 margin) \u2014 1 candidate(s)\n"
        "      0x80010018   65%  nop                        in cull\n"
        "                      takes $a1; repurposable nop 1 word(s) before `addu` folds it into a "
        "coordinate (GTE/extent context)\n"
        "\n";
    // The last argument limits the sites printed per kind. 15 is more than any kind has here, so
    // no line about further sites appears.
    EXPECT_EQ(ws_report_text(sample(), sample_db(), 15), expected);
}

TEST(WidescreenReport, ConsoleWithoutImmediates) {
    const std::string expected =
        "\n=== widescreen site scan (static) ===\n"
        "  No screen-extent immediates found. This title may not use a\n"
        "  GTE trivial-reject funnel, or its extents fall outside the\n"
        "  scanned range \u2014 pass --ws-w-imms / --ws-h-imms explicitly.\n\n";
    // One empty list is enough for the short message. The sample still holds its five candidates
    // and its GTE counts, and none of them may be printed.
    WsScanResult r = sample();
    r.h_imms.clear();
    EXPECT_EQ(ws_report_text(r, sample_db(), 15), expected);
    // Starts from a fresh sample, so that this time the widths alone are missing.
    r = sample();
    r.w_imms.clear();
    EXPECT_EQ(ws_report_text(r, sample_db(), 15), expected);
}

TEST(WidescreenReport, ConsoleNotesOnDiscoveredImmediates) {
    // 300 and 200 in hex, with the wording for discovered lists; the configured case swaps that
    // wording out further down.
    const std::string head =
        "\n=== widescreen site scan (static) ===\n"
        "  screen_w_imms = [0x12C]   screen_h_imms = [0xC8]   (discovered from the image)\n"
        "  0 GTE function(s); 0 carry the screen-extent signature and are\n"
        "  already handled by `auto_screen_x = true`.\n";
    // The note names whichever list lacks a display mode; the rest of its text is the same in the
    // three cases that print it.
    const auto note = [](const char* subject) {
        return std::string("  NOTE: the discovered ") + subject +
               " do not match any console display mode,\n"
               "  so this pair is a guess. Confirm against the game's own\n"
               "  SetDefDispEnv/display setup before trusting the sites below,\n"
               "  or pass --ws-w-imms / --ws-h-imms explicitly.\n";
    };
    // A kind without candidates keeps its heading with a count of 0. The TOML writer differs here
    // and leaves such a kind out.
    const std::string kinds =
        "\n  bias_sites   (addi/addiu horizontal margin) \u2014 0 candidate(s)\n"
        "\n  range_sites  (paired sltiu X window) \u2014 0 candidate(s)\n"
        "\n  screen_x_sites (W compare auto_screen_x misses) \u2014 0 candidate(s)\n"
        "\n  a1_sites     (repurposable nop before an $a1 margin) \u2014 0 candidate(s)\n"
        "\n";
    // The first case has both canonical flags false and still expects no note, because the note
    // depends on discovery first.
    struct Case {
        const char* name;
        bool discovered, w_canonical, h_canonical;
        const char* subject;  // null: no note
    } const cases[] = {
        {"configured lists never get the note", false, false, false, nullptr},
        {"only the heights are display modes", true, false, true, "widths"},
        {"neither is", true, false, false, "width and height"},
        {"only the widths are", true, true, false, "heights"},
        {"both are", true, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WsScanResult r;
        r.w_imms = {300};
        r.h_imms = {200};
        // The report goes by the flags and does not check the numbers itself: in the last case 300
        // and 200 are marked as display modes and the note stays away.
        r.imms_discovered = c.discovered;
        r.w_canonical = c.w_canonical;
        r.h_canonical = c.h_canonical;
        // The note belongs between the head and the first kind.
        std::string expected = head + (c.subject != nullptr ? note(c.subject) : "") + kinds;
        if (!c.discovered) {
            // 25 is the length of "discovered from the image"; the closing bracket after it stays.
            // Change both together if the wording changes.
            expected.replace(expected.find("discovered from the image"), 25, "configured");
        }
        EXPECT_EQ(ws_report_text(r, AnalysisDb{}, 15), expected);
    }
}

TEST(WidescreenReport, ConsoleListsAtMostTopSitesPerKind) {
    // Returns how many site rows were printed and the line about the rest, or an empty string
    // where there is no such line.
    const auto sites_in = [](std::size_t count, int top) {
        WsScanResult r;
        r.w_imms = {320};
        r.h_imms = {240};
        for (std::uint32_t i = 0; i < count; ++i) {
            // The sites share one kind and one confidence, and their texts are single letters, so
            // "   40%  " turns up once per printed row and nowhere else. The count below relies on
            // that.
            r.candidates.push_back({"screen_x_sites", 0x80010000 + 4 * i, 0x80010000, 0, 40, "e", "i"});
        }
        const std::string text = ws_report_text(r, AnalysisDb{}, top);
        std::size_t rows = 0;
        for (std::size_t at = text.find("   40%  "); at != std::string::npos;
             at = text.find("   40%  ", at + 1)) {
            ++rows;
        }
        // Six spaces and an ellipsis mark the line about the rest. It is cut at its newline, which
        // leaves the text to compare.
        const std::size_t more = text.find("      \u2026 ");
        const std::string more_line =
            more == std::string::npos ? "" : text.substr(more, text.find('\n', more) - more);
        return std::make_pair(rows, more_line);
    };
    // The remainder is the count less the rows shown: 20 sites with top 15 leave 5. A negative top
    // acts as 0, so -2 reports 20 more and not 22. When every site fits there is no line at all,
    // rather than one saying 0 more.
    struct Case {
        const char* name;
        std::size_t count;
        int top;
        std::size_t rows;
        const char* more;
    } const cases[] = {
        {"20 with top 15", 20, 15, 15, "      \u2026 5 more"},
        {"exactly 15", 15, 15, 15, ""},
        {"top 0", 20, 0, 0, "      \u2026 20 more"},
        {"negative top lists none", 20, -2, 0, "      \u2026 20 more"},
        {"none", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [rows, more] = sites_in(c.count, c.top);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(more, c.more);
    }
}

TEST(WidescreenReport, SitesJson) {
    Scratch dir;
    std::string err;
    // The test does not create out/deeper; the writer has to make the missing directories itself.
    const std::filesystem::path path = dir / "out/deeper/widescreen_sites.json";
    ASSERT_TRUE(write_ws_sites_json(sample(), path, err)) << err;
    // Candidates keep the order of the scan here, unlike in the other two outputs, so the 40% site
    // stays last despite its low address. Addresses are decimal numbers: 0x80010000 is 2147549184.
    // No gate applies, and the site without a function record is written like the others.
    EXPECT_EQ(
        read_bytes(path),
        "{\n"
        "  \"schema\": \"quillfer widescreen sites v1\",\n"
        "  \"static_only\": true,\n"
        "  \"imms_discovered\": false,\n"
        "  \"w_canonical\": true,\n"
        "  \"h_canonical\": true,\n"
        "  \"w_imms\": [320,321],\n"
        "  \"h_imms\": [240],\n"
        "  \"extent_funcs\": [2147549184],\n"
        "  \"candidates\": [\n"
        "    {\"kind\": \"bias_sites\", \"pc\": 2147549200, \"func\": 2147549184, \"partner\": 2147549204, "
        "\"confidence\": 95, \"instr\": \"addiu   $t2, $a0, 64\", \"evidence\": \"masked-u16 X window: +64 "
        "bias, sltiu 448 = W(320) + 2*64\"},\n"
        "    {\"kind\": \"range_sites\", \"pc\": 2147549204, \"func\": 2147549184, \"partner\": 2147549200, "
        "\"confidence\": 95, \"instr\": \"sltiu   $t3, $t2, 448\", \"evidence\": \"masked-u16 X window: +64 "
        "bias, sltiu 448 = W(320) + 2*64\"},\n"
        "    {\"kind\": \"screen_x_sites\", \"pc\": 2147549252, \"func\": 2147549248, \"partner\": 0, "
        "\"confidence\": 70, \"instr\": \"sltiu   $v0, $a0, 320\", \"evidence\": \"W compare in a GTE "
        "function with no height compare \u2014 outside auto_screen_x's reach\"},\n"
        "    {\"kind\": \"a1_sites\", \"pc\": 2147549208, \"func\": 2147549184, \"partner\": 2147549212, "
        "\"confidence\": 65, \"instr\": \"nop\", \"evidence\": \"takes $a1; repurposable nop 1 word(s) "
        "before `addu` folds it into a coordinate (GTE/extent context)\"},\n"
        "    {\"kind\": \"screen_x_sites\", \"pc\": 2147483904, \"func\": 2147483904, \"partner\": 0, "
        "\"confidence\": 40, \"instr\": \"odd \\\"text\\\" \\\\ here\", \"evidence\": \"W compare in a "
        "non-GTE function; verify before use \\\"quoted\\\" \\\\ kept\"}\n"
        "  ]\n"
        "}\n");

    // Writes over the longer file from above. The exact match shows that nothing of the old
    // content survives, and that an empty candidate list keeps its line break between the
    // brackets.
    ASSERT_TRUE(write_ws_sites_json(WsScanResult{}, path, err)) << err;
    EXPECT_EQ(read_bytes(path),
              "{\n  \"schema\": \"quillfer widescreen sites v1\",\n  \"static_only\": true,\n"
              "  \"imms_discovered\": false,\n  \"w_canonical\": false,\n  \"h_canonical\": false,\n"
              "  \"w_imms\": [],\n  \"h_imms\": [],\n  \"extent_funcs\": [],\n  \"candidates\": [\n  ]\n}\n");
}

// Ends with the table header, so the keys that follow belong to [widescreen.cull]. It is a plain
// char pointer: a sum of literals needs a std::string on one side, hence the wrapping in the next
// test.
const char* const kTomlHead =
    "# [widescreen] candidates from `quillfer-analyze --scan-widescreen`.\n"
    "# Static analysis only \u2014 no runtime, trace, or overlay capture was read.\n"
    "#\n"
    "# These are CANDIDATES. Every one satisfies the instruction form\n"
    "# code_generator requires, so none can break the build, but only\n"
    "# playtesting shows whether a site is the right one to widen.\n"
    "# Paste into game.toml and cut what does not help.\n"
    "\n"
    "[widescreen.cull]\n";

// Expected only when the immediates were discovered, directly above the two immediate lists.
const char* const kDiscoveredLines =
    "# Discovered from the image: width/height compare immediates scored by\n"
    "# CO-OCCURRENCE in the same function (the screen-extent signature),\n"
    "# weighted toward GTE code and the console's real display modes.\n"
    "# Verify before trusting \u2014 extra entries only widen what auto_screen_x\n"
    "# considers, but a wrong one widens the wrong compare.\n";

// Builds each expected file from shared pieces, so a case shows just what the gate lets in. The
// sample's confidences are 95, 95, 70, 65 and 40.
TEST(WidescreenReport, CullBlockAtTheGate) {
    const std::string imms = "screen_w_imms = [\"0x140\", \"0x141\"]\nscreen_h_imms = [\"0xF0\"]\n";
    // Each kind is a heading, one comment row per site with instruction and evidence, then the
    // list itself. Both 95% sites pass at gate 70 and at gate 0.
    const std::string windows =
        "\n# Horizontal-margin adds (addi/addiu).\n"
        "#   0x80010010  addiu   $t2, $a0, 64         masked-u16 X window: +64 bias, sltiu 448 = W(320) + "
        "2*64\n"
        "bias_sites = [\"0x80010010\"]\n"
        "\n# X window compares paired with the bias above (sltiu).\n"
        "#   0x80010014  sltiu   $t3, $t2, 448        masked-u16 X window: +64 bias, sltiu 448 = W(320) + "
        "2*64\n"
        "range_sites = [\"0x80010014\"]\n";
    // Kept apart from its heading because at gate 0 another row comes between the two.
    const std::string gte_x =
        "#   0x80010044  sltiu   $v0, $a0, 320        W compare in a GTE function with no height compare "
        "\u2014 outside auto_screen_x's reach\n";
    const std::string screen_x_head =
        "\n# W compares outside any screen-extent funnel \u2014 auto_screen_x cannot reach these.\n";
    // Confidence 65 puts this site under the default gate, so it shows up at gate 0 alone.
    const std::string a1 =
        "\n# Repurposable nops before a caller-supplied margin joins an X term.\n"
        "#   0x80010018  nop                          takes $a1; repurposable nop 1 word(s) before `addu` "
        "folds it into a coordinate (GTE/extent context)\n"
        "a1_sites = [\"0x80010018\"]\n";
    // The trailing remark counts extent_funcs. With none, the line ends after "true", as the next
    // test expects.
    const std::string auto_line =
        "auto_screen_x = true   # 1 function(s) carry the screen-extent signature\n";
    struct Case {
        const char* name;
        int gate;
        std::string body;
    } const cases[] = {
        {"default gate: no $a1 site, no plain screen-x site", 70,
         auto_line + imms + windows + screen_x_head + gte_x + "screen_x_sites = [\"0x80010044\"]\n"},
        {"gate 0: every site, by address within a kind", 0,
         auto_line + imms + windows + screen_x_head +
             "#   0x80000100  odd \"text\" \\ here            W compare in a non-GTE function; verify before "
             "use \"quoted\" \\ kept\n" +
             gte_x + "screen_x_sites = [\"0x80000100\", \"0x80010044\"]\n" + a1},
        {"above every site: the header and the immediates only", 96, auto_line + imms},
    };
    // The cases share one file name, so each write has to replace the previous file completely.
    Scratch dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        ASSERT_TRUE(write_ws_sites_toml(sample(), dir / "ws.toml", c.gate, err)) << err;
        EXPECT_EQ(read_bytes(dir / "ws.toml"), kTomlHead + c.body);
    }
}

// The warning needs discovery and at least one list without a display mode. Here the widths are
// fine and the heights are not, which is enough.
TEST(WidescreenReport, CullBlockOfDiscoveredImmediates) {
    Scratch dir;
    std::string err;
    WsScanResult r;
    r.imms_discovered = true;
    r.w_imms = {320};
    r.h_imms = {200};
    r.w_canonical = true;
    ASSERT_TRUE(write_ws_sites_toml(r, dir / "guess.toml", 70, err)) << err;
    EXPECT_EQ(read_bytes(dir / "guess.toml"),
              std::string(kTomlHead) + "auto_screen_x = true\n" +
                  "# WARNING: these do not match a console display mode \u2014 treat as a guess.\n" +
                  kDiscoveredLines + "screen_w_imms = [\"0x140\"]\nscreen_h_imms = [\"0xC8\"]\n");
    // Only this flag changes, and with it the warning line goes; the remarks on discovery stay.
    r.h_canonical = true;
    ASSERT_TRUE(write_ws_sites_toml(r, dir / "modes.toml", 70, err)) << err;
    EXPECT_EQ(read_bytes(dir / "modes.toml"),
              std::string(kTomlHead) + "auto_screen_x = true\n" + kDiscoveredLines +
                  "screen_w_imms = [\"0x140\"]\nscreen_h_imms = [\"0xC8\"]\n");
    // A default result counts as configured, so it gets neither warning nor remarks, although both
    // canonical flags are false. Empty lists are written as [], where the console prints its
    // message about missing immediates instead.
    ASSERT_TRUE(write_ws_sites_toml(WsScanResult{}, dir / "empty.toml", 70, err)) << err;
    EXPECT_EQ(read_bytes(dir / "empty.toml"),
              std::string(kTomlHead) + "auto_screen_x = true\nscreen_w_imms = []\nscreen_h_imms = []\n");
}

TEST(WidescreenReport, WritersThatCannotWriteSaySo) {
    Scratch dir;
    const std::filesystem::path plain = dir.write("plain", "keep");
    // The parent is a regular file, so no directory can be made for the target.
    const std::filesystem::path under_file = plain / "widescreen_sites.json";
    // A directory already holds the name of the target, so it cannot be opened as a file.
    std::filesystem::create_directories(dir / "taken.toml");
    std::string err;
    EXPECT_FALSE(write_ws_sites_json(sample(), under_file, err));
    EXPECT_EQ(err, "cannot write " + under_file.string());
    // Cleared so that the second message is judged without the text of the first.
    err.clear();
    EXPECT_FALSE(write_ws_sites_toml(sample(), dir / "taken.toml", 70, err));
    EXPECT_EQ(err, "cannot write " + (dir / "taken.toml").string());
    // The failed JSON write must leave the file that stood in its way untouched.
    EXPECT_EQ(read_bytes(plain), "keep");
}

}  // namespace
}  // namespace Quillfer::Analysis
