// The library's pure rules.
#include "launcher/ui/model/library_model.h"

#include <algorithm>
#include <cstddef>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/ui/model/picture.h"
#include "launcher/ui/model/text_fit.h"

// Picks the library's selected game, moves selection and keyboard frame, words the cards' status
// lines and computes the cards' geometry. For the frame, library_spot turns a focused id into a
// place, from which library_frame_step handles Up and Down and library_side_step Left and Right.
// For the text, card_geometry comes first, make_text_room then shrinks its cover by what
// card_text_need asks for, and fit_card_text spreads the lines. Nothing is stored here: each
// result goes back to the caller.
int first_selected_game(std::span<const GameEntry> games) {
    int best = 0;
    int64_t best_time = 0;
    for (std::size_t i = 0; i < games.size(); ++i) {
        // Strictly greater: the first game wins a tie, and index 0 stays when no time is above
        // zero or the list is empty.
        if (games[i].last_played > best_time) {
            best_time = games[i].last_played;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool nav_allowed(int input_cooldown, CaptureMode capture_mode, bool text_input, bool popup_open) {
    return input_cooldown == 0 && capture_mode == CaptureMode::kNone && !text_input && !popup_open;
}

int step_selection(int selected, int n, bool left, bool right) {
    // Also guards the remainders below against a division by zero.
    if (n <= 0) return selected;
    // Adding n keeps the left operand from going negative: from 0 of 3, Left gives 2. Left and
    // Right together cancel out.
    if (left) selected = (selected - 1 + n) % n;
    if (right) selected = (selected + 1) % n;
    return selected;
}

int follow_keyboard_frame(int selected, bool stepped, bool frame_moved, int framed_card) {
    // A step already made this frame wins over the frame's position, so one key press cannot move
    // the selection twice.
    if (stepped || !frame_moved || framed_card < 0) return selected;
    return framed_card;
}

LibrarySpot library_spot(const LibraryItems& items, unsigned focus) {
    // Tested first, so that an item whose id is 0 never matches a missing focus.
    if (focus == 0) return {};
    if (focus == items.bottom_bar[0] || focus == items.bottom_bar[1]) return {LibrarySpot::Kind::kBottomBar};
    for (std::size_t i = 0; i < items.cards.size(); ++i) {
        const std::array<unsigned, 3>& card = items.cards[i];
        const int k = static_cast<int>(i);
        if (focus == card[0]) return {LibrarySpot::Kind::kCardMain, k};
        if (focus == card[1]) return {LibrarySpot::Kind::kCardRow, k, 0};
        if (focus == card[2]) return {LibrarySpot::Kind::kCardRow, k, 1};
    }
    return {};
}

namespace {

// The range is checked before indexing, so a card of -1 or one past the end counts as unusable.
bool row_usable(const CardRows& rows, int card) {
    return card >= 0 && static_cast<std::size_t>(card) < rows.size() && rows[static_cast<std::size_t>(card)];
}

// The card's row at `column`, or its main button when the row cannot be used.
LibrarySpot row_or_main(const CardRows& rows, int card, int column) {
    if (row_usable(rows, card)) return {LibrarySpot::Kind::kCardRow, card, column};
    return {LibrarySpot::Kind::kCardMain, card};
}

}  // namespace

LibrarySpot library_frame_step(LibrarySpot at, bool frame_shown, int selected, bool up, bool down,
                               const CardRows& rows) {
    using Kind = LibrarySpot::Kind;
    // Opposite keys cancel out, and without cards there is nowhere to go.
    if (up == down || rows.empty()) return {};
    if (!frame_shown) return {Kind::kCardMain, selected};
    if (at.kind == Kind::kCardMain && down)
        return row_usable(rows, at.card) ? LibrarySpot{Kind::kCardRow, at.card}
                                         : LibrarySpot{Kind::kBottomBar};
    if (at.kind == Kind::kCardRow)
        return down ? LibrarySpot{Kind::kBottomBar} : LibrarySpot{Kind::kCardMain, at.card};
    // From the bar the frame returns to the selected card, whichever card it came down from.
    if (at.kind == Kind::kBottomBar && up) return row_or_main(rows, selected, 0);
    return {};
}

LibraryMove library_side_step(LibrarySpot at, bool frame_shown, int selected, bool left, bool right,
                              const CardRows& rows) {
    const int n = static_cast<int>(rows.size());
    if (left == right || n == 0) return {selected, {}};
    // The range check keeps a spot from a longer card list out of the steps below.
    if (frame_shown && at.kind == LibrarySpot::Kind::kCardRow && at.card >= 0 && at.card < n) {
        if (right && at.column == 0) return {at.card, {LibrarySpot::Kind::kCardRow, at.card, 1}};
        if (left && at.column == 1) return {at.card, {LibrarySpot::Kind::kCardRow, at.card, 0}};
        const int card = step_selection(at.card, n, left, right);
        // The neighbour is entered from the near side. With three cards, Right from column 1 of
        // card 2 wraps to column 0 of card 0; Left from column 0 of card 0 lands on column 1 of
        // card 2.
        return {card, row_or_main(rows, card, right ? 0 : 1)};
    }
    const int card = step_selection(selected, n, left, right);
    // With a single card the step wraps onto itself, so the frame is left alone.
    if (card == selected) return {selected, {}};
    return {card, {LibrarySpot::Kind::kCardMain, card}};
}

StatusLine install_status(const GameEntry& game) {
    if (game.exe.empty()) return {false, "", T("No instalado")};
    // Compares the last path component alone; the folders above it do not matter.
    if (game.build_dir.filename() == "build-release") return {true, "", T("Listo para jugar")};
    return {true, "", T("Listo (build de diagnóstico)")};
}

StatusLine disc_line(const DiscStatus& disc, int k, int m) {
    StatusLine line;
    line.label = m == 1 ? std::string(T("Disco: ")) : std::string(T("Disco ")) + std::to_string(k) + ": ";
    const bool same = disc.serial == disc.expected;
    // A disc that reads well but carries another serial is not ok; its text then shows both
    // serials.
    line.ok = disc.ok && same;
    if (disc.ok && same) {
        line.text = disc.serial;
    } else if (disc.ok) {
        line.text = std::string(T("serial ")) + disc.serial + T(" (esperado ") + disc.expected + ")";
    } else {
        line.text = disc.message.empty() ? std::string(T("no verificado")) : disc.message;
    }
    return line;
}

std::string meta_line(const GameEntry& game) {
    std::string line = std::to_string(game.year) + " · " + game.region;
    if (!game.revision.empty()) line += " " + game.revision;
    if (game.discs.size() > 1) line += " · " + std::to_string(game.discs.size()) + T(" discos");
    return line;
}

PlayTimeParts play_time_parts(int64_t last_played, int64_t play_seconds) {
    PlayTimeParts parts;
    parts.last = last_played < 1 ? std::string(T("Nunca jugado"))
                                 : date_text(last_played, T("Último: %d-%m-%Y %H:%M"));
    // Zero or negative seconds leave `played` empty, which play_time_text relies on to drop the
    // separator.
    if (play_seconds > 0 && play_seconds < 60) {
        parts.played = T("Jugado: menos de 1 min");
    } else if (play_seconds >= 60) {
        const int64_t hours = play_seconds / 3600;
        // Leftover seconds are cut off: 3725 s reads "1 h 2 min", and 125 s just "2 min".
        const int64_t minutes = (play_seconds % 3600) / 60;
        parts.played = T("Jugado: ");
        if (hours > 0) parts.played += std::to_string(hours) + " h ";
        parts.played += std::to_string(minutes) + T(" min");
    }
    return parts;
}

std::string play_time_text(int64_t last_played, int64_t play_seconds) {
    const PlayTimeParts parts = play_time_parts(last_played, play_seconds);
    return parts.played.empty() ? parts.last : parts.last + " · " + parts.played;
}

CardTextFit fit_card_text(int status_lines, bool play_time_too_wide, float room, float line_height,
                          float spacing, float min_spacing) {
    const int lines = status_lines + 1;
    // The play time takes two lines only when every line then fits; otherwise it counts as one, so
    // that it does not push a status line out.
    if (play_time_too_wide) {
        const LinesFit split = fit_lines(lines + 1, line_height, room, spacing, min_spacing);
        if (split.count == lines + 1) return {true, split.count, split.spacing};
    }
    const LinesFit whole = fit_lines(lines, line_height, room, spacing, min_spacing);
    return {false, whole.count, whole.spacing};
}

CardGeometry card_geometry(float w, float h, int n, float ui) {
    CardGeometry card;
    if (n <= 0) return card;
    // n cards have n - 1 gaps: three cards in 936 at scale 1 lose 36 and are 300 wide.
    card.width = (w - static_cast<float>(n - 1) * 18 * ui) / static_cast<float>(n);
    card.height = h - 84 * ui;
    // The height share limits the cover on low cards: a card 300 by 400 gets 168.75 from its
    // width, one 300 by 300 gets 144.
    card.cover_height = std::min(card.width * 9 / 16, card.height * 0.48f);
    card.buttons_y = card.height - 18 * ui - 2 * 44 * ui - 10 * ui;
    return card;
}

float card_text_top(const CardGeometry& geo, float ui) {
    return geo.cover_height + 14 * ui;
}

float card_text_bottom(const CardGeometry& geo, float ui) {
    return geo.buttons_y - 8 * ui;
}

float card_text_need(int status_lines, bool play_time_too_wide, float line_height, float ui) {
    const int lines = status_lines + (play_time_too_wide ? 2 : 1);
    // Must count lines as fit_card_text does, or the cover gives up the wrong height. Four lines
    // have three gaps.
    return static_cast<float>(lines) * line_height + static_cast<float>(lines - 1) * kCardMinSpacing * ui;
}

CardGeometry make_text_room(CardGeometry geo, float need, float ui) {
    const float missing = need - (card_text_bottom(geo, ui) - card_text_top(geo, ui));
    // The inner minimum keeps a cover already below kCardMinCover at its height instead of growing
    // it. The text can therefore still lack room afterwards, and fit_card_text has to cope.
    if (missing > 0)
        geo.cover_height =
            std::max(geo.cover_height - missing, std::min(geo.cover_height, kCardMinCover * ui));
    return geo;
}

int cover_grey(bool selected, bool hovered) {
    return selected ? 255 : hovered ? 215 : 150;
}

// An empty collection needs none.
bool needs_discs(std::span<const GameEntry> games) {
    return std::any_of(games.begin(), games.end(), [](const GameEntry& g) { return !g.discs_ok(); });
}

std::string discs_toast(int n) {
    if (n < 1) return T("No encontré discos de Vexmoor en esa carpeta");
    return std::string(T("Encontré ")) + std::to_string(n) + T(" disco(s) de la colección");
}

std::vector<int> install_queue_for(std::span<const GameEntry> games) {
    std::vector<int> queue;
    // Indexes into `games`, in ascending order; they hold only while that list keeps its order.
    for (std::size_t i = 0; i < games.size(); ++i)
        if (games[i].discs_ok() && games[i].exe.empty()) queue.push_back(static_cast<int>(i));
    return queue;
}

// Inverse of lang_setting. Any other text, "auto" included, gives item 0, so an unknown setting
// turns into "auto" when it is written back.
int lang_item(const std::string& lang) {
    if (lang == "es") return 1;
    if (lang == "en") return 2;
    return 0;
}

const char* lang_setting(int item) {
    if (item == 1) return "es";
    if (item == 2) return "en";
    return "auto";
}
