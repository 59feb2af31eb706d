// Pure rules of the library and the frame around it: the start-up selection, when navigation keys act,
// the texts of a game card, its geometry, and what a discs-folder pick leads to.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "launcher/ui/model/capture_mode.h"

struct DiscStatus;
struct GameEntry;

// The game played last (largest last_played above 0, the earlier one on ties); 0 when none was played.
int first_selected_game(std::span<const GameEntry> games);

// Whether keys and pad buttons may navigate this frame.
bool nav_allowed(int input_cooldown, CaptureMode capture_mode, bool text_input, bool popup_open);

// The selection after Left and/or Right among n games (both may come in one frame); wraps around.
int step_selection(int selected, int n, bool left, bool right);

// The selection once Dear ImGui's keyboard frame has been seen on the cards: a frame that moved onto an
// item of card `framed_card` (-1 none) selects that card, unless Left/Right stepped the selection this
// frame (the frame is then taken to the new card instead).
int follow_keyboard_frame(int selected, bool stepped, bool frame_moved, int framed_card);

// The library's items that the arrow keys move the keyboard frame between, by Dear ImGui id, as the last
// frame drew them: each card's main button (JUGAR or INSTALAR), Configurar and Partidas, and the bottom
// bar's button and check.
struct LibraryItems {
    std::vector<std::array<unsigned, 3>> cards;
    std::array<unsigned, 2> bottom_bar{};
};

// Where the keyboard frame is, as far as the arrow keys care.
struct LibrarySpot {
    enum class Kind : uint8_t { kElsewhere, kCardMain, kCardRow, kBottomBar };
    Kind kind = Kind::kElsewhere;
    int card = -1;
    int column = 0;  // on a card's row: 0 Configurar, 1 Partidas

    bool operator==(const LibrarySpot&) const = default;
};

// The spot of the item `focus` (0 none).
LibrarySpot library_spot(const LibraryItems& items, unsigned focus);

// For each card drawn, whether its Configurar/Partidas row can be used (the game is installed); empty
// when no card is drawn (no game, or no room for the cards).
using CardRows = std::vector<bool>;

// Where Up or Down take the keyboard frame; kElsewhere leaves the step to Dear ImGui, and so does every
// key while no card is drawn, so that the header and the bottom bar are reached as usual. A frame not
// shown yet appears on the selected card's main button. Down from a card's main button goes to the same
// card's Configurar (to the bottom bar when that row cannot be used), Down from the row to the bottom
// bar, Up from the row back to the main button, and Up from the bottom bar to the selected card's
// Configurar (its main button when the row cannot be used): never to another card.
LibrarySpot library_frame_step(LibrarySpot at, bool frame_shown, int selected, bool up, bool down,
                               const CardRows& rows);

// The selection after Left/Right and where they take the keyboard frame (kElsewhere: Dear ImGui's own
// step, the selection unchanged).
struct LibraryMove {
    int selected = 0;
    LibrarySpot to;

    bool operator==(const LibraryMove&) const = default;
};

// Left/Right: on a card's Configurar/Partidas row the frame goes along the row, from Partidas on to the
// next card's Configurar and from Configurar back to the previous card's Partidas (their main button when
// that row cannot be used), selecting the card it reaches; anywhere else they step the selection
// (step_selection) and the frame goes to the new card's main button.
LibraryMove library_side_step(LibrarySpot at, bool frame_shown, int selected, bool left, bool right,
                              const CardRows& rows);

// A status line of a card: its marker ("[OK]" when ok, else "[!]") and its text.
struct StatusLine {
    bool ok = false;
    std::string label;  // "Disco: " or "Disco 2: " for a disc line, "" otherwise
    std::string text;
};

// "Listo para jugar", "Listo (build de diagnóstico)" or "No instalado".
StatusLine install_status(const GameEntry& game);

// The line of disc k (1-based) of m discs.
StatusLine disc_line(const DiscStatus& disc, int k, int m);

// "2001 · NTSC-U v1.1 · 2 discos": year, region, revision when set, disc count when above one.
std::string meta_line(const GameEntry& game);

// "Último: 05-03-2026 21:40 · Jugado: 1 h 2 min" (local time), or "Nunca jugado"; the played part only
// when something was played.
std::string play_time_text(int64_t last_played, int64_t play_seconds);
// The same line's two parts, "Último: ..." or "Nunca jugado" and "Jugado: ..." (empty when nothing was
// played), for a card too narrow for the whole line.
struct PlayTimeParts {
    std::string last;
    std::string played;
};
PlayTimeParts play_time_parts(int64_t last_played, int64_t play_seconds);

// The cards' layout in design pixels times the scale `ui`.
struct CardGeometry {
    float width = 0;
    float height = 0;
    float cover_height = 0;
    float buttons_y = 0;  // the main button's top; Configurar and Partidas are under it
};

// n cards side by side, 18·ui apart, in the available w x h; the cover is 16:9 and at most 48 % high;
// the buttons, 44·ui high and 10·ui apart, end 18·ui above the card's foot.
CardGeometry card_geometry(float w, float h, int n, float ui);

// The room of a card's text block: from 14·ui below the cover down to 8·ui above the buttons.
float card_text_top(const CardGeometry& geo, float ui);
float card_text_bottom(const CardGeometry& geo, float ui);

// The least spacing between a card's text lines, in design pixels.
inline constexpr float kCardMinSpacing = 4.0f;
// The cover is never shortened below this, in design pixels: the title and meta line sit on its foot.
inline constexpr float kCardMinCover = 96.0f;

// The height a card's text block needs to be read whole: status_lines lines, then the play-time line,
// in its two parts when it is too wide, each line line_height high and kCardMinSpacing·ui apart.
float card_text_need(int status_lines, bool play_time_too_wide, float line_height, float ui);

// The geometry with the cover shortened, down to kCardMinCover·ui, until the text room holds `need`
// (the largest need among the cards, so that they stay alike): the cover is a backdrop, while the
// texts are what a player reads.
CardGeometry make_text_room(CardGeometry geo, float need, float ui);

// How a card's text block (status_lines lines, then the play-time line) fits the room above its
// buttons: the play-time line is split into its two parts, one under the other, when it is too wide and
// the room holds the extra line; the spacing shrinks, and the last lines are left out when even the
// least spacing does not make them fit, so that no text runs under a button.
struct CardTextFit {
    bool split_play_time = false;
    int lines = 0;  // lines drawn, the play-time line counting as two when split
    float spacing = 0;
};
CardTextFit fit_card_text(int status_lines, bool play_time_too_wide, float room, float line_height,
                          float spacing, float min_spacing);

// The grey of a cover's tint: bright when selected, a little when hovered, dim otherwise.
int cover_grey(bool selected, bool hovered);

// True when some game lacks a verified disc.
bool needs_discs(std::span<const GameEntry> games);

// The notice after a discs-folder scan that assigned n discs.
std::string discs_toast(int n);

// Games to install after a discs-folder pick, in collection order: discs verified, not installed.
std::vector<int> install_queue_for(std::span<const GameEntry> games);

// The language combo: its shown item for a setting ("es" 1, "en" 2, else 0) and the setting of an item.
int lang_item(const std::string& lang);
const char* lang_setting(int item);
