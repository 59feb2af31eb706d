// Crash screen rules: heading, rows and their room.
#include "launcher/ui/model/crash_model.h"

#include <algorithm>
#include <array>

#include "launcher/collection/i18n.h"
#include "launcher/settings/crash_report.h"

// Turns a crash record into heading and rows, shares the height between rows and detail box, cuts
// the detail text into pieces and steps the frame along the buttons. Nothing is kept between
// calls. crash_report_layout needs just a row count, so it works without the texts.
std::string crash_heading(const std::string& title) {
    return title + T(" se cerró por un error");
}

std::vector<CrashRow> crash_rows(const CrashInfo& info) {
    struct Field {
        const char* label;  // translated, except the build's
        const std::string CrashInfo::*value;
        bool translated;
    };
    static constexpr std::array<Field, 5> kFields = {{
        {"Motivo", &CrashInfo::reason, true},
        {"Origen", &CrashInfo::exit_origin, true},
        {"Cuadro", &CrashInfo::frame, true},
        {"Última función", &CrashInfo::last_func_addr, true},
        {"Build", &CrashInfo::build, false},
    }};
    std::vector<CrashRow> rows;
    if (info.exit_code != 0) rows.push_back({T("Código de salida"), exit_code_hex(info.exit_code)});
    for (const Field& field : kFields) {
        const std::string& value = info.*field.value;
        if (!value.empty()) rows.push_back({field.translated ? T(field.label) : field.label, value});
    }
    return rows;
}

CrashReportLayout crash_report_layout(int rows, float room, float row_pitch, float min_box_height) {
    CrashReportLayout layout;
    layout.lines = std::max(rows, 0);
    // Six rows of 20 in a room of 200 leave 80; with a minimum of 100 they become two columns of
    // three lines, and the box gets 140.
    if (room - static_cast<float>(layout.lines) * row_pitch < min_box_height && layout.lines > 1) {
        layout.columns = 2;
        layout.lines = (layout.lines + 1) / 2;
    }
    // Can still fall below min_box_height, even below zero, when the room is very short.
    layout.box_height = room - static_cast<float>(layout.lines) * row_pitch;
    return layout;
}

// The pieces are views into `text`, which must outlive them. Line breaks are dropped, and an empty
// line gives an empty piece.
std::vector<std::string_view> text_pieces(std::string_view text, std::size_t max_bytes) {
    std::vector<std::string_view> pieces;
    if (max_bytes < 4) max_bytes = 4;  // room for the longest UTF-8 sequence
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        const bool at_break = end != std::string_view::npos && end <= max_bytes;
        if (!at_break) {
            end = std::min(text.size(), max_bytes);
            // back off continuation bytes so that a character is never cut in two
            while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            // Nothing but continuation bytes (malformed UTF-8): cut anyway, since an empty piece
            // would keep the loop from advancing.
            if (end == 0) end = std::min(text.size(), max_bytes);
        }
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(at_break ? end + 1 : end);
    }
    return pieces;
}

int crash_button_step(int at, bool frame_shown, const ArrowKeys& keys) {
    const bool on_button = at >= 0 && at < kCrashButtons;
    if (!keys.any()) return frame_shown && !on_button ? 0 : -1;
    if (!frame_shown || !on_button) return 0;
    if (keys.left && !keys.right) return std::max(at - 1, 0);
    if (keys.right && !keys.left) return std::min(at + 1, kCrashButtons - 1);
    // Up, Down, or Left and Right together.
    return at;
}
