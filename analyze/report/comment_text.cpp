// Comment-safe text for the generated symbols file, symbol list and Ghidra script.
#include "analyze/report/comment_text.h"

#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

std::string comment_text(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0 || is_control_sequence(text, i, length)) {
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
