// The controls section's rules, over the sixteen pad button rows.
#include "launcher/ui/model/bindings.h"

#include <algorithm>

#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_maps.h"

namespace {

struct PadName {
    const char* name;
    const char* label;
};
// Looked up by exact name in pad_source_label, so the order carries no meaning; the labels are the
// Spanish source texts that T translates when one is shown.
constexpr std::array<PadName, 16> kPadNames = {{
    {"a", "A"},
    {"b", "B"},
    {"x", "X"},
    {"y", "Y"},
    {"back", "Back/View"},
    {"start", "Start/Menu"},
    {"leftshoulder", "LB"},
    {"rightshoulder", "RB"},
    {"lefttrigger", "LT"},
    {"righttrigger", "RT"},
    {"leftstick", "L3 (stick izq.)"},
    {"rightstick", "R3 (stick der.)"},
    {"dpup", "Cruceta arriba"},
    {"dpdown", "Cruceta abajo"},
    {"dpleft", "Cruceta izquierda"},
    {"dpright", "Cruceta derecha"},
}};

// Only A to Z are folded, so the bytes of an accented letter must match exactly. The sizes are
// compared first because std::equal reads as many characters from `b` as `a` has.
bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Caps the loops at the sixteen rows and at the list's own length, so a short list is never read
// past its end.
int rows_of(const std::vector<std::string>& keys) {
    return std::min(static_cast<int>(keys.size()), kPadButtonCount);
}

}  // namespace

std::string pad_source_label(const std::string& name) {
    for (const PadName& known : kPadNames)
        if (name == known.name) return T(known.label);
    return name;
}

std::vector<bool> key_conflicts(const std::vector<std::string>& keys) {
    // Sized to the whole list, not to `n`: entries past the sixteenth keep their place and stay
    // false.
    std::vector<bool> clash(keys.size(), false);
    const int n = rows_of(keys);
    for (int r = 0; r < n; ++r) {
        if (keys[r] == "None") continue;
        // Every row is checked against all the others, so both sides of a clash are flagged: Q, E,
        // Q gives true, false, true. Letter case counts here, unlike in bound_rows.
        for (int o = 0; o < n; ++o)
            if (o != r && keys[o] == keys[r]) clash[r] = true;
    }
    return clash;
}

std::vector<int> bound_rows(const std::vector<std::string>& keys, std::string_view key_name) {
    std::vector<int> rows;
    const int n = rows_of(keys);
    for (int r = 0; r < n; ++r)
        if (keys[r] != "None" && same_ascii_ignoring_case(keys[r], key_name)) rows.push_back(r);
    return rows;
}

int mouse_target_row(std::string_view target) {
    for (int r = 0; r < kPadButtonCount; ++r)
        if (target == kPadButtons[r].key) return r;
    return -1;
}

std::array<MouseZoneRow, kMouseZoneCount> mouse_zone_rows(const MouseSettings& mouse) {
    // `index` is the position in mouse.buttons, not the zone's. The row is tested before it
    // indexes kPadButtons, since -1 means no button.
    const auto button = [&](const char* label, std::size_t index) {
        const int row = mouse_target_row(mouse.buttons[index]);
        return MouseZoneRow{label, row, row >= 0 ? kPadButtons[row].action : "Nada"};
    };
    // The wheel turn has no entry in mouse.buttons: its row is always that of "select", with a
    // text of its own. It sits fourth, so the side buttons are zones 4 and 5 but settings 3 and 4.
    return {{
        button("Clic izquierdo", 0),
        button("Clic derecho", 1),
        button("Clic rueda", 2),
        {"Girar rueda", mouse_target_row("select"), "Arma anterior / siguiente"},
        button("Lateral atrás", 3),
        button("Lateral adelante", 4),
    }};
}
