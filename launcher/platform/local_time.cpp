// Local calendar time through the reentrant POSIX conversion (localtime_s on Windows): the plain
// localtime shares one buffer between threads.
#include "launcher/platform/local_time.h"

#include <time.h>

namespace platform {

std::optional<std::tm> local_time(std::int64_t unix_seconds) {
    const std::time_t moment = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::nullopt;
    return local;
}

}  // namespace platform
