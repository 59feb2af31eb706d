// Comment-safe text for the generated symbols file, symbol list and Ghidra script.
#include "analyze/report/comment_text.h"

#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

std::string comment_text(std::string_view text) {
    return safe_text(text, Replacement::question_mark);
}

}  // namespace Quillfer::Analysis
