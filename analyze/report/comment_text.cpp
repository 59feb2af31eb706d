// Comment-safe text for the generated symbols file, symbol list and Ghidra script.
#include "analyze/report/comment_text.h"

#include "analyze/db/utf8_text.h"

namespace Quillfer::Analysis {

std::string comment_text(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence_length(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (length == 0 || control) {
            safe += '?';
            i += length == 0 ? 1 : length;
        } else {
            safe.append(text.substr(i, length));
            i += length;
        }
    }
    return safe;
}

}  // namespace Quillfer::Analysis
