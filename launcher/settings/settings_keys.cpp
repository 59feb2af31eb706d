// Value text shared by the settings tables.
#include "launcher/settings/settings_keys.h"

#include <cstdio>

std::string two_decimals(float value) {
    // FLT_MAX alone prints 39 digits before the point, so size the text from snprintf, never cut it
    char small[48];
    const int length = std::snprintf(small, sizeof small, "%.2f", static_cast<double>(value));
    if (length < 0) return "0.00";
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.2f", static_cast<double>(value));
    return text;
}
