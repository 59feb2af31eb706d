// The keyboard and mouse picture's key layout and geometry.
#include "launcher/ui/model/controls_layout.h"

#include <algorithm>

namespace {

constexpr KeyCap kRow0[] = {{"Tab", "Tab", 1.5f}, {"Q", "Q", 1}, {"W", "W", 1},
                            {"E", "E", 1},        {"R", "R", 1}, {"T", "T", 1},
                            {"Y", "Y", 1},        {"U", "U", 1}, {"I", "I", 1},
                            {"O", "O", 1},        {"P", "P", 1}, {"Backspace", "Retroceso", 2}};
constexpr KeyCap kRow1[] = {{"CapsLock", "Bloq", 1.75f},
                            {"A", "A", 1},
                            {"S", "S", 1},
                            {"D", "D", 1},
                            {"F", "F", 1},
                            {"G", "G", 1},
                            {"H", "H", 1},
                            {"J", "J", 1},
                            {"K", "K", 1},
                            {"L", "L", 1},
                            {"Return", "Enter", 2.75f}};
constexpr KeyCap kRow2[] = {{"Left Shift", "Shift", 2.25f},
                            {"Z", "Z", 1},
                            {"X", "X", 1},
                            {"C", "C", 1},
                            {"V", "V", 1},
                            {"B", "B", 1},
                            {"N", "N", 1},
                            {"M", "M", 1},
                            {",", ",", 1},
                            {".", ".", 1},
                            {"Right Shift", "Shift", 2.25f}};
constexpr KeyCap kRow3[] = {{"Left Ctrl", "Ctrl", 1.5f},
                            {"Left Alt", "Alt", 1.25f},
                            {"Space", "Espacio", 6.25f},
                            {"Right Alt", "Alt", 1.25f},
                            {"Right Ctrl", "Ctrl", 1.5f}};

// Keyboard width in units: the widest row plus the arrow block's offset.
constexpr float kKeyboardUnits = 17.7f;
constexpr float kMouseColumn = 330.0f;  // room to the right of the keyboard in the wide layout
constexpr float kMaxUnit = 48.0f;

}  // namespace

const std::array<std::span<const KeyCap>, kKeyRowCount> kRows = {kRow0, kRow1, kRow2, kRow3};
const std::array<KeyCap, 4> kArrowKeys = {{
    {"Up", "Arriba", 1},
    {"Left", "Izq", 1},
    {"Down", "Abajo", 1},
    {"Right", "Der", 1},
}};

ControlsMapLayout controls_map_layout(float available_width, float ui) {
    ControlsMapLayout l;
    l.wide = available_width >= kWideLayoutWidth * ui;
    l.unit = std::min((l.wide ? available_width - kMouseColumn * ui : available_width) / kKeyboardUnits,
                      kMaxUnit * ui);
    l.gap = 4 * ui;
    const float u = l.unit;

    for (int i = 0; i < kKeyRowCount; ++i) {
        float x = 0;
        const float y = static_cast<float>(i) * u;
        for (const KeyCap& key : kRows[i]) {
            l.keys[i].push_back({x, y, x + key.width * u - l.gap, y + u - l.gap});
            x += key.width * u;
        }
    }
    const float ax = 14.2f * u;
    const Point arrow_cells[4] = {{ax + u, 2 * u}, {ax, 3 * u}, {ax + u, 3 * u}, {ax + 2 * u, 3 * u}};
    for (int i = 0; i < 4; ++i)
        l.arrows[i] = {arrow_cells[i].x, arrow_cells[i].y, arrow_cells[i].x + u - l.gap,
                       arrow_cells[i].y + u - l.gap};

    const float mw = kMouseWidth * ui;
    const float mh = kMouseHeight * ui;
    const Point top_left =
        l.wide ? Point{17.2f * u + 28 * ui, (4 * u - mh) / 2} : Point{10 * ui, 4 * u + 24 * ui};
    l.mouse = {top_left.x, top_left.y, top_left.x + mw, top_left.y + mh};
    const float left = l.mouse.x0;
    const float top = l.mouse.y0;
    const float right = l.mouse.x1;
    l.mouse_cx = left + mw / 2;
    l.mouse_split = top + 0.42f * mh;
    const float cx = l.mouse_cx;
    const float split = l.mouse_split;
    const Box wheel = {cx - 7 * ui, top + 18 * ui, cx + 7 * ui, top + 48 * ui};
    l.zones = {{
        {left + 3 * ui, top + 3 * ui, cx - 2 * ui, split},
        {cx + 2 * ui, top + 3 * ui, right - 3 * ui, split},
        wheel,
        wheel,
        {left - 6 * ui, split + 14 * ui, left + 2 * ui, split + 36 * ui},
        {left - 6 * ui, split + 42 * ui, left + 2 * ui, split + 64 * ui},
    }};
    for (int k = 0; k < 6; ++k)
        l.zone_text[k] = {right + 26 * ui, top - 4 * ui + static_cast<float>(k) * (mh + 8 * ui) / 6};

    l.size = l.wide ? Point{kMouseColumn * ui + 17.2f * u, std::max(mh, 4 * u) + 10 * ui}
                    : Point{std::max(260 * ui + mw, 17.2f * u), 4 * u + 24 * ui + mh + 16 * ui};
    return l;
}
