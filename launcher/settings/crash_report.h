// What a game's last run left behind when it ended badly: the runtime's psx_crash.txt and
// psx_last_run_report.json in the build folder.
#pragma once

#include <cstdint>
#include <string>

struct GameEntry;

struct CrashInfo {
    bool crashed = false;
    int64_t crash_time = 0;  // Unix seconds of a fresh crash file, else 0
    int64_t exit_code = 0;
    std::string crash_text;  // head of the crash file without trailing line breaks
    std::string reason;
    std::string exit_origin;
    std::string frame;
    std::string last_func_addr;
    std::string build;
    std::string folder;  // the build folder as UTF-8

    // The report as one untranslated multi-line text for the clipboard.
    std::string summary() const;
};

// An exit code as reports show it: its low 32 bits as "0x%08llX" (a Windows exception code reads as such).
std::string exit_code_hex(int64_t exit_code);

// Whether the run that started at `since` (Unix seconds) and ended with `exit_code` crashed, with what
// the runtime's files say about it, as displayable_text; never fails.
CrashInfo read_crash(const GameEntry& game, int64_t since, int64_t exit_code);
