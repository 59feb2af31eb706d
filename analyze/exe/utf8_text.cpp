// UTF-8 validity checks (RFC 3629), and the one loop that makes outside text safe to show.
#include "analyze/exe/utf8_text.h"

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace Quillfer {

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    // overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

std::size_t first_invalid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

bool is_control_sequence(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

namespace {

// Where safe_text's next replacement starts, at or after `at`, and how many bytes it replaces: a whole
// control character, or one byte that is no UTF-8. `at` is npos when nothing is left to replace.
struct Unsafe {
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
};

Unsafe next_unsafe(std::string_view text, std::size_t at, bool keep_line_feeds) {
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // printable ASCII, nearly all of any name, is passed without decoding
        if (byte >= 0x20 && byte < 0x7F) {
            ++at;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, at);
        if (length == 0) return {at, 1};
        const bool line_feed = keep_line_feeds && byte == '\n';
        if (!line_feed && is_control_sequence(text, at, length)) return {at, length};
        at += length;
    }
    return {};
}

}  // namespace

std::string safe_text(std::string_view text, Replacement how, bool keep_line_feeds) {
    std::string safe;
    safe.reserve(text.size());
    std::size_t i = 0;
    for (;;) {
        const Unsafe unsafe = next_unsafe(text, i, keep_line_feeds);
        safe.append(text.substr(i, unsafe.at - i));
        if (unsafe.at == std::string_view::npos) return safe;
        i = unsafe.at + unsafe.length;
        if (how == Replacement::question_mark) {
            safe += '?';
            continue;
        }
        for (std::size_t k = unsafe.at; k < i; ++k) {
            fmt::format_to(std::back_inserter(safe), "\\x{:02X}", static_cast<unsigned char>(text[k]));
        }
    }
}

std::string escaped_text(std::string_view text, bool keep_line_feeds) {
    return safe_text(text, Replacement::hex_bytes, keep_line_feeds);
}

bool is_safe_text(std::string_view text) {
    return next_unsafe(text, 0, false).at == std::string_view::npos;
}

std::string_view line_text_view(std::string_view text, std::string& storage) {
    if (is_safe_text(text)) return text;
    storage = escaped_text(text);
    return storage;
}

}  // namespace Quillfer
