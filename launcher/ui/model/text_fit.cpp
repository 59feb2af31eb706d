// Texts and rows fitted to the room they have.
#include "launcher/ui/model/text_fit.h"

#include <algorithm>
#include <vector>

namespace {

// A UTF-8 continuation byte (10xxxxxx) never starts a character.
bool starts_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

std::string cut_with_ellipsis(std::string_view text, std::size_t end) {
    // An end of 0 keeps nothing and yields the bare ellipsis. Blanks before the cut go, so "ab cd"
    // cut at 3 becomes "ab...".
    std::string_view kept = text.substr(0, end);
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
    return std::string(kept) + std::string(kEllipsis);
}

}  // namespace

std::string ellipsize(std::string_view text, float max_width, const MeasureText& measure) {
    if (measure(text) <= max_width) return std::string(text);
    if (measure(kEllipsis) > max_width) return "";
    // the ends of the text's beginnings, one per character; a longer beginning is never narrower
    std::vector<std::size_t> ends;
    // Starts at 1 because the empty beginning is handled by low == 0 below. In "año" the ñ takes
    // two bytes, so the ends are 1 and 3 and no cut can split it. The full length is left out: the
    // whole text is already known not to fit.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (starts_character(text[i])) ends.push_back(i);
    std::size_t low = 0;  // ends[0..low) fit
    std::size_t high = ends.size();
    // Binary search keeps the calls to measure few. Entries from high on do not fit. With 5 ends
    // of which 3 fit, mid goes 2 (fits), 4 (too wide), 3 (too wide), and low stops at 3, the
    // number that fit.
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (measure(cut_with_ellipsis(text, ends[mid])) <= max_width)
            low = mid + 1;
        else
            high = mid;
    }
    return cut_with_ellipsis(text, low == 0 ? 0 : ends[low - 1]);
}

std::string wrap_words(std::string_view text, float max_width, const MeasureText& measure) {
    std::string wrapped;
    std::string line;
    const auto end_line = [&] {
        if (line.empty()) return;
        if (!wrapped.empty()) wrapped += '\n';
        // A line of several words was measured before it grew, so ellipsize returns it whole; only
        // a single word wider than max_width gets cut.
        wrapped += ellipsize(line, max_width, measure);
        line.clear();
    };
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        // The last word has no blank after it and takes the rest. Without that case npos + 1 would
        // wrap to 0, nothing would be removed and the loop would not end.
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
        // Leading or doubled blanks give empty words; skipping them leaves one blank between
        // words.
        if (word.empty()) continue;
        const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        // An empty line takes its first word whatever its width, so an overlong word gets a line
        // of its own and no empty line precedes it.
        if (!line.empty() && measure(longer) > max_width) {
            end_line();
            line = word;
        } else {
            line = longer;
        }
    }
    end_line();
    return wrapped;
}

float help_wrap_x(float column, float width, float right_edge) {
    return std::min(column + width, right_edge);
}

SidePanelLayout side_panel_layout(float panel_height, float rows_top, int rows, float spacing_y, float ui) {
    SidePanelLayout layout;
    layout.bottom_line = panel_height - 18 * ui - 44 * ui - 26 * ui;
    // Avoids dividing by zero; bottom_line is already set and the row sizes stay 0.
    if (rows <= 0) return layout;
    const float room = layout.bottom_line - rows_top - 6 * ui;
    // At ui 1, a height of 600 and rows_top 200 give bottom_line 512 and room 306. Eight rows get
    // a pitch of 38.25; twelve would get 25.5 and are raised to 26, so the minimum wins over the
    // room.
    layout.row_pitch = std::clamp(room / static_cast<float>(rows), 26 * ui, 40 * ui);
    layout.row_height = std::max(layout.row_pitch - spacing_y, 0.0f);
    return layout;
}

LinesFit fit_lines(int lines, float line_height, float room, float spacing, float min_spacing) {
    if (lines <= 0) return {0, spacing};
    // n lines have n - 1 gaps, none after the last.
    const auto needed = [&](int n, float gap) {
        return static_cast<float>(n) * line_height + static_cast<float>(n - 1) * gap;
    };
    if (needed(lines, spacing) <= room) return {lines, spacing};
    if (lines > 1) {
        // Spreads what the lines leave over the gaps. Five lines of 20 in a room of 120 get (120 -
        // 100) / 4 = 5 each. One line has no gap, hence the check that keeps the divisor above 0.
        const float gap = (room - static_cast<float>(lines) * line_height) / static_cast<float>(lines - 1);
        if (gap >= min_spacing) return {lines, std::min(gap, spacing)};
    }
    // The full count has already failed at this point, so the search starts one lower. Five lines
    // of 20 in 90 with min_spacing 2 end at four: 80 + 6 = 86. It can reach 0.
    int count = lines - 1;
    while (count > 0 && needed(count, min_spacing) > room) --count;
    return {count, min_spacing};
}
