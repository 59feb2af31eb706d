// Texts and rows fitted to their room: the ellipsis at UTF-8 character boundaries, words wrapped to a
// width, the help line's wrap column, the side panel's rows at the smallest and the usual window, and
// lines fitted to a height.
#include "launcher/ui/model/text_fit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Whether every multi-byte sequence in text is whole.
bool whole_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// 10 pixels per character, 4 per full stop, as a proportional font would; fails the test when asked to
// measure a cut character.
float measure(std::string_view text) {
    EXPECT_TRUE(whole_utf8(text)) << text;
    float width = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        width += c == '.' ? 4.0f : 10.0f;
    }
    return width;
}

// A text fitted to a width, and what it becomes.
struct FitCase {
    const char* name;
    std::string text;
    float width;
    std::string expected;
};

TEST(Ellipsize, CutsBetweenCharactersAndEndsWithTheEllipsis) {
    const FitCase kCases[] = {
        {"fits exactly: the text as it is", "Gráficos", 80, "Gráficos"},
        {"wider room", "Último", 500, "Último"},
        {"cut after a two-byte character", "Gráficos", 42, "Grá..."},
        {"cut before a two-byte character", "Gráficos", 41, "Gr..."},
        {"the first character is multibyte", "Último: 05-03-2026 20:00", 22, "Ú..."},
        {"only the ellipsis", "Último", 12, "..."},
        {"not even the ellipsis", "Último", 11, ""},
        {"blanks before the cut are dropped", "Jugado: 1 h 2 min", 92, "Jugado:..."},
        {"three-byte characters", "€€€ serial", 32, "€€..."},
        {"four-byte characters", "\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE", 22,
         "\xF0\x9F\x8E\xAE..."},
        {"empty text", "", 0, ""},
    };
    for (const FitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = ellipsize(c.text, c.width, measure);
        EXPECT_EQ(out, c.expected);
        EXPECT_LE(measure(out), c.width);
    }
}

TEST(Ellipsize, BytesThatAreNotUtf8AreKeptWithTheCharacterBeforeThem) {
    // a title read from outside may hold anything; one pixel per byte here
    struct Case {
        std::string text;
        float width;
        std::string expected;
    };
    const Case kCases[] = {
        {"\xFF\xFEGr\xC3\xA1", 5, "\xFF\xFE..."},
        {"ab\xC3\xA1\x80xyzw", 7, "ab..."},
        {"ab\xC3\xA1\x80xyzw", 8, "ab\xC3\xA1\x80..."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ellipsize(c.text, c.width, [](std::string_view t) { return static_cast<float>(t.size()); }),
                  c.expected);
    }
}

TEST(WrapWords, BreaksAtBlanksAndCutsOnlyAWordWiderThanTheRoom) {
    const FitCase kCases[] = {
        {"fits: one line", "Girar a la izquierda", 200, "Girar a la izquierda"},
        {"two lines", "Girar a la izquierda", 150, "Girar a la\nizquierda"},
        {"as many words as fit on each line", "Acción (usar, abrir, recoger)", 130,
         "Acción (usar,\nabrir,\nrecoger)"},
        {"a word wider than the room alone is cut", "Paso lateral", 60, "Paso\nlate..."},
        {"blanks collapse", "  Saltar   /  trepar ", 1000, "Saltar / trepar"},
        {"empty text", "", 100, ""},
    };
    for (const FitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = wrap_words(c.text, c.width, measure);
        EXPECT_EQ(out, c.expected);
        std::string_view rest = out;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            EXPECT_LE(measure(rest.substr(0, end)), c.width);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
}

TEST(HelpWrapX, StopsAtTheRightEdge) {
    EXPECT_FLOAT_EQ(help_wrap_x(260, 460, 1100), 720);  // room enough: the full help width
    EXPECT_FLOAT_EQ(help_wrap_x(260, 460, 604), 604);   // the smallest window: the pane's edge
}

TEST(SidePanelLayout, RowsAndTheirSpacingEndAboveTheBottomLine) {
    // Panel heights and the rows' top as the launcher's fonts give them: the panel is the window less
    // 126·ui, the rows start 157.375·ui down; the item spacing is 10·ui.
    struct Case {
        const char* name;
        float window_height, ui;
        float pitch;  // expected
    };
    const Case kCases[] = {
        {"the smallest window", 600, 1.0f, (474 - 88 - 157.375f - 6) / 7},
        {"the first size", 700, 1.0f, 40},
        {"the smallest window at 1.5", 900, 1.5f, 1.5f * (474 - 88 - 157.375f - 6) / 7},
        {"the first size at 2", 1400, 2.0f, 80},
        {"a full-HD window", 1080, 1.0f, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const float panel = c.window_height - 126 * c.ui;
        const float rows_top = 157.375f * c.ui;
        const float spacing = 10 * c.ui;
        const SidePanelLayout l = side_panel_layout(panel, rows_top, 7, spacing, c.ui);
        EXPECT_NEAR(l.row_pitch, c.pitch, 0.01f);
        EXPECT_FLOAT_EQ(l.row_height + spacing, l.row_pitch);
        EXPECT_LE(rows_top + 7 * l.row_pitch, l.bottom_line);
        EXPECT_FLOAT_EQ(l.bottom_line + 26 * c.ui + 44 * c.ui, panel - 18 * c.ui);  // the play button's end
    }
}

TEST(SidePanelLayout, PitchKeepsItsBoundsAndARowNeverGetsANegativeHeight) {
    const SidePanelLayout cramped = side_panel_layout(300, 157, 7, 30, 1.0f);
    EXPECT_FLOAT_EQ(cramped.row_pitch, 26);
    EXPECT_FLOAT_EQ(cramped.row_height, 0);
    EXPECT_FLOAT_EQ(side_panel_layout(2000, 157, 7, 10, 1.0f).row_pitch, 40);
    EXPECT_FLOAT_EQ(side_panel_layout(600, 157, 0, 10, 1.0f).row_height, 0);
}

TEST(FitLines, SpacingShrinksBeforeLinesAreLeftOut) {
    struct Case {
        const char* name;
        int lines;
        float room;
        int count;
        float spacing;
    };
    // lines 17 high, spacing 10, at least 4
    const Case kCases[] = {
        {"room to spare", 4, 200, 4, 10},   {"exactly with full spacing", 4, 98, 4, 10},
        {"tighter spacing", 4, 86, 4, 6},   {"exactly at the least spacing", 4, 80, 4, 4},
        {"one line left out", 4, 79, 3, 4}, {"one line, any room that holds it", 1, 17, 1, 10},
        {"no room", 3, 10, 0, 4},           {"no lines", 0, 100, 0, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const LinesFit fit = fit_lines(c.lines, 17, c.room, 10, 4);
        EXPECT_EQ(fit.count, c.count);
        EXPECT_FLOAT_EQ(fit.spacing, c.spacing);
    }
}

}  // namespace
