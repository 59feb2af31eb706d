// The interface language and the text table: the table's own rules, T's lookups and the choice of
// language from the setting.
#include "launcher/collection/i18n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include "launcher/collection/collection.h"

namespace {

// printf-style fields: '%', flags, width, precision, conversion letter
std::vector<std::string> placeholders(const std::string& text) {
    // Collects the fields in the order they appear: in "%.0f MB" the search skips ".0", stops at f
    // and stores "%.0f". A percent sign with no letter after its flags and digits is passed over.
    std::vector<std::string> out;
    for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
        // The blank is in the skipped set because it is a printf flag, so a percent sign followed
        // by a blank and a letter counts as a field.
        std::size_t j = text.find_first_not_of("-+ #0123456789.", i + 1);
        // The cast matters: the texts hold UTF-8 bytes above 127, which may be negative as char,
        // and isalpha is undefined for negative values other than EOF.
        if (j != std::string::npos && std::isalpha(static_cast<unsigned char>(text[j]))) {
            out.push_back(text.substr(i, j - i + 1));
            i = j;
        }
    }
    return out;
}

std::size_t leading_blanks(const std::string& s) {
    std::size_t first = s.find_first_not_of(' ');
    // An empty or all-blank text has no first non-blank, and the whole length is returned instead
    // of npos.
    return first == std::string::npos ? s.size() : first;
}
std::size_t trailing_blanks(const std::string& s) {
    std::size_t last = s.find_last_not_of(' ');
    // "Jugado: " has 8 bytes and its last non-blank at index 6, so the result is 8 - 1 - 6 = 1.
    return last == std::string::npos ? s.size() : s.size() - 1 - last;
}

// T reads a language shared by all tests. LooksUpByWholeContent begins by expecting Spanish, so a
// test that leaves English set would break it.
class I18n : public ::testing::Test {
protected:
    void TearDown() override { set_lang(Lang::Spanish); }
};

TEST_F(I18n, TableRules) {
    auto rows = i18n_rows();
    // The exact size guards the fixed row numbers used below. Adding, removing or moving a row
    // means updating the counts, kSameInBoth and the indices 1, 296 and 307 as needed.
    ASSERT_EQ(rows.size(), 327u);
    EXPECT_EQ(i18n_entry_count(), 327u);
    // Rows whose two texts are identical. The check in the loop works both ways: a listed row that
    // differs fails, and so does an unlisted row with equal texts, such as one left untranslated.
    const std::set<std::size_t> kSameInBoth = {4, 6, 48, 65, 67, 77, 203};
    std::set<std::string> keys;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].spanish);
        ASSERT_NE(rows[i].spanish, nullptr);
        ASSERT_NE(rows[i].english, nullptr);
        std::string es = rows[i].spanish, en = rows[i].english;
        EXPECT_FALSE(es.empty());
        EXPECT_FALSE(en.empty());
        // The Spanish text is the lookup key, so two rows with the same Spanish would leave the
        // choice of English ambiguous.
        EXPECT_TRUE(keys.insert(es).second) << "duplicate key";
        EXPECT_NO_THROW(utf8_to_path(es));
        EXPECT_NO_THROW(utf8_to_path(en));
        // Some rows are fragments joined to other text, such as " terminó con código ", so a lost
        // blank in the translation would run words together.
        EXPECT_EQ(leading_blanks(en), leading_blanks(es));
        EXPECT_EQ(trailing_blanks(en), trailing_blanks(es));
        EXPECT_EQ(es.ends_with("##k"), en.ends_with("##k"));
        EXPECT_EQ(es.find('\n') != std::string::npos, en.find('\n') != std::string::npos);
        EXPECT_EQ(es == en, kSameInBoth.count(i) == 1);
        // Arguments are passed in one order whatever the language, so the fields must match in
        // kind, precision and position, not just in number.
        auto pe = placeholders(es), pn = placeholders(en);
        if (i == 1) {  // the date format reorders its fields
            std::sort(pe.begin(), pe.end());
            std::sort(pn.begin(), pn.end());
        }
        EXPECT_EQ(pn, pe);
    }
    // These check the escapes in the table itself: a real line break in row 296, and a single
    // backslash in both texts of row 307.
    EXPECT_NE(std::string(rows[296].spanish).find("psv...\nLos save"), std::string::npos);
    EXPECT_NE(std::string(rows[307].spanish).find("saves\\respaldos."), std::string::npos);
    EXPECT_NE(std::string(rows[307].english).find("saves\\respaldos."), std::string::npos);
}

TEST_F(I18n, EnglishOfTheFixedRows) {
    set_lang(Lang::English);
    struct Case {
        const char* spanish;
        const char* english;
    };
    // Adjacent string pieces join into one literal, so where the long texts are split does not
    // matter. The "##k" ending stays in the translation, and " min" is a row whose two texts are
    // the same.
    const Case kCases[] = {
        {"Último: %d-%m-%Y %H:%M", "Last: %Y-%m-%d %H:%M"},
        {"No encontré discos de Vexmoor en esa carpeta", "No Vexmoor discs found in that folder"},
        {"A S H C R O W N     ·     VM1 · VM2 · VM3 nativos para PC · mouse 1:1",
         "A S H C R O W N     ·     VM1 · VM2 · VM3 native on PC · 1:1 mouse"},
        {"Activado##k", "On##k"},
        {"Desactivado##k", "Off##k"},
        {"%s: libre", "%s: free"},
        {"Descargando herramientas de compilación: %.0f MB", "Downloading build tools: %.0f MB"},
        {"No se pudo enlazar quillfer/ y corvel-ui/ al proyecto del juego.",
         "Could not link quillfer/ and corvel-ui/ to the game project."},
        {"Las memory cards de este juego. Se guardan en %s",
         "This game's memory cards. They are saved in %s"},
        {"%d de 15 bloques libres · modificada %s", "%d of 15 blocks free · modified %s"},
        {"(%d bloque%s)", "(%d block%s)"},
        {"(%d bloque%s · %s)", "(%d block%s · %s)"},
        {"Dentro del juego, F7 abre el menú de guardado rápido: %d ranuras con miniatura para guardar y "
         "cargar en "
         "cualquier momento. Aquí puedes verlas y borrar las que no uses. Son de esta versión del juego: no "
         "sirven "
         "en emuladores.",
         "In game, F7 opens the quick save menu: %d slots with thumbnails to save and load at any time. Here "
         "you "
         "can see them and delete the ones you do not use. They belong to this version of the game: they do "
         "not "
         "work in emulators."},
        {"disco no configurado", "disc not set up"},
        {" terminó con código ", " ended with code "},
        {"No se pudo escribir ", "Could not write "},
        {" min", " min"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.spanish);
        EXPECT_STREQ(T(c.spanish), c.english);
    }
}

TEST_F(I18n, LooksUpByWholeContent) {
    const char* key = "Jugado: ";
    // With const char* arguments EXPECT_EQ compares addresses, so this demands the very same
    // pointer, not just equal text.
    EXPECT_EQ(T(key), key);  // Spanish: the argument itself
    EXPECT_EQ(T(nullptr), nullptr);

    set_lang(Lang::English);
    EXPECT_EQ(lang(), Lang::English);
    EXPECT_STREQ(T(key), "Played: ");
    EXPECT_EQ(T(nullptr), nullptr);
    // The assembled string has its own storage, so finding it proves that the lookup compares
    // content and not literal addresses.
    std::string assembled = std::string("Jug") + "ado: ";
    EXPECT_STREQ(T(assembled.c_str()), "Played: ");
    struct Case {
        const char* name;
        const char* text;
    };
    const Case kUnchanged[] = {{"missing trailing blank", "Jugado:"},
                               {"extra leading blank", " Jugado: "},
                               {"other case", "jugado: "},
                               {"empty", ""},
                               {"a title", "Vexmoor Ashcrown"},
                               {"## suffix missing", "Activado"}};
    for (const Case& c : kUnchanged) {
        SCOPED_TRACE(c.name);
        // Unmatched text comes back as the caller's own pointer, so a result is valid no longer
        // than the argument behind it.
        EXPECT_EQ(T(c.text), c.text);
    }

    // Switching there and back shows that an earlier lookup does not fix the answer for later
    // ones.
    set_lang(Lang::Spanish);
    EXPECT_EQ(T(key), key);
    set_lang(Lang::English);
    EXPECT_STREQ(T("Nunca jugado"), "Never played");
}

TEST_F(I18n, SwitchingWhileAnotherThreadTranslates) {
    const char* key = "Cancelar";
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            // The result is kept in a variable because the language may change between two calls.
            // Either language is acceptable, but nothing else: the key's own pointer or the text
            // "Cancel".
            const char* r = T(key);
            if (r != key && std::string(r) != "Cancel") ++wrong;
        }
    });
    // The loop starts with English, and its last step, i = 1999, sets Spanish.
    for (int i = 0; i < 2000; ++i) set_lang(i % 2 ? Lang::Spanish : Lang::English);
    // The reader loops until it sees this flag, so the join would never return if it came first.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(I18n, LanguageFromTheSetting) {
    struct Case {
        const char* setting;
        const char* os_language;
        Lang expected;
        bool asks_the_os;
    };
    // Only the exact settings "es" and "en" decide by themselves; "ES", "es " and "de" behave like
    // "auto". For the system's value the language part counts, not the region: "ca_ES" gives
    // English, and "es:en" gives Spanish from its first entry.
    const Case kCases[] = {
        {"es", "en_US.UTF-8", Lang::Spanish, false},  {"en", "es_ES.UTF-8", Lang::English, false},
        {"auto", "es_ES.UTF-8", Lang::Spanish, true}, {"auto", "es_AR.UTF-8", Lang::Spanish, true},
        {"auto", "es-MX", Lang::Spanish, true},       {"auto", "es", Lang::Spanish, true},
        {"auto", "es:en", Lang::Spanish, true},       {"auto", "ca_ES.UTF-8", Lang::English, true},
        {"auto", "pt_BR.UTF-8", Lang::English, true}, {"auto", "eu_ES", Lang::English, true},
        {"auto", "C", Lang::English, true},           {"auto", "", Lang::English, true},
        {"ES", "en_GB", Lang::English, true},         {"es ", "es_CL", Lang::Spanish, true},
        {"", "fr_FR", Lang::English, true},           {"de", "es_UY", Lang::Spanish, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("setting '") + c.setting + "', OS '" + c.os_language + "'");
        // Counting the calls shows that the system is not asked when the setting decides, and is
        // asked just once otherwise.
        int asked = 0;
        Lang got = lang_from_setting(c.setting, [&] {
            ++asked;
            return std::string(c.os_language);
        });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(asked, c.asks_the_os ? 1 : 0);
    }
}

}  // namespace
