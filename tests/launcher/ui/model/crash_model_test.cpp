// The crash screen's rows and heading, in both languages.
#include "launcher/ui/model/crash_model.h"

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "launcher/settings/crash_report.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Turns the rows into plain pairs, so that a whole list is compared with std::pair's own equality.
// The order is kept, which means a row in the wrong place fails as surely as a wrong text.
Rows as_pairs(const std::vector<CrashRow>& rows) {
    Rows out;
    for (const CrashRow& row : rows) out.emplace_back(row.label, row.value);
    return out;
}

// A field left at its default gives no row, and an exit code of 0 counts as such a default: the
// build-only case expects a single row. Rows come in a fixed order, the exit code first and the
// build last.
TEST(CrashRows, ShowOnlyFieldsWithValues) {
    CrashInfo full;
    full.exit_code = 3;
    full.reason = "guard";
    full.exit_origin = "runtime";
    full.frame = "1234";
    full.last_func_addr = "0x80012345";
    full.build = "release abc";
    CrashInfo negative;
    // Taken as 32 unsigned bits this is 4294967296 - 1073741819 = 3221225477, which is 0xC0000005,
    // the text both languages expect.
    negative.exit_code = -1073741819;  // a Windows access violation read as a signed number
    CrashInfo high;
    high.exit_code = int64_t{0x1C0000005};  // only the low 32 bits count
    CrashInfo only_build;
    // Conversion marks inside a value have to come out unchanged. Used as a format string, this
    // text would make printf read arguments that were not passed.
    only_build.build = "%s %n";

    struct Case {
        const char* name;
        // Null stands for a default CrashInfo. The other pointers refer to the locals above, which
        // outlive the table.
        const CrashInfo* info;
        Rows spanish;
        Rows english;
    };
    const Case kCases[] = {
        {"every field",
         &full,
         {{"Código de salida", "0x00000003"},
          {"Motivo", "guard"},
          {"Origen", "runtime"},
          {"Cuadro", "1234"},
          {"Última función", "0x80012345"},
          {"Build", "release abc"}},
         {{"Exit code", "0x00000003"},
          {"Reason", "guard"},
          {"Source", "runtime"},
          {"Frame", "1234"},
          {"Last function", "0x80012345"},
          {"Build", "release abc"}}},
        {"negative code", &negative, {{"Código de salida", "0xC0000005"}}, {{"Exit code", "0xC0000005"}}},
        {"code above 32 bits", &high, {{"Código de salida", "0xC0000005"}}, {{"Exit code", "0xC0000005"}}},
        {"exit code 0 and a build only", &only_build, {{"Build", "%s %n"}}, {{"Build", "%s %n"}}},
        {"nothing", nullptr, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CrashInfo info = c.info != nullptr ? *c.info : CrashInfo{};
        EXPECT_EQ(as_pairs(crash_rows(info)), c.spanish);
        // The language is global state. The Spanish expectation comes first in the loop body, so
        // the language must be back to Spanish before the next case and before the tests that
        // follow.
        set_lang(Lang::English);
        EXPECT_EQ(as_pairs(crash_rows(info)), c.english);
        set_lang(Lang::Spanish);
    }
}

TEST(CrashHeading, NamesTheGame) {
    EXPECT_EQ(crash_heading("Vexmoor"), "Vexmoor se cerró por un error");
}

// One column is kept while room - rows · pitch is at least three lines of box. With six rows and
// 212 of room, one column would leave 212 - 162 = 50, under 87, so the rows go into two columns of
// three and the box gets 212 - 81 = 131. A single row stays in one column even when the box is
// short, because a second column would save no line.
TEST(CrashReportLayout, RowsGoSideBySideWhenOneColumnWouldLeaveTheBoxLessThanThreeLines) {
    // Sizes at scale 1: rows 27 apart; three lines of the detail box are 3 · 27 - 10 of item spacing plus
    // 2 · 8 of padding. Between the rows' top and the box's bottom, the smallest window leaves 212 and the
    // first size 339 (its paragraph is one line shorter).
    constexpr float kPitch = 27;
    constexpr float kThreeLines = 87;
    struct Case {
        const char* name;
        int rows;
        float room;
        // Lines are the length of the longer column: five rows in two columns make three lines,
        // not two and a half.
        int columns, lines;
        float box_height;
    };
    const Case kCases[] = {
        {"the smallest window, all six rows", 6, 212, 2, 3, 131},
        {"the smallest window, five rows: the first column is the longer", 5, 212, 2, 3, 131},
        {"the smallest window, three rows", 3, 212, 1, 3, 131},
        {"the first size, all six rows", 6, 339, 1, 6, 177},
        {"exactly three lines left", 5, 5 * kPitch + kThreeLines, 1, 5, kThreeLines},
        {"a pixel less", 5, 5 * kPitch + kThreeLines - 1, 2, 3, 2 * kPitch + kThreeLines - 1},
        {"one row stays one", 1, 50, 1, 1, 23},
        {"no rows", 0, 212, 1, 0, 212},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CrashReportLayout layout = crash_report_layout(c.rows, c.room, kPitch, kThreeLines);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.lines, c.lines);
        EXPECT_FLOAT_EQ(layout.box_height, c.box_height);
    }
}

}  // namespace

namespace {

TEST(TextPieces, CutAtBreaksAndLongLinesWithoutSplittingACharacter) {
    using Pieces = std::vector<std::string>;
    // The pieces are views into the text, so they are copied into strings that can be compared
    // with the expected list. The text itself must stay alive until the copy is done.
    const auto pieces = [](std::string_view text, std::size_t max) {
        Pieces out;
        for (std::string_view p : text_pieces(text, max)) out.emplace_back(p);
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        // The limit counts bytes, not characters. In "ab✓cd" the fourth byte falls inside the
        // three-byte sign, so the cut moves back to "ab" and the sign opens the next piece. Where
        // there are only continuation bytes there is no character start to move back to, and the
        // cut stays at the limit; otherwise the piece would be empty and the text would not
        // advance.
        std::size_t max;
        Pieces expected;
    };
    const Case kCases[] = {
        {"empty", "", 8, {}},
        {"lines", "ab\ncd\n\nef", 8, {"ab", "cd", "", "ef"}},
        {"final break", "ab\n", 8, {"ab"}},
        {"long line", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"two-byte letters are not cut", "añañ", 4, {"aña", "ñ"}},
        {"three-byte sign", "ab✓cd", 4, {"ab", "✓c", "d"}},
        {"a line exactly max long", "abcd\nef", 4, {"abcd", "ef"}},
        {"continuation bytes only", "\x80\x80\x80\x80\x80", 4, {"\x80\x80\x80\x80", "\x80"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieces(c.text, c.max), c.expected);
    }
    // Nothing may be lost or repeated at the cuts: 5000 letters split as 2048 + 2048 + 904 and
    // 3000 as 2048 + 952. The line break itself belongs to no piece, so it is absent from the
    // joined text.
    std::string joined;
    const std::string big = std::string(5000, 'x') + "\n" + std::string(3000, 'y');
    for (const std::string& p : pieces(big, 2048)) joined += p;
    EXPECT_EQ(joined, std::string(5000, 'x') + std::string(3000, 'y'));
}

TEST(CrashButtonStep, TheFirstArrowFramesCopiarReporteAndTheArrowsGoAlongTheRow) {
    // The flags go in the order up, down, left, right.
    const ArrowKeys none{};
    const ArrowKeys up{true, false, false, false};
    const ArrowKeys down{false, true, false, false};
    const ArrowKeys left{false, false, true, false};
    const ArrowKeys right{false, false, false, true};
    const ArrowKeys left_right{false, false, true, true};
    struct Case {
        const char* name;
        // Index of the framed button, 0 to 2 from left to right, or -1 when the frame is on
        // something else. As a result, -1 means that there is no button to move the frame to.
        int at;
        bool shown;
        ArrowKeys keys;
        int expected;
    };
    const Case kCases[] = {
        {"no arrow", 1, true, none, -1},
        {"no arrow, the frame shown on the screen's panel", -1, true, none, 0},
        {"no arrow, the frame hidden on the header", -1, false, none, -1},
        {"the first Down, the frame on the header", -1, true, down, 0},
        {"the first Up, the frame on the header", -1, true, up, 0},
        {"the first Right, the frame hidden on a button", 2, false, right, 0},
        {"Right along the row", 0, true, right, 1},
        {"Right to the last button", 1, true, right, 2},
        {"Right at the row's end stays", 2, true, right, 2},
        {"Left along the row", 2, true, left, 1},
        {"Left at the row's start stays", 0, true, left, 0},
        {"Down on a button stays", 1, true, down, 1},
        {"Up on a button stays", 2, true, up, 2},
        {"Left and Right together", 1, true, left_right, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crash_button_step(c.at, c.shown, c.keys), c.expected);
    }
}

}  // namespace
