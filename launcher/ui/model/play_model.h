// Pure rules of a game run's report lines.
#pragma once

#include <cstdint>
#include <string>

// The library's line after a run: "<title> se cerró." for 0, else the code as an unsigned number and
// the build folder that keeps the crash files.
std::string play_result_line(const std::string& title, uint32_t exit_code, const std::string& build_dir);

// The line after a start that failed: the program's file name and the system's error number.
std::string play_start_failure_line(const std::string& program_name, int error);

// Seconds a run from `start` to `now` adds to the play time; a clock that went backwards adds none.
int64_t played_seconds(int64_t start, int64_t now);
