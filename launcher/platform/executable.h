// How this system names programs: the suffix that turns a program's base name into its file name
// (".exe" on Windows, nothing on POSIX systems).
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kExeSuffix = "";

}  // namespace platform
