// Fitting texts and rows into the room the window leaves them: a text cut to a width with an ellipsis
// or wrapped at its blanks, the column where a help line wraps, the game page's side panel rows, and how many
// lines of a text block fit a height.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The drawn width of a text in the font in use.
using MeasureText = std::function<float(std::string_view)>;

// What ends a cut text; the launcher's fonts hold Latin-1 only, which has no ellipsis character.
inline constexpr std::string_view kEllipsis = "...";

// The text when it fits max_width; otherwise its longest beginning that fits with kEllipsis after it,
// cut between UTF-8 characters and without the blanks before the cut; kEllipsis alone when no character
// fits beside it, and "" when not even kEllipsis fits.
std::string ellipsize(std::string_view text, float max_width, const MeasureText& measure);

// The text in lines no wider than max_width, joined by '\n': broken at blanks, as many words on a line
// as fit, one blank between them; a word wider than max_width alone is cut as ellipsize cuts it.
std::string wrap_words(std::string_view text, float max_width, const MeasureText& measure);

// The x where a help line that starts at `column` wraps: `width` further right, but never past the
// right edge of the room it is drawn in.
float help_wrap_x(float column, float width, float right_edge);

// The side panel of the game page, in its own coordinates (y from the panel's top).
struct SidePanelLayout {
    float bottom_line = 0;  // top of the hint line; the play button follows it
    float row_pitch = 0;    // from one section row's top to the next one's
    float row_height = 0;   // the row's own height: the pitch less the item spacing drawn after it
};

// The panel `panel_height` high whose section rows start at rows_top, for `rows` rows with spacing_y
// of item spacing after each, at the interface scale `ui`: the bottom line is 18·ui + 44·ui + 26·ui
// above the panel's bottom, and the pitch shares the room down to 6·ui above it, kept in 26·ui..40·ui.
SidePanelLayout side_panel_layout(float panel_height, float rows_top, int rows, float spacing_y, float ui);

// How many of `lines` lines, each line_height high, fit `room`, and the spacing between them: the full
// `spacing` when all fit with it, else less, down to min_spacing; then as many as fit at min_spacing.
struct LinesFit {
    int count = 0;
    float spacing = 0;
};
LinesFit fit_lines(int lines, float line_height, float room, float spacing, float min_spacing);
