// The launcher's view of the environment: the process's variables with the launcher's own changes laid
// over them. Changes never touch the process environment itself (other threads may be reading it); every
// child is started with the merged set instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Separates the folders of PATH.
inline constexpr char kPathListSeparator = ':';

// The variable's value, the launcher's own setting first; nullopt when it is set nowhere.
std::optional<std::string> get_env(std::string_view name);

// Sets the variable for the launcher's later reads and for every child started afterwards.
void set_env(std::string_view name, std::string_view value);

// The environment a child gets: the process's variables with the launcher's settings in their place,
// each as "NAME=value".
std::vector<std::string> child_environment();

// The user's folder for local program data: LOCALAPPDATA when set, else $XDG_DATA_HOME, else
// $HOME/.local/share; "" when none of them is set.
std::string local_app_data();

// The user's home folder: USERPROFILE when set, else $HOME; "" when neither is set.
std::string user_profile();

}  // namespace platform
