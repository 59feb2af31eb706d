// The keyboard and mouse picture's geometry: the key caps with their key names, and where caps, mouse
// body, mouse zones and their text lines go for an available width. Sizes are pixels at scale `ui`,
// relative to the picture's top-left corner.
#pragma once

#include <array>
#include <span>
#include <vector>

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

// The picture is wide (mouse to the right of the keyboard) from this available width on, at scale 1.
inline constexpr float kWideLayoutWidth = 870.0f;
inline constexpr float kMouseWidth = 96.0f;
inline constexpr float kMouseHeight = 170.0f;

struct ControlsMapLayout {
    bool wide = false;
    float unit = 0;  // one key unit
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
