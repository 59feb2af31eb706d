// The keyboard and mouse picture's key layout and geometry, and the texts fitted to its key caps.
#include "launcher/ui/model/controls_layout.h"

#include <algorithm>
#include <utility>

namespace {

// Each cap has the key's name, the text drawn on it and its width in units. This row adds up to
// 1.5 + 10 + 2 = 13.5, and the next two rows reach the same sum, which keeps their right edges in
// line.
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
// Only 11.75 units wide; it starts at the left like the others and ends short of them.
constexpr KeyCap kRow3[] = {{"Left Ctrl", "Ctrl", 1.5f},
                            {"Left Alt", "Alt", 1.25f},
                            {"Space", "Espacio", 6.25f},
                            {"Right Alt", "Alt", 1.25f},
                            {"Right Ctrl", "Ctrl", 1.5f}};

// Keyboard width in units: the rows' plus the arrow block beside them; the rows' alone.
constexpr float kKeyboardUnits = 17.7f;
// Must stay the width of the widest row above: the compact layout divides the available width by
// it, so a wider row would run past the edge.
constexpr float kRowUnits = 13.5f;
constexpr float kMouseColumn = 330.0f;  // room to the right of the keyboard in the wide layout
// Keeps the keys from growing without end in a large window.
constexpr float kMaxUnit = 48.0f;

// The mouse body with its top-left corner at `top_left`, its zones and their text lines.
void place_mouse(ControlsMapLayout& l, Point top_left, float ui) {
    const float mw = kMouseWidth * ui;
    const float mh = kMouseHeight * ui;
    l.mouse = {top_left.x, top_left.y, top_left.x + mw, top_left.y + mh};
    const float left = l.mouse.x0;
    const float top = l.mouse.y0;
    const float right = l.mouse.x1;
    l.mouse_cx = left + mw / 2;
    // The two front buttons end at this height, and the side buttons are placed down from it.
    l.mouse_split = top + 0.42f * mh;
    const float cx = l.mouse_cx;
    const float split = l.mouse_split;
    // Overlaps both front buttons: it reaches 7 to each side of the centre line, while they stop 2
    // short of it.
    const Box wheel = {cx - 7 * ui, top + 18 * ui, cx + 7 * ui, top + 48 * ui};
    // Same order as mouse_zone_rows, so one index serves both. The wheel's box appears twice, for
    // its click and its turn. The side buttons stick out 6 to the left of the body.
    l.zones = {{
        {left + 3 * ui, top + 3 * ui, cx - 2 * ui, split},
        {cx + 2 * ui, top + 3 * ui, right - 3 * ui, split},
        wheel,
        wheel,
        {left - 6 * ui, split + 14 * ui, left + 2 * ui, split + 36 * ui},
        {left - 6 * ui, split + 42 * ui, left + 2 * ui, split + 64 * ui},
    }};
    // Spreads the six text lines evenly over slightly more than the body's height, starting just
    // above its top.
    for (int k = 0; k < 6; ++k)
        l.zone_text[k] = {right + 26 * ui, top - 4 * ui + static_cast<float>(k) * (mh + 8 * ui) / 6};
}

// ---------------------------------------------------------------- cap texts

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A measure of widths at `scale` times the size `width` measures at.
MeasureText scaled(const MeasureText& width, float scale) {
    // Holds `width` by reference, so the result may only be used while that measure exists; the
    // callers here pass it straight on to ellipsize.
    return [&width, scale](std::string_view text) { return width(text) * scale; };
}

// `width` measures at the largest label size. With 54 of room, a label 72 wide at size 12 shrinks
// to 12 * 54 / 72 = 9. If the minimum size stops the shrinking earlier, the text is cut with an
// ellipsis instead.
void fit_label(CapText& text, std::string_view label, const CapRoom& room, const MeasureText& width) {
    const float largest = kCapLabelScale * room.font_size;
    const float room_width = room.width - 6 * room.ui;
    const float full = width(label);
    text.label_size = full > room_width
                          ? std::max(largest * room_width / full, kCapMinLabelScale * room.font_size)
                          : largest;
    text.label = ellipsize(label, room_width, scaled(width, text.label_size / largest));
}

void fit_action(CapText& text, std::string_view action, const CapRoom& room, const MeasureText& width) {
    // Leaves the action fields of `text` as they were, so a key without an action has only its
    // label.
    if (action.empty()) return;
    const float largest = kCapActionScale * room.font_size;
    const float room_width = room.width - 6 * room.ui;
    const float bottom = room.height - 4 * room.ui;
    // What is left under the label, so fit_label must have set label_size before. At ui 1, a cap
    // 48 high with a label of 12 has its bottom at 44 and leaves 44 - (3 + 12 + 1) = 28.
    const float room_height = bottom - (3 * room.ui + text.label_size + 1 * room.ui);
    // the largest size at which `lines` lines, the widest `widest` wide at the largest size, fit
    const auto size_for = [&](float widest, int lines) {
        // Width grows in proportion to size, so one division gives the fitting size. The height is
        // shared by the lines: 28 of room allows two lines of at most 14 each.
        const float by_width = widest > room_width ? largest * room_width / widest : largest;
        return std::min(by_width, room_height / static_cast<float>(lines));
    };
    text.action = {std::string(action)};
    text.action_size = size_for(width(action), 1);
    // size_for never returns more than `largest`, so this means the whole action fits on one line
    // at full size and no split can improve it.
    if (text.action_size >= largest) {
        text.action_top = bottom - text.action_size;
        return;
    }
    // the split with the narrower widest line; it is taken unless one line is over 10% larger, so that
    // a pair such as "Turn left" and "Turn right" breaks alike
    std::vector<std::string> split;
    float split_size = 0;
    // Tries a break at each blank. Only a strictly larger size replaces the best one, so the first
    // of equal breaks wins; an action of one word leaves `split` empty.
    for (std::size_t blank = action.find(' '); blank != std::string_view::npos;
         blank = action.find(' ', blank + 1)) {
        const std::string_view first = trim_blanks(action.substr(0, blank));
        const std::string_view second = trim_blanks(action.substr(blank + 1));
        const float size = size_for(std::max(width(first), width(second)), 2);
        if (!first.empty() && !second.empty() && size > split_size) {
            split = {std::string(first), std::string(second)};
            split_size = size;
        }
    }
    // action_size is still the one-line size here. With 54 of room, an action 90 wide at size 12
    // gets 7.2 on one line; broken into halves at most 48 wide it keeps 12, so the split is taken.
    if (!split.empty() && split_size >= kCapSplitShare * text.action_size) {
        text.action = std::move(split);
        text.action_size = split_size;
    }
    const float smallest = kCapMinActionScale * room.font_size;
    // Too small to read even at the better choice: the split is dropped, and the whole action goes
    // back on one line at the smallest size, cut to the room as measured at that size.
    if (text.action_size < smallest) {
        text.action_size = smallest;
        text.action = {ellipsize(action, room_width, scaled(width, smallest / largest))};
    }
    // The lines are stacked up from the bottom margin, each as high as the text size: two lines of
    // 12 above a bottom of 44 start at 20.
    text.action_top = bottom - text.action_size * static_cast<float>(text.action.size());
}

}  // namespace

const std::array<std::span<const KeyCap>, kKeyRowCount> kRows = {kRow0, kRow1, kRow2, kRow3};
// Same order as arrow_cells in controls_map_layout, which places them by index.
const std::array<KeyCap, 4> kArrowKeys = {{
    {"Up", "Arriba", 1},
    {"Left", "Izq", 1},
    {"Down", "Abajo", 1},
    {"Right", "Der", 1},
}};

ControlsMapLayout controls_map_layout(float available_width, float ui) {
    ControlsMapLayout l;
    // The mouse goes beside the keyboard only if the keys keep at least the compact unit after
    // giving up its column: at ui 1, a width of 1038 leaves (1038 - 330) / 17.7 = 40 per unit.
    l.wide = (available_width - kMouseColumn * ui) / kKeyboardUnits >= kCompactUnit * ui;
    const float keys_width = l.wide ? available_width - kMouseColumn * ui : available_width;
    // When even the full width gives too small a unit, the arrows move below the keyboard. The
    // width is then divided by 13.5 units instead of 17.7, which makes the keys larger.
    l.compact = !l.wide && keys_width / kKeyboardUnits < kCompactUnit * ui;
    l.unit = std::min(keys_width / (l.compact ? kRowUnits : kKeyboardUnits), kMaxUnit * ui);
    // Rows keep a minimum height when the keys get narrow, so that a cap can be taller than one
    // unit is wide.
    l.pitch = std::max(l.unit, kMinRowPitch * ui);
    l.gap = 4 * ui;
    const float u = l.unit;
    const float p = l.pitch;

    for (int i = 0; i < kKeyRowCount; ++i) {
        float x = 0;
        const float y = static_cast<float>(i) * p;
        for (const KeyCap& key : kRows[i]) {
            // The gap is taken off the right and bottom of each cap, while `x` moves on by the
            // full width. With a unit of 40 and a gap of 4, Tab spans 0 to 56 and Q 60 to 96.
            l.keys[i].push_back({x, y, x + key.width * u - l.gap, y + p - l.gap});
            x += key.width * u;
        }
    }
    const float mh = kMouseHeight * ui;
    // Shared by the compact layout's arrows and the mouse of both narrow layouts, which then stand
    // side by side.
    const float below = 4 * p + 24 * ui;  // the top of what goes under the keyboard
    // beside the two bottom rows, or under the keyboard's right end
    const Point corner = l.compact ? Point{(kRowUnits - 3) * u, below} : Point{14.2f * u, 2 * p};
    // Up sits alone over the middle of the lower three. The block is three units wide, so from
    // 14.2 it ends at 17.2, the keyboard's right edge used below.
    const Point arrow_cells[4] = {{corner.x + u, corner.y},
                                  {corner.x, corner.y + p},
                                  {corner.x + u, corner.y + p},
                                  {corner.x + 2 * u, corner.y + p}};
    for (int i = 0; i < 4; ++i)
        l.arrows[i] = {arrow_cells[i].x, arrow_cells[i].y, arrow_cells[i].x + u - l.gap,
                       arrow_cells[i].y + p - l.gap};

    // Beside the keyboard the mouse is centred on the four rows; below it, the 10 on the left
    // leaves room for the side buttons that stick out.
    place_mouse(l, l.wide ? Point{17.2f * u + 28 * ui, (4 * p - mh) / 2} : Point{10 * ui, below}, ui);
    const float keyboard_width = (l.compact ? kRowUnits : 17.2f) * u;
    // The narrow width keeps room for the mouse and its texts even if the keyboard is narrower.
    // The height covers the mouse or two arrow rows, whichever is taller.
    l.size = l.wide ? Point{kMouseColumn * ui + 17.2f * u, std::max(mh, 4 * p) + 10 * ui}
                    : Point{std::max(260 * ui + kMouseWidth * ui, keyboard_width),
                            below + std::max(mh, 2 * p) + 16 * ui};
    return l;
}

// Each measure must give widths at its own text's largest size, because the fitting scales down
// from there. The label goes first: the action gets the height it leaves.
CapText fit_cap_text(std::string_view label, std::string_view action, const CapRoom& room,
                     const MeasureText& label_width, const MeasureText& action_width) {
    CapText text;
    fit_label(text, label, room, label_width);
    fit_action(text, action, room, action_width);
    return text;
}
