// The launcher's own state file, collection_state.ini beside the program: launcher settings, share flags
// and per game the play time, the last crash report shown and the chosen disc images; and the play
// sessions that a launcher which quit while its game ran left open.
#pragma once

#include <cstdint>
#include <filesystem>

struct Collection;

// Reads the state file over `collection` (filled by load_collection); a missing file changes nothing.
void load_state(const std::filesystem::path& path, Collection& collection);

// Rewrites the state file whole from `collection`, through a temporary file renamed over it, so that a
// write that fails leaves the old file as it was. The old file's lines of games that `collection` does not
// hold are kept as they were; a game without an id gets no lines. Nothing is reported.
void save_state(const std::filesystem::path& path, const Collection& collection);

// Closes the open play sessions: credits a run from its last-run report when it ended 0 to 86399 s after
// the start, else drops a session older than 48 hours. `now` is in seconds since 1970 UTC.
void settle_sessions(Collection& collection, int64_t now);
// The same at the current time.
void settle_sessions(Collection& collection);

// The end time of the game's last run (the "timestamp" of psx_last_run_report.json in build_dir), in
// seconds since 1970 UTC, the time taken as UTC; 0 when the report is missing or holds no such time.
int64_t report_exit_time(const std::filesystem::path& build_dir);
