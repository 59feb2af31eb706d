// The OS interface language: the first non-empty of the locale variables, in gettext's order.
#include "launcher/platform/locale.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(UiLanguage, FirstSetVariableWins) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        const char* expected;
    };
    // Together the rows fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. The winning value comes
    // back unparsed, with its encoding suffix or its whole list, as in es:en.
    const Case kCases[] = {
        {"nothing set", {}, ""},
        {"LANG only", {{"LANG", "es_AR.UTF-8"}}, "es_AR.UTF-8"},
        {"LC_MESSAGES over LANG", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "es_ES.UTF-8"}}, "es_ES.UTF-8"},
        {"LC_ALL over LC_MESSAGES",
         {{"LC_MESSAGES", "es_ES.UTF-8"}, {"LC_ALL", "pt_BR.UTF-8"}},
         "pt_BR.UTF-8"},
        {"LANGUAGE first", {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "es:en"}}, "es:en"},
        {"empty counts as unset", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "es_CL.UTF-8"}}, "es_CL.UTF-8"},
        {"other variables ignored", {{"LC_CTYPE", "es_ES.UTF-8"}, {"LANG", "C"}}, "C"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string got = platform::ui_language([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            // A missing name gives nullopt, while a name stored with an empty value gives an empty
            // string, so the rows can test both.
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(got, c.expected);
    }
}

TEST(UiLanguage, ReadsTheProcessEnvironment) {
    // only checks that the real lookup agrees with a lookup over the same variables
    std::string expected = platform::ui_language([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        // getenv returns null for an unset name, and a std::string must not be built from null.
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    // The value depends on the machine, so the two lookups are compared with each other and not
    // with a fixed text.
    EXPECT_EQ(platform::ui_language(), expected);
}

}  // namespace
