// Command-line rules of quillfer-analyze: addresses, the seeds file and option reading.
#include "analyze/report/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "tests/analyze/support/scratch.h"

namespace {

using Quillfer::Analysis::Confidence;
namespace fs = std::filesystem;

// Pins how text from the user becomes settings. Address parsing comes first because the seeds file
// and the --entry and --at options follow the same number rules. The seed file tests write real
// files into a scratch folder, while the option tests pass argument lists through parse and
// inspect the returned result, which holds either settings to run with or the exit code and texts
// to print.
TEST(ParseAddr, AsA32BitStrtoul) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    // The base follows the prefix: "010" is octal 8, and "08" fails because 8 is no octal digit.
    // The magnitude must fit 32 bits before a minus wraps it, so "-4294967295" gives 2^32 -
    // 4294967295 = 1. Leading white space is accepted, while anything left after the number, even
    // one space, is refused.
    const Case kCases[] = {
        {"80010000", true, 80010000},
        {"010", true, 8},
        {"0x80010000", true, 0x80010000},
        {"0X8001ABCD", true, 0x8001ABCD},
        {"0xffffffff", true, 0xFFFFFFFF},
        {"4294967295", true, 0xFFFFFFFF},
        {"0", true, 0},
        {"-1", true, 0xFFFFFFFF},
        {"-0x10", true, 0xFFFFFFF0},
        {"+12", true, 12},
        {"  0x10", true, 16},
        {"\t42", true, 42},
        {"-4294967295", true, 1},
        {"", false, 0},
        {"0x", false, 0},
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"12ab", false, 0},
        {"08", false, 0},
        {"0x10 ", false, 0},
        {"-", false, 0},
        {"- 5", false, 0},
        {"--5", false, 0},
        {"0x-5", false, 0},
        {"99999999999999999999999", false, 0},
        {"x10", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The filler value shows that a refused text leaves the output variable untouched.
        std::uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(parse_addr(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 0x5A5A5A5Au);
    }
}

// GoogleTest builds a new fixture object for each test, so every test gets its own scratch folder
// and seeds.txt.
class SeedFile : public testing::Test {
protected:
    analyze_test::ScratchDir scratch;
    fs::path write(const std::string& content) { return scratch.write("seeds.txt", content); }
};

TEST_F(SeedFile, CommentsWordsAndLineEnds) {
    // Text from # onward is dropped, and only the first word of a line counts. The word "helper"
    // is no address and is passed over without a message. Stray carriage returns and a last line
    // without a line end do not disturb the reading.
    const fs::path file = write(
        "0x80010020 # the entry's neighbour\r\n"
        "# a comment line\n"
        "helper\r\n"
        "2147549228 with more words\r\n"
        "\r\n"
        "   0x80010040\t\r\n"
        "0x80010050#glued comment\n"
        "0x80010060\r\r\n"
        "0x80010070");
    // The value already present must survive, because seeds are appended to the caller's list.
    std::vector<std::uint32_t> seeds = {1};
    std::string message;
    ASSERT_TRUE(load_seed_file(file, seeds, message));
    const std::vector<std::uint32_t> expected = {1,          0x80010020, 2147549228u, 0x80010040,
                                                 0x80010050, 0x80010060, 0x80010070};
    EXPECT_EQ(seeds, expected);
    EXPECT_EQ(message, "");
}

TEST_F(SeedFile, EmptyFileAndUnreadablePaths) {
    std::vector<std::uint32_t> seeds;
    std::string message;
    EXPECT_TRUE(load_seed_file(write(""), seeds, message));
    EXPECT_TRUE(seeds.empty());
    // Besides a missing file, a folder is tried: on Linux a folder can often be opened for reading
    // and fails only at the first read, so checking the open alone is not enough.
    for (const fs::path& bad : {scratch / "missing.txt", scratch.path()}) {
        SCOPED_TRACE(bad.string());
        message.clear();
        EXPECT_FALSE(load_seed_file(bad, seeds, message));
        EXPECT_EQ(message, "cannot read " + bad.string());
    }
}

// The list holds the arguments without a program name; its first element is already read as an
// option or the input.
CommandLineResult parse(std::vector<std::string> args) {
    return parse_command_line(args);
}

TEST(CommandLine, ValuesAreTakenVerbatim) {
    // The word after --out is its value even when it looks like an option, so --quiet becomes the
    // folder name and the quiet flag stays off.
    CommandLineResult r = parse({"--out", "--quiet", "game.exe"});
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.settings.out_dir, "--quiet");
    EXPECT_EQ(r.settings.input, "game.exe");
    EXPECT_FALSE(r.settings.quiet);

    // An empty argument does not use up the input position, so the next one is accepted and not
    // refused as a second input.
    r = parse({"", "game.exe"});
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.settings.input, "game.exe");
}

TEST(CommandLine, EveryOptionReachesItsSetting) {
    // Three values also test conversion: "85x" gives 85 from its leading digits, "010" is read as
    // octal 8, and the repeated --entry adds to the list in the order given.
    CommandLineResult r = parse({"g.exe",
                                 "--symbols",
                                 "s.toml",
                                 "--no-refs",
                                 "--exact",
                                 "--emit-symbols",
                                 "--min-confidence",
                                 "medium",
                                 "--emit-symbol-addrs",
                                 "a.txt",
                                 "--emit-ghidra",
                                 "i.py",
                                 "--emit-tsv",
                                 "t.tsv",
                                 "--disasm",
                                 "d.s",
                                 "--at",
                                 "0x80010040",
                                 "--diff",
                                 "old.tsv",
                                 "--quiet",
                                 "--ws-min-confidence",
                                 "85x",
                                 "--top",
                                 "7",
                                 "--entry",
                                 "010",
                                 "--entry",
                                 "0x80010000",
                                 "--out",
                                 "o"});
    ASSERT_TRUE(r.run);
    const RunSettings& s = r.settings;
    EXPECT_EQ(s.options.symbols, "s.toml");
    EXPECT_TRUE(s.no_refs);
    EXPECT_TRUE(s.options.collect_refs);  // cleared by the driver, after reading
    EXPECT_TRUE(s.options.exact);
    EXPECT_TRUE(s.emit_symbols);
    EXPECT_EQ(s.min_confidence, Confidence::medium);
    EXPECT_EQ(s.symbol_addrs_path, "a.txt");
    EXPECT_EQ(s.ghidra_path, "i.py");
    EXPECT_EQ(s.tsv_path, "t.tsv");
    EXPECT_EQ(s.disasm_path, "d.s");
    EXPECT_EQ(s.disasm_at, 0x80010040u);
    EXPECT_EQ(s.diff_path, "old.tsv");
    EXPECT_TRUE(s.quiet);
    // A confidence limit alone does not switch the widescreen scan on.
    EXPECT_FALSE(s.scan_widescreen);
    EXPECT_EQ(s.ws_min_confidence, 85);
    EXPECT_EQ(s.top, 7);
    EXPECT_EQ(s.options.seeds, (std::vector<std::uint32_t>{8, 0x80010000}));
    EXPECT_EQ(s.out_dir, "o");
}

TEST(CommandLine, DefaultsAndConversions) {
    CommandLineResult r = parse({"g.exe"});
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.settings.min_confidence, Confidence::high);
    EXPECT_EQ(r.settings.top, 15);
    EXPECT_EQ(r.settings.ws_min_confidence, 70);
    EXPECT_EQ(r.settings.disasm_at, 0u);
    EXPECT_TRUE(r.settings.options.resolve_jump_tables);
    EXPECT_TRUE(r.settings.options.collect_refs);

    struct Word {
        const char* word;
        Confidence grade;
    };
    // The grade words are matched with case: "Verified" and the empty word both give low and not
    // the default, high.
    for (const Word& w : {Word{"verified", Confidence::verified}, Word{"high", Confidence::high},
                          Word{"medium", Confidence::medium}, Word{"low", Confidence::low},
                          Word{"Verified", Confidence::low}, Word{"", Confidence::low}}) {
        SCOPED_TRACE(w.word);
        EXPECT_EQ(parse({"g.exe", "--min-confidence", w.word}).settings.min_confidence, w.grade);
    }
    struct Number {
        const char* text;
        int value;
    };
    // Leading digits count and the rest is ignored, text without digits gives 0, and numbers
    // beyond the int range stop at its ends. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int before the minus is applied.
    for (const Number& n : {Number{"0", 0}, Number{"-3", -3}, Number{"many", 0}, Number{" 12 rows", 12},
                            Number{"99999999999", 2147483647}, Number{"-99999999999", -2147483647 - 1}}) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(parse({"g.exe", "--top", n.text}).settings.top, n.value);
    }
    // a repeated value option keeps the last value
    EXPECT_EQ(parse({"g.exe", "--top", "3", "--top", "4"}).settings.top, 4);
    EXPECT_EQ(parse({"g.exe", "--out", "a", "--out", "b"}).settings.out_dir, "b");
}

TEST(CommandLine, WidescreenListsAppendAndSetTheScan) {
    // Empty and unreadable items are skipped without failing the list, so the first option gives
    // 0x140 and 321; the second adds 0x141 to them.
    CommandLineResult r = parse({"g.exe", "--ws-w-imms", "0x140,,oops,321", "--ws-w-imms", "0x141"});
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.settings.ws_w_imms, (std::vector<std::uint32_t>{0x140, 321, 0x141}));
    EXPECT_TRUE(r.settings.ws_h_imms.empty());
    EXPECT_TRUE(r.settings.scan_widescreen);

    r = parse({"g.exe", "--ws-h-imms", ",0xF0,0xE0,"});
    EXPECT_EQ(r.settings.ws_h_imms, (std::vector<std::uint32_t>{0xF0, 0xE0}));
    EXPECT_TRUE(r.settings.scan_widescreen);

    // Asking for the sites file is enough to start the scan, even with no immediates listed.
    r = parse({"g.exe", "--emit-ws-sites", "ws.toml"});
    EXPECT_EQ(r.settings.ws_sites_path, "ws.toml");
    EXPECT_TRUE(r.settings.scan_widescreen);
}

TEST(CommandLine, UsageAndErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        bool usage;
        const char* error;
    };
    // Arguments are read from left to right and the first help request or error ends the reading,
    // which is why --help hides a later bad option but not an earlier one. Usage shown because the
    // input is missing exits with 1, and usage that was asked for exits with 0.
    const Case kCases[] = {
        {"nothing", {}, 1, true, ""},
        {"no input", {"--quiet", "--top", "3"}, 1, true, ""},
        {"empty input", {""}, 1, true, ""},
        {"help", {"-h"}, 0, true, ""},
        {"help stops reading", {"--help", "--bogus"}, 0, true, ""},
        {"error before help", {"--bogus", "-h"}, 1, false, "error: unknown option '--bogus'\n"},
        {"lone dash", {"-"}, 1, false, "error: unknown option '-'\n"},
        {"joined value", {"--top=3"}, 1, false, "error: unknown option '--top=3'\n"},
        {"value missing", {"g.exe", "--out"}, 1, false, "error: --out requires a value\n"},
        {"second input", {"a.exe", "b.exe"}, 1, false, "error: unexpected argument 'b.exe'\n"},
        {"bad --at", {"g.exe", "--at", "0x"}, 1, false, "error: bad address '0x'\n"},
        {"bad --entry", {"g.exe", "--entry", "12ab"}, 1, false, "error: bad address '12ab'\n"},
        {"bad --entry before missing value", {"--entry", "x", "--out"}, 1, false, "error: bad address 'x'\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CommandLineResult r = parse(c.args);
        EXPECT_FALSE(r.run);
        EXPECT_EQ(r.exit_code, c.exit_code);
        // Usage goes to standard output in both situations; error texts go to standard error and
        // come without the usage.
        EXPECT_EQ(r.stdout_text, c.usage ? std::string(kUsageText) : "");
        EXPECT_EQ(r.stderr_text, c.error);
    }
}

TEST(CommandLine, UsageTextShape) {
    const std::string text(kUsageText);
    // A line added to or removed from the usage text must be matched here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 37);
    EXPECT_TRUE(text.ends_with("overlay-capture input is consulted.\n"));
    // The dash is spelled as its three UTF-8 bytes, so the check does not depend on the source
    // file's encoding.
    EXPECT_TRUE(text.starts_with("quillfer-analyze \xE2\x80\x94 static function discovery"));
}

}  // namespace
