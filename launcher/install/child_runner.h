// Reading what the install pipeline's children write: the framework's JSON progress lines.
#pragma once

#include <string>
#include <string_view>

// The string field `key` of a compact progress line ({"key":"value"} with no blank after the colon),
// with \uXXXX shown as '.', \n as a blank and any other escaped byte as itself. out is untouched when
// the field is absent.
void json_str(std::string_view line, const char* key, std::string& out);

// The "pct" number of a progress line as a fraction; -1 when there is none.
double progress_fraction(std::string_view line);

// What one output line of a child means for the install: a progress step and the line for the log.
struct OutputLine {
    bool is_phase = false;  // a progress line of event "phase"
    float fraction = 0;     // its progress within the phase, 0 when it gave none
    std::string status;     // its status text (may be empty)
    std::string log_line;   // what goes into install.log
};

// Reads one line as cut from the output (line feed removed; one trailing carriage return is removed
// here).
OutputLine read_output_line(std::string line);
