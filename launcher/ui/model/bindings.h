// Pure rules of the controls section: how a pad binding is shown, which keys clash, which rows a key
// cap stands for, and what each zone of the mouse picture does.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct MouseSettings;

// The shown text of a pad binding: a known button name gets its label (translated), anything else
// (axes with their sign, unknown names) is shown as it is.
std::string pad_source_label(const std::string& name);

// One flag per entry of `keys`: true when another of the sixteen rows has exactly the same key; "None"
// never clashes.
std::vector<bool> key_conflicts(const std::vector<std::string>& keys);

// The rows among the sixteen bound to `key_name` (ASCII case ignored), in increasing order; "None"
// binds nothing.
std::vector<int> bound_rows(const std::vector<std::string>& keys, std::string_view key_name);

// The row of the pad button a mouse button is set to ("l1" gives 8); -1 for "none" or unknown values.
int mouse_target_row(std::string_view target);

// One zone of the mouse picture: its label, the row it acts as (-1 none) and the action text it
// shows (Spanish; the caller translates).
struct MouseZoneRow {
    const char* label;
    int row;
    const char* action;
};
inline constexpr int kMouseZoneCount = 6;

// The six zones in picture order: left, right, wheel click, wheel turn, back and forward side buttons.
std::array<MouseZoneRow, kMouseZoneCount> mouse_zone_rows(const MouseSettings& mouse);
