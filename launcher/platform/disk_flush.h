// Writes that survive a power cut: a file's bytes and a folder's new entry forced onto the disk.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Writes `bytes` into a new file beside `target`, named "<target's name>.<16 hex digits>.tmp" and created
// only if no entry has that name, so two writers (two launchers, or one and a crash's leftover) never
// share it. It is created with the mode of the file at `target` when there is one, so it is never wider
// than that file. Every write and the close are checked and the bytes forced onto the disk before the
// close. Once it is made, regular files of that name shape that nobody has written for ten minutes by
// the disk's own clock (what a killed save left) are removed; younger ones may be another writer's,
// mid-save, and stay. The new file's path, or empty with `error` set to the system's reason when any step
// failed; then nothing is left behind.
std::filesystem::path write_new_file_beside(const std::filesystem::path& target, std::string_view bytes,
                                            std::error_code& error);

// How move_file_durably ended.
enum class MoveResult {
    kMoved,       // renamed, and the folder's new entry forced onto the disk
    kNotFlushed,  // renamed, but the folder could not be flushed: the new file may not survive a power cut
    kNotMoved,    // the rename failed: nothing moved
};

// Renames `from` over `to` and forces the folder's new entry onto the disk; `error` holds the system's
// reason unless the result is kMoved.
MoveResult move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::error_code& error);

}  // namespace platform
