// Last write times of files as whole seconds since 1970-01-01 UTC, as the card list, the quick saves and
// the crash report show and compare them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// How a time that lies between two whole seconds is cut (they differ only before 1970).
enum class SecondsRounding { kDown, kTowardZero };

// The file's last write time (links followed) in Unix seconds; none when it cannot be read.
std::optional<int64_t> last_write_seconds(const std::filesystem::path& file, SecondsRounding rounding);
