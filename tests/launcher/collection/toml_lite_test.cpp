// The TOML-lite reader's line rules, the value helpers, and the line reader.
#include "launcher/collection/toml_lite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/launcher/support/scratch.h"

using test_support::ScratchDir;
using test_support::write_file;

namespace {

// "table|key=raw" per stored value, in document order.
std::vector<std::string> dump(const tl::Doc& doc) {
    std::vector<std::string> out;
    // Both levels come out in sorted order, and the expected lists rely on that: blocks written as
    // a, b, a are listed a#0, a#1, b#0, and the line "= 3" comes first because its key is empty,
    // though it is last in its text.
    for (const auto& [table, keys] : doc) {
        for (const auto& [key, raw] : keys) out.push_back(table + "|" + key + "=" + raw);
    }
    return out;
}

// Header cases fix how table names form. A missing closing bracket is tolerated, a dotted name
// stays one flat string, and a [[name]] block gets a zero-based number counted per name. An empty
// block still uses up its number, so the second [[game]] is game#1 even when game#0 stores
// nothing.
TEST(ReadToml, LineRules) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    };
    // The array cases pin how a value spans lines. It stays open when its first line has more [
    // than ], and each later line is joined with one space, so an empty line leaves two. A later
    // line with a closing ] ends it even if the total is still uneven: "[[1, 2], [3" and then "]"
    // hold three [ and two ]. Hence an unfinished array swallows the next [video] header, and b =
    // 1 lands in the unnamed table. Quotes do not hide brackets from the count, but comments are
    // cut before it.
    const Case kCases[] = {
        {"keys before any header",
         "name = \"Vexmoor\"\n[collection]\nx = 1\n",
         {"|name=\"Vexmoor\"", "collection|x=1"}},
        {"blanks inside the brackets", "[  video  ]\nscale = 4\n", {"video|scale=4"}},
        {"header with a comment", "[video] # the picture\nscale = 4\n", {"video|scale=4"}},
        {"header without its bracket", "[video\nscale = 4\n", {"video|scale=4"}},
        {"text after the bracket ignored", "[video] junk = 1\nscale = 4\n", {"video|scale=4"}},
        {"dotted header is one table",
         "[controller.mouse_camera]\nyaw = 2\n",
         {"controller.mouse_camera|yaw=2"}},
        {"array blocks are numbered",
         "[[game]]\nid = \"a\"\n[[game]]\nid = \"b\"\n",
         {"game#0|id=\"a\"", "game#1|id=\"b\""}},
        {"an empty block leaves a gap", "[[game]]\n[[game]]\nid = \"b\"\n", {"game#1|id=\"b\""}},
        {"counts are per name",
         "[[a]]\nx = 1\n[[b]]\nx = 2\n[[a]]\nx = 3\n",
         {"a#0|x=1", "a#1|x=3", "b#0|x=2"}},
        {"array header trimmed, unclosed", "[[ game ]]\nx = 1\n[[pkg\ny = 2\n", {"game#0|x=1", "pkg#0|y=2"}},
        {"a header alone makes no table", "[empty]\n[video]\nx = 1\n[empty2]\n", {"video|x=1"}},
        {"quoted text keeps its #", "title = \"A # B\" # note\n", {"|title=\"A # B\""}},
        {"value kept raw",
         "a = 'C:\\dir' \nb = { x = 1 }\nc = 0x1F\n",
         {"|a='C:\\dir'", "|b={ x = 1 }", "|c=0x1F"}},
        {"first = splits", "a = b = c\n", {"|a=b = c"}},
        {"keys are not validated", "\"a b\" = 1\nx.y = 2\n= 3\n", {"|=3", "|\"a b\"=1", "|x.y=2"}},
        {"empty value", "a =\n", {"|a="}},
        {"lines without = skipped", "just words\n# [video]\n\n  \t\nb = 1\n", {"|b=1"}},
        {"CR LF lines", "[video]\r\nscale = 4\r\n", {"video|scale=4"}},
        {"later value wins", "a = 1\na = 2\n", {"|a=2"}},
        {"multi-line array",
         "discs = [\n  \"SLUS_1\",\n  \"SLUS_2\" ]\nx = 1\n",
         {"|discs=[ \"SLUS_1\", \"SLUS_2\" ]", "|x=1"}},
        {"empty line in a pending value adds a blank", "a = [\n\n\"x\"]\n", {"|a=[  \"x\"]"}},
        {"comments inside a pending value are cut", "a = [ # [\n\"x\", # ]\n]\n", {"|a=[ \"x\", ]"}},
        {"a header ends a pending value", "a = [\n\"x\",\n[video]\nb = 1\n", {"|a=[ \"x\", [video]", "|b=1"}},
        {"balanced nested value", "a = [[1, 2], [3]]\n", {"|a=[[1, 2], [3]]"}},
        {"two opened, one closed", "a = [[1, 2], [3\n]\n", {"|a=[[1, 2], [3 ]"}},
        {"brackets in quotes are counted", "a = [\"x[\"]\nb = 1\n]\n", {"|a=[\"x[\"] b = 1 ]"}},
        {"unclosed at the end is dropped", "a = 1\nb = [\n\"x\",\n", {"|a=1"}},
        {"unbalanced under the empty key", "= [\nb = 1\n", {"|b=1"}},
        {"no final line end", "[v]\na = 1", {"v|a=1"}},
        {"bytes pass through", "t = \"\xC3\xB1\xFF\"\n", {"|t=\"\xC3\xB1\xFF\""}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(tl::parse_toml(c.text)), c.expected);
    }
}

TEST(ReadToml, ReadsFilesAndTreatsTheUnopenableAsEmpty) {
    ScratchDir dir;
    write_file(dir / "game.toml", "[game]\ndiscs = [\"SLUS_007.48\",\n\"SLUS_008.12\"]\n");
    tl::Doc doc = tl::read_toml(dir / "game.toml");
    EXPECT_EQ(tl::toml_array(tl::get(doc, "game", "discs")),
              (std::vector<std::string>{"SLUS_007.48", "SLUS_008.12"}));
    EXPECT_TRUE(tl::read_toml(dir / "missing.toml").empty());
    // On Linux a directory can be opened for reading and only the read fails, so it needs a check
    // apart from the missing path. /dev/null opens and ends at once.
    EXPECT_TRUE(tl::read_toml(dir.path()).empty());
    EXPECT_TRUE(tl::read_toml("/dev/null").empty());
}

TEST(TomlValues, GetBoolIntFloat) {
    // One document serves all three getters, so the same raw text can be read as different types:
    // oct = 010 is 8 as an integer, where a leading zero means octal, but 10 as a float.
    tl::Doc doc = tl::parse_toml(
        "t = true\nf = false\nT = True\none = 1\nq = \"true\"\n"
        "oct = 010\nhex = 0x1F\nHEX = 0X1f\nnine = 08\ntail = 12abc\nqint = \"5\"\nbig = 2147483648\n"
        "max = 2147483647\nmin = -2147483648\nbelow = -2147483649\nhuge = 99999999999999999999\n"
        "wrap = 4294967296\nplus = +7\nneghex = -0x10\nword = abc\nempty =\nhexonly = 0x\n"
        "f1 = 1.5\nf2 = -2e3\nf3 = 0x1p4\nf4 = inf\nf5 = NaN\nf6 = 1e39\nf7 = 1e-50\nf8 = 3.5xyz\n"
        "f9 = INFINITY\nf10 = .5\n");
    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    };
    // T is asked for with both defaults to show that the default comes back, not a fixed false.
    // Only lowercase, unquoted words count as booleans.
    const BoolCase kBools[] = {{"t", false, true},     {"f", true, false},    {"T", false, false},
                               {"T", true, true},      {"one", false, false}, {"q", false, false},
                               {"missing", true, true}};
    for (const BoolCase& c : kBools) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tl::get_bool(doc, "", c.key, c.def), c.expected);
    }
    struct IntCase {
        const char* key;
        int expected;  // -77 is the default given
    };
    // Parsing stops at the first character that does not fit: 12abc gives 12, 08 gives 0 because 8
    // is no octal digit, and 0x gives the 0 before the x. Text with no leading number gives the
    // default, and so does a value outside 32 bits; 4294967296 would become 0 if it were merely
    // cut to 32 bits.
    const IntCase kInts[] = {{"oct", 8},         {"hex", 31},     {"HEX", 31},   {"nine", 0},
                             {"tail", 12},       {"qint", -77},   {"big", -77},  {"max", 2147483647},
                             {"min", INT32_MIN}, {"below", -77},  {"huge", -77}, {"wrap", -77},
                             {"plus", 7},        {"neghex", -16}, {"word", -77}, {"empty", -77},
                             {"missing", -77},   {"hexonly", 0},  {"t", -77}};
    for (const IntCase& c : kInts) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tl::get_int(doc, "", c.key, -77), c.expected);
    }
    struct FloatCase {
        const char* key;
        float expected;  // 9.25 is the default given
    };
    // 1e39 is above the float range and 1e-50 is too small for any nonzero float, and both give
    // the default instead of infinity or zero. Infinity written as a word is accepted.
    const FloatCase kFloats[] = {{"f1", 1.5f},  {"f2", -2000.0f}, {"f3", 16.0f},    {"f4", INFINITY},
                                 {"f6", 9.25f}, {"f7", 9.25f},    {"f8", 3.5f},     {"f9", INFINITY},
                                 {"f10", 0.5f}, {"word", 9.25f},  {"empty", 9.25f}, {"qint", 9.25f},
                                 {"oct", 10.0f}};
    for (const FloatCase& c : kFloats) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tl::get_float(doc, "", c.key, 9.25f), c.expected);
    }
    // NaN never compares equal, even to itself, so it cannot sit in the table above.
    EXPECT_TRUE(std::isnan(tl::get_float(doc, "", "f5", 9.25f)));
}

TEST(TomlValues, GetStrAndTomlString) {
    struct Case {
        const char* raw;
        const char* expected;
    };
    const Case kCases[] = {
        {"\"plain\"", "plain"},
        {"\"a # b\"", "a # b"},
        {"'C:\\juegos\\vm1'", "C:\\juegos\\vm1"},
        {"\"C:\\\\juegos\\\\vm1\"", "C:\\juegos\\vm1"},
        {"\"a\\tb\\nc\"", "a\tb\nc"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"\\q\\u00e9\"", "qu00e9"},
        {"\"abc", "ab"},
        {"'abc", "'abc"},
        {"\"\"", ""},
        {"''", ""},
        {"\"ab\\\"", "ab\\"},
        {"\"\\", ""},
        {"'", "'"},
        {"\"", "\""},
        {"42", "42"},
        {"true", "true"},
        {"[\"a\"]", "[\"a\"]"},
        {"\"\xC3\xB1\"", "\xC3\xB1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(tl::toml_string(c.raw), c.expected);
        tl::Doc doc;
        doc["t"]["k"] = c.raw;
        EXPECT_EQ(tl::get_str(doc, "t", "k", "def"), c.expected);
    }
    // A key with no text after = counts as missing and gives the default, unlike the quoted empty
    // strings above, which are real values and give an empty result.
    tl::Doc doc = tl::parse_toml("[t]\nempty =\n");
    EXPECT_EQ(tl::get_str(doc, "t", "empty", "def"), "def");
    EXPECT_EQ(tl::get_str(doc, "t", "missing", "def"), "def");
    EXPECT_EQ(tl::get(doc, "t", "missing"), "");
    EXPECT_EQ(tl::get(doc, "nope", "empty"), "");
}

TEST(TomlValues, TomlArray) {
    using V = std::vector<std::string>;
    struct Case {
        const char* raw;
        V expected;
    };
    const Case kCases[] = {
        {"[\"SLUS_007.48\", \"SLUS_008.12\"]", {"SLUS_007.48", "SLUS_008.12"}},
        {"[1, 2, 3]", {}},
        {"[\"a\", 1, 'b']", {"a", "b"}},
        {"[\"a\\\"b\", \"c\"]", {"a\"b", "c"}},
        {"['C:\\dir\\', \"q\"]", {"C:\\dir\\", "q"}},
        {"[\"x\", \"open", {"x"}},
        {"[\"x\", \"y\\", {"x"}},
        {"[\"a\\\\\", \"b\"]", {"a\\", "b"}},
        {"[]", {}},
        {"", {}},
        {"[ \"a\", \"b\", ]", {"a", "b"}},
        {"\"solo\"", {"solo"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(tl::toml_array(c.raw), c.expected);
    }
}

TEST(TomlText, TrimStripCommentQuote) {
    EXPECT_EQ(tl::trim(" \t\r\n a b \n\r\t "), "a b");
    // Only space, tab, CR and LF are trimmed; vertical tab and form feed stay.
    EXPECT_EQ(tl::trim("\va\f"), "\va\f");
    EXPECT_EQ(tl::trim(" \t "), "");

    struct Case {
        const char* text;
        const char* expected;
    };
    // The blank before a comment stays, so callers must trim afterwards. A # counts only outside
    // quotes: \" keeps a basic string open, while in 'x\'#' the second single quote closes the
    // literal and the # starts a comment. An unclosed quote protects the rest of the line.
    const Case kComments[] = {
        {"a = 1 # c", "a = 1 "},
        {"a = \"x#y\" # c", "a = \"x#y\" "},
        {"a = \"x\\\"#\" # c", "a = \"x\\\"#\" "},
        {"a = \"x\\#\" # c", "a = \"x\\#\" "},
        {"a = 'x\\'#'", "a = 'x\\'"},
        {"a = 'it\"s' # c", "a = 'it\"s' "},
        {"a = \"open # x", "a = \"open # x"},
        {"# all", ""},
        {"no comment", "no comment"},
    };
    for (const Case& c : kComments) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tl::strip_comment(c.text), c.expected);
    }
    EXPECT_EQ(tl::quote("say \"hi\" \\ now"), "\"say \\\"hi\\\" \\\\ now\"");
    EXPECT_EQ(tl::quote("tab\tline\n\xC3\xB1"), "\"tab\tline\n\xC3\xB1\"");
    EXPECT_EQ(tl::quote(""), "\"\"");
    // These texts hold just the characters that quote escapes, so decoding must return each one
    // unchanged.
    for (const char* text : {"C:\\juegos\\vm1", "a \"b\" c", "\\\\", "x\\"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tl::toml_string(tl::quote(text)), text);
    }
}

TEST(ReadLines, SplitsAtLfAndDropsOneCr) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        V expected;
    };
    // The zero-byte case passes its length because building a string from a plain literal would
    // stop at the first zero byte.
    const Case kCases[] = {
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"only one CR removed", "a\r\r\n", {"a\r"}},
        {"empty file", "", {}},
        {"final LF adds no line", "a\n", {"a"}},
        {"blank last line kept", "a\n\n", {"a", ""}},
        {"lone LF", "\n", {""}},
        {"no line end", "a", {"a"}},
        {"lone CR inside kept", "a\rb\n", {"a\rb"}},
        {"zero bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    ScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "f.txt", c.bytes);
        // The old entry shows that a successful read replaces the list instead of appending; the
        // failing reads below must leave it alone.
        V lines = {"old"};
        EXPECT_TRUE(tl::read_lines(dir / "f.txt", lines));
        EXPECT_EQ(lines, c.expected);
    }
    V lines = {"old"};
    EXPECT_FALSE(tl::read_lines(dir / "missing.txt", lines));
    EXPECT_FALSE(tl::read_lines(dir.path(), lines));
    EXPECT_EQ(lines, V{"old"});
}

TEST(ReadFirstLine, TrimsTheFirstLine) {
    ScratchDir dir;
    struct Case {
        const char* bytes;
        const char* expected;
    };
    // A blank first line gives an empty result; the reader does not go on to find text further
    // down.
    const Case kCases[] = {
        {"  1.4.2 \r\nnext\n", "1.4.2"}, {"", ""}, {"\n\nx", ""}, {"vm1_game", "vm1_game"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        write_file(dir / "VERSION", c.bytes);
        EXPECT_EQ(tl::read_first_line(dir / "VERSION"), c.expected);
    }
    EXPECT_EQ(tl::read_first_line(dir / "missing"), "");
    EXPECT_EQ(tl::read_first_line(dir.path()), "");
}

TEST(ReadHead, ReadsUpToTheLimitFromRegularFilesOnly) {
    ScratchDir dir;
    // past the reader's 64 KiB buffer, so a limit inside the second round counts too
    std::string big(200000, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes. Byte 65536 is 5 while
    // byte 0 is 0 (65536 / 251 is 261, which wraps to 5), so a buffer repeated or put in the wrong
    // place shows up.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    write_file(dir / "big", big);
    struct Case {
        const char* name;
        std::size_t max_bytes;
        std::size_t expected_bytes;
    };
    // 70000 ends 4464 bytes into a second 65536-byte round. SIZE_MAX checks that the limit is not
    // taken as an amount to allocate.
    const Case kCases[] = {{"nothing", 0, 0},
                           {"a head", 4096, 4096},
                           {"past one buffer", 70000, 70000},
                           {"the exact size", 200000, 200000},
                           {"more than there is", SIZE_MAX, 200000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tl::read_head(dir / "big", c.max_bytes), big.substr(0, c.expected_bytes));
    }
    write_file(dir / "empty", "");
    EXPECT_EQ(tl::read_head(dir / "empty", 16), "");
    EXPECT_EQ(tl::read_head(dir / "missing", 16), "");
    EXPECT_EQ(tl::read_head(dir.path(), 16), "");
}

}  // namespace
