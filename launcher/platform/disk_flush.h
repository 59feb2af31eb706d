// Writes that survive a power cut: a file's bytes and a folder's new entry forced onto the disk.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Forces the written bytes of `file` onto the disk; false when it cannot be opened or the disk refuses.
bool flush_file_to_disk(const std::filesystem::path& file);

// Renames `from` over `to` and forces the folder's new entry onto the disk. False with `error` set when
// the rename failed (nothing moved) or when the folder could not be flushed (the new file stands at `to`
// but may not survive a power cut).
bool move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error);

}  // namespace platform
