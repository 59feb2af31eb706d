// The collection records' one rule (discs_ok), the strict UTF-8 <-> path conversions and text made
// fit to show.
#include "launcher/collection/collection.h"

#include <algorithm>
#include <system_error>

namespace {

// The bytes at text[i] as the Unicode standard's table of well-formed sequences judges them (no overlong
// forms, no surrogates, nothing past U+10FFFF, nothing cut off): a whole sequence, or else its maximal
// subpart, the run of bytes that a decoder replaces as one.
struct Sequence {
    std::size_t length;
    bool well_formed;
};

Sequence sequence_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {1, true};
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
        return {1, false};
    }
    std::size_t k = 1;
    for (; k < length && i + k < text.size(); ++k) {
        if (byte(i + k) < (k == 1 ? low : 0x80) || byte(i + k) > (k == 1 ? high : 0xBF)) break;
    }
    return {k, k == length};
}

bool is_well_formed_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = sequence_at(text, i);
        if (!sequence.well_formed) return false;
        i += sequence.length;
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

std::string displayable_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = sequence_at(text, i);
        if (sequence.well_formed && text[i] != '\0')
            shown.append(text.substr(i, sequence.length));
        else
            shown += '?';
        i += sequence.length;
    }
    return shown;
}

std::optional<std::string> try_path_to_utf8(const std::filesystem::path& path) {
    if (!is_well_formed_utf8(path.native())) return std::nullopt;
    return path.native();
}
