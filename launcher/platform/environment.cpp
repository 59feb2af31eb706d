// The environment overlay: one map guarded by a mutex, read before the process environment.
#include "launcher/platform/environment.h"

#include <cstdlib>
#include <map>
#include <mutex>

// Serves variable reads and builds child environments from two layers: the process's own variables
// and a map of changes that wins over them. set_env writes only to the map, while get_env and
// child_environment consult it under one mutex. The folder lookups go through get_env and so see
// earlier changes too.
extern char** environ;

namespace platform {
namespace {

std::mutex g_overlay_mutex;
std::map<std::string, std::string, std::less<>> g_overlay;

std::optional<std::string> process_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A set, non-empty variable.
std::optional<std::string> non_empty(std::string_view name) {
    // An overlay entry set to "" hides the process's value and then counts as unset here, so the
    // caller moves on to its next fallback.
    std::optional<std::string> value = get_env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
    {
        std::lock_guard lock(g_overlay_mutex);
        if (auto it = g_overlay.find(name); it != g_overlay.end()) return it->second;
    }
    // c_str() would end at the embedded null, and "HOME\0X" would read HOME.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    return process_env(std::string(name));
}

void set_env(std::string_view name, std::string_view value) {
    std::lock_guard lock(g_overlay_mutex);
    g_overlay.insert_or_assign(std::string(name), std::string(value));
}

std::vector<std::string> child_environment() {
    std::lock_guard lock(g_overlay_mutex);
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // Overridden names are skipped here and added below, so a child never gets both the old
        // and the new value.
        if (!g_overlay.contains(name)) env.emplace_back(text);
    }
    for (const auto& [name, value] : g_overlay) env.push_back(name + "=" + value);
    return env;
}

std::string local_app_data() {
    if (auto value = non_empty("LOCALAPPDATA")) return *value;
    if (auto value = non_empty("XDG_DATA_HOME")) return *value;
    if (auto home = non_empty("HOME")) return *home + "/.local/share";
    return {};
}

std::string user_profile() {
    if (auto value = non_empty("USERPROFILE")) return *value;
    if (auto home = non_empty("HOME")) return *home;
    return {};
}

}  // namespace platform
