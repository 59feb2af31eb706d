// Escaping outside text for a line or a terminal: control characters and bytes that are no UTF-8 become
// \xHH, other UTF-8 text stays as it is, and the quick test for text that needs no escape and the view
// that copies only text needing one agree.
#include "analyze/exe/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Quillfer {
namespace {

TEST(EscapedText, ControlAndInvalidBytesOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const Case kCases[] = {
        {"ELF header",
         std::string("\x7F"
                     "ELF\x01\x01\x01\x00",
                     8),
         "\\x7FELF\\x01\\x01\\x01\\x00"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"escape sequence", "\x1B[2J", "\\x1B[2J"},
        {"tab, carriage return and line feed", "a\tb\rc\nd", "a\\x09b\\x0Dc\\x0Ad"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"sequence cut short", "\xE2\x82", "\\xE2\\x82"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"UTF-16 surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"C1 control",
         "\xC2\x9B"
         "1m",
         "\\xC2\\x9B1m"},
        {"valid multibyte kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"no-break space is no control", "\xC2\xA0", "\xC2\xA0"},
        {"plain text and backslash kept", "PS-X EXE \\x", "PS-X EXE \\x"},
        {"empty", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped_text(c.text), c.escaped);
        EXPECT_EQ(is_safe_text(c.text), c.escaped == c.text);
        std::string storage;
        const std::string_view line = line_text_view(c.text, storage);
        EXPECT_EQ(line, c.escaped);
        // text that needs no escape is not copied
        EXPECT_EQ(line.data() == c.text.data(), c.escaped == c.text);
    }
}

TEST(EscapedText, LineFeedsKeptForMessagesOfSeveralLines) {
    EXPECT_EQ(escaped_text("line 1\n 2 | x = \"\x1B\"\n", true), "line 1\n 2 | x = \"\\x1B\"\n");
    EXPECT_EQ(escaped_text("a\r\nb", true), "a\\x0D\nb");
}

}  // namespace
}  // namespace Quillfer
