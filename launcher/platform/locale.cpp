// The user's interface language, read from the locale variables in the order gettext honours them.
#include "launcher/platform/locale.h"

#include <cstdlib>

namespace platform {

std::string ui_language(const EnvLookup& env) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::optional<std::string> value = env(name);
        if (value && !value->empty()) return *value;  // an empty variable counts as unset
    }
    return {};
}

std::string ui_language() {
    return ui_language([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace platform
