// The window's and the loop's rules.
#include "launcher/ui/model/window_model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// SDL's drivers that draw into memory only; SDL picks them when no window system answers.
constexpr std::array<std::string_view, 2> kHeadlessDrivers = {"offscreen", "dummy"};

// SDL compares driver names without case.
bool same_name(std::string_view a, std::string_view b) {
    // Ranges of different length are unequal, so a mere prefix of a driver's name does not match.
    return std::ranges::equal(a, b, [](char x, char y) {
        // tolower is undefined for negative values, which a plain char above 127 may be; hence the
        // casts.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool names_driver(std::string_view list, std::string_view driver) {
    while (true) {
        // Takes the list entry by entry: "x11,dummy" is compared as "x11", then "dummy". Without a
        // comma, substr takes the whole rest and that entry is the last. Blanks around a name are
        // not trimmed and prevent a match.
        const std::size_t comma = list.find(',');
        if (same_name(list.substr(0, comma), driver)) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

bool lacks_display(std::string_view driver, const std::optional<std::string>& requested) {
    const bool headless =
        std::ranges::any_of(kHeadlessDrivers, [&](std::string_view d) { return same_name(d, driver); });
    // Driver "offscreen" with "x11" requested lacks a display; driver "dummy" with "x11,dummy"
    // requested does not, as it was asked for. An unset request counts as not asking.
    return headless && !(requested && names_driver(*requested, driver));
}

std::string no_display_message(const std::vector<UnopenedDisplay>& unopened) {
    if (unopened.empty()) return "No display found: DISPLAY or WAYLAND_DISPLAY must be set";
    std::string text = "Could not open display";
    // The first entry follows the opening words directly and later ones start with "; display ",
    // so two failures read as one sentence.
    const char* separator = " ";
    for (const UnopenedDisplay& d : unopened) {
        text += separator;
        text += "\"" + d.display + "\" (" + std::string(d.variable) + "): " + d.reason;
        separator = "; display ";
    }
    return text;
}

bool may_idle(const IdleFacts& facts) {
    // All four conditions must hold in the same frame; the third quiet frame is the first that may
    // lead to a wait.
    return facts.quiet_frames >= kSettleFrames && facts.input_cooldown <= 0 && !facts.animating &&
           !facts.installing;
}
