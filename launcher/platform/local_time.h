// The calendar time the user's own clock shows.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// The broken-down local time (the system's time zone) of a moment in Unix seconds; nullopt when the
// system cannot convert it.
std::optional<std::tm> local_time(std::int64_t unix_seconds);

}  // namespace platform
