// Pure rules of the crash screen: its heading, the report's labelled rows and how they share the
// screen's height with the detail box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/model/frame_input.h"

struct CrashInfo;

// "<title> se cerró por un error".
std::string crash_heading(const std::string& title);

struct CrashRow {
    std::string label;
    std::string value;
};

// The report's rows in screen order, each only when it has a value: exit code (when not 0, as
// exit_code_hex), reason, origin, frame, last function, build.
std::vector<CrashRow> crash_rows(const CrashInfo& info);

// How the report's rows share `room` of height with the detail box below them, rows row_pitch apart:
// in one column while the box keeps min_box_height, else two side by side (the second row beside the
// first), so that a short window still shows some lines of the detail.
struct CrashReportLayout {
    int columns = 1;
    int lines = 0;         // rows per column
    float box_height = 0;  // the room the rows leave the box
};
CrashReportLayout crash_report_layout(int rows, float room, float row_pitch, float min_box_height);

// The crash text cut into pieces that are drawn one by one: at line breaks, and a longer line every
// max_bytes at most, never inside a UTF-8 sequence. One drawn piece stays far below the 64 Ki vertices a
// draw call may hold, and pieces scrolled out of sight are not drawn at all.
std::vector<std::string_view> text_pieces(std::string_view text, std::size_t max_bytes);

// The crash screen's buttons in their row: "Copiar reporte", "Abrir carpeta", "Volver a la biblioteca".
inline constexpr int kCrashButtons = 3;
// Where the arrow keys take the keyboard frame among those buttons (`at` their index, -1 when the frame
// is on none of them): the first arrow frames "Copiar reporte", Left and Right go along the row and stop
// at its ends, Up and Down keep the frame on its button; the screen has nothing else the keys could
// reach, so Dear ImGui's own step is never taken. A frame shown on none of the buttons (Dear ImGui puts
// it on the whole screen panel when the screen opens after a visit) goes to "Copiar reporte" without a
// key. -1: the frame stays where it is.
int crash_button_step(int at, bool frame_shown, const ArrowKeys& keys);
