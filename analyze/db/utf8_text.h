// UTF-8 validity of outside text: the symbols file must be UTF-8 before the TOML reader sees it, and
// names taken from outside are checked before they go into a generated file.
#pragma once

#include <cstddef>
#include <string_view>

namespace Quillfer::Analysis {

// The length (1 to 4) of the well-formed UTF-8 sequence starting at text[at], or 0 when the bytes
// there are no UTF-8 (a stray or missing continuation byte, an overlong form, a UTF-16 surrogate, a
// value past U+10FFFF) or at is past the end.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The offset of the first byte that is not part of a well-formed sequence, or npos.
std::size_t first_invalid_utf8(std::string_view text);

}  // namespace Quillfer::Analysis
