// The keyboard and mouse picture's geometry: the key caps with their key names, where caps, mouse
// body, mouse zones and their text lines go for an available width, and what each cap prints in the room
// it gets. Sizes are pixels at scale `ui`, relative to the picture's top-left corner.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/model/text_fit.h"

// One key cap: the key name compared with the bindings, the printed label (Spanish; shown through T)
// and its width in key units (a letter key is 1).
struct KeyCap {
    const char* key_name;
    const char* label;
    float width;
};

inline constexpr int kKeyRowCount = 4;
// The four rows of the keyboard, top row first.
extern const std::array<std::span<const KeyCap>, kKeyRowCount> kRows;
// The arrow keys, drawn apart from the rows: Up, Left, Down, Right.
extern const std::array<KeyCap, 4> kArrowKeys;

struct Box {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};
struct Point {
    float x = 0;
    float y = 0;
};

// The smallest key unit at scale 1 that holds the actions' words on the keys beside the arrow block:
// the picture is wide (mouse to the right of the keyboard) while its keys keep this unit, else narrow
// (mouse under the keyboard); a narrow picture whose keys would be smaller is compact (the arrow block
// under the keyboard's right end too, so the keys get the whole width).
inline constexpr float kCompactUnit = 42.0f;
// Key rows are at least this far apart, at scale 1: room for a key name over two lines of action.
inline constexpr float kMinRowPitch = 48.0f;
inline constexpr float kMouseWidth = 96.0f;
inline constexpr float kMouseHeight = 170.0f;

struct ControlsMapLayout {
    bool wide = false;
    bool compact = false;
    float unit = 0;   // one key unit: a letter key's width with its gap
    float pitch = 0;  // from one key row's top to the next one's
    float gap = 0;
    std::array<std::vector<Box>, kKeyRowCount> keys;  // one box per kRows cap
    std::array<Box, 4> arrows;                        // in kArrowKeys order
    Box mouse;                                        // the body
    float mouse_cx = 0;                               // the body's middle line
    float mouse_split = 0;                            // where the buttons end
    std::array<Box, 6> zones;                         // in the order of mouse_zone_rows
    std::array<Point, 6> zone_text;                   // where each zone's two text lines start
    Point size;                                       // the area the picture reserves
};

ControlsMapLayout controls_map_layout(float available_width, float ui);

// What a key cap prints: its key name at the top left, and its action at the bottom, centred.
struct CapText {
    std::string label;
    float label_size = 0;
    std::vector<std::string> action;  // one line, or two split at a blank; none without an action
    float action_size = 0;
    float action_top = 0;  // the first action line's top, from the cap's top
};

// The cap's size and the font size its texts are scaled from (the body font's), at scale `ui`.
struct CapRoom {
    float width = 0;
    float height = 0;
    float font_size = 0;
    float ui = 1;
};

// Sizes relative to CapRoom::font_size: the key name's, shrunk down to its smallest before it is cut
// with an ellipsis; the action's, and the smallest it shrinks to before it is cut.
inline constexpr float kCapLabelScale = 0.78f;
inline constexpr float kCapMinLabelScale = 0.66f;
inline constexpr float kCapActionScale = 0.72f;
inline constexpr float kCapMinActionScale = 0.58f;

// An action too wide for one line at its largest size goes on two lines, split at a blank, when their
// size is at least this share of the size one line gets.
inline constexpr float kCapSplitShare = 0.9f;

// The cap's texts at the largest sizes that fit, the action below the key name: on one line when it fits
// at the largest size, else on one or two lines as kCapSplitShare decides; when no size down to the
// smallest fits, one line at the smallest size cut with kEllipsis. `label_width` and `action_width` give
// widths at the largest sizes; widths scale with the size.
CapText fit_cap_text(std::string_view label, std::string_view action, const CapRoom& room,
                     const MeasureText& label_width, const MeasureText& action_width);
