// UTF-8 validity of outside text: the symbols file must be UTF-8 before the TOML reader sees it, and
// outside text (names, file bytes quoted in an error line) is made safe for a line of a generated file
// and for a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Quillfer {

// The length (1 to 4) of the well-formed UTF-8 sequence starting at text[at], or 0 when the bytes
// there are no UTF-8 (a stray or missing continuation byte, an overlong form, a UTF-16 surrogate, a
// value past U+10FFFF) or at is past the end.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The offset of the first byte that is not part of a well-formed sequence, or npos.
std::size_t first_invalid_utf8(std::string_view text);

// Whether the well-formed sequence of `length` bytes at text[at] is a control character: C0, DEL or C1.
bool is_control_sequence(std::string_view text, std::size_t at, std::size_t length);

// How safe_text writes what it replaces.
enum class Replacement {
    hex_bytes,      // \xHH per byte, upper-case hexadecimal
    question_mark,  // one '?' per character, or per byte that is no UTF-8
};

// The text with every control character (C0, DEL, C1) and every byte that is no UTF-8 replaced; other
// UTF-8 text is kept, and line feeds too when keep_line_feeds is set (messages of several lines).
std::string safe_text(std::string_view text, Replacement how, bool keep_line_feeds = false);

// safe_text written as \xHH: outside text in an error message, in a line of a line-based output or on
// the terminal, where a control character could end a row or act on the terminal.
std::string escaped_text(std::string_view text, bool keep_line_feeds = false);

// Whether safe_text would keep text as it is (no line feeds kept), found without making a copy.
bool is_safe_text(std::string_view text);

// escaped_text(text) as a view: text itself when it needs no escape, as nearly every name does, so no
// copy is made; else the escaped text, kept in `storage`.
std::string_view line_text_view(std::string_view text, std::string& storage);

}  // namespace Quillfer
