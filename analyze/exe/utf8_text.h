// UTF-8 validity of outside text: the symbols file must be UTF-8 before the TOML reader sees it, names
// taken from outside are checked before they go into a generated file, and file bytes quoted in an
// error line are made safe for a terminal.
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

// The text with every control character and every byte that is no UTF-8 written as \xHH (upper-case
// hexadecimal, one per byte); other UTF-8 text is kept. Line feeds are kept when keep_line_feeds is
// set, for messages of several lines.
std::string escaped_text(std::string_view text, bool keep_line_feeds = false);

}  // namespace Quillfer
