// The user's interface language as the operating system names it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Looks up one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The raw language text of the first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// (e.g. "es_AR.UTF-8"); "" when none is set.
std::string ui_language();
// The same, reading variables through the given lookup instead of the process environment.
std::string ui_language(const EnvLookup& env);

}  // namespace platform
