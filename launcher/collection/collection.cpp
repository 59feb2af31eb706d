// The collection records' one rule (discs_ok) and the strict UTF-8 <-> path conversions.
#include "launcher/collection/collection.h"

#include <algorithm>
#include <system_error>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is ill-formed (the byte ranges
// of the Unicode standard's table of well-formed sequences: no overlong forms, no surrogates, nothing
// past U+10FFFF, nothing cut off).
std::size_t sequence_length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

bool is_well_formed_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

[[noreturn]] void throw_illegal_sequence(const char* what) {
    throw std::filesystem::filesystem_error(what, std::make_error_code(std::errc::illegal_byte_sequence));
}

}  // namespace

bool GameEntry::discs_ok() const {
    return !disc_status.empty() &&
           std::all_of(disc_status.begin(), disc_status.end(),
                       [](const DiscStatus& d) { return d.ok && d.serial == d.expected; });
}

// Native paths here are the UTF-8 bytes themselves; only the validation stands in for the UTF-16
// conversion of other systems, so both fail on the same text.
std::filesystem::path utf8_to_path(std::string_view text) {
    if (!is_well_formed_utf8(text)) throw_illegal_sequence("utf8_to_path");
    return std::filesystem::path(std::string(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::string& native = path.native();
    if (!is_well_formed_utf8(native)) throw_illegal_sequence("path_to_utf8");
    return native;
}

std::optional<std::filesystem::path> try_utf8_to_path(std::string_view text) {
    if (!is_well_formed_utf8(text)) return std::nullopt;
    return std::filesystem::path(std::string(text));
}

std::optional<std::string> try_path_to_utf8(const std::filesystem::path& path) {
    if (!is_well_formed_utf8(path.native())) return std::nullopt;
    return path.native();
}
