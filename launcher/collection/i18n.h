// The interface language and the Spanish -> English text table behind T.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

enum class Lang : int { Spanish = 0, English = 1 };

// Sets the language T translates to (process-wide, atomic; Spanish until set).
void set_lang(Lang lang);
Lang lang();

// "es" -> Spanish, "en" -> English; anything else follows the user's interface language of the OS.
Lang lang_from_setting(std::string_view setting);
// The same, with the OS's interface language text (e.g. "es_AR.UTF-8") supplied by the caller; it is
// asked only when the setting is neither "es" nor "en".
Lang lang_from_setting(std::string_view setting, const std::function<std::string()>& ui_language);

// The English text of a Spanish interface literal while English is set and the literal is in the
// table; otherwise the argument itself (null included). The result is never freed by the caller.
const char* T(const char* text);

// The number of rows of the text table.
std::size_t i18n_entry_count();

// One row of the text table: a Spanish interface literal and its English text.
struct TextRow {
    const char* spanish;
    const char* english;
};
// Every row, in table order, for checks of the table itself.
std::span<const TextRow> i18n_rows();
