// The file system's clock is not the Unix clock (libstdc++ counts from 2174), so every time goes
// through file_clock::to_sys; it is cut to seconds first so that the conversion cannot overflow.
#include "launcher/settings/file_time.h"

#include <chrono>
#include <system_error>

std::optional<int64_t> last_write_seconds(const std::filesystem::path& file, SecondsRounding rounding) {
    std::error_code ec;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const auto whole = std::chrono::floor<std::chrono::seconds>(written);
    const bool has_fraction = written != whole;
    int64_t seconds = std::chrono::file_clock::to_sys(whole).time_since_epoch().count();
    if (rounding == SecondsRounding::kTowardZero && has_fraction && seconds < 0) ++seconds;
    return seconds;
}
