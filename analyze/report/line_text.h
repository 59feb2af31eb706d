// Outside text in a line of a line-based output or on the terminal: a function name from the symbols
// file, or a field read back from an earlier table. Its control characters are written as \xHH
// (escaped_text), so that one cannot split a row or act on the terminal; other text is kept.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "analyze/exe/utf8_text.h"

namespace Quillfer::Analysis {

// Formats as escaped_text(text), with the format's width and alignment applied to the escaped text.
struct LineText {
    std::string_view text;
};

}  // namespace Quillfer::Analysis

template <>
struct fmt::formatter<Quillfer::Analysis::LineText> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const Quillfer::Analysis::LineText& value, Context& context) const {
        std::string storage;
        return formatter<std::string_view>::format(Quillfer::line_text_view(value.text, storage), context);
    }
};
