// Outside text (the image's file name) placed in a comment line of a generated file.
#pragma once

#include <string>
#include <string_view>

namespace Quillfer::Analysis {

// text with every control character (C0, DEL, C1) and every byte that is no UTF-8 replaced by '?', so
// that it cannot end the comment line and start a statement or an entry of its own.
std::string comment_text(std::string_view text);

}  // namespace Quillfer::Analysis
