// Writes that survive a power cut: a file's bytes and a folder's new entry forced onto the disk.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Writes `bytes` into a new file beside `target`, named "<target's name>.<16 hex digits>.tmp" and created
// only if no entry has that name, so two writers (two launchers, or one and a crash's leftover) never
// share it. Every write and the close are checked and the bytes forced onto the disk before the close.
// The new file's path, or empty when any step failed; then nothing is left behind.
std::filesystem::path write_new_file_beside(const std::filesystem::path& target, std::string_view bytes);

// Renames `from` over `to` and forces the folder's new entry onto the disk. False with `error` set when
// the rename failed (nothing moved) or when the folder could not be flushed (the new file stands at `to`
// but may not survive a power cut).
bool move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error);

}  // namespace platform
