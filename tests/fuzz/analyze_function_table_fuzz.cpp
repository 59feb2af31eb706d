// Fuzzes the reader of an earlier function table and the comparison over what it read, and the
// comment text of image names with the same bytes: nothing may crash, a comment text holds no control
// character and is UTF-8 throughout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/utf8_text.h"
#include "analyze/report/comment_text.h"
#include "analyze/report/function_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in{std::string(bytes)};
    Quillfer::Analysis::PrevTable rows;
    Quillfer::Analysis::read_prev_rows(in, rows);

    Quillfer::Analysis::AnalysisDb db;
    Quillfer::Analysis::FunctionRecord f;
    f.addr = rows.empty() ? 0x80010000 : rows.begin()->first;
    f.size = 4;
    f.name = "f";
    db.functions.push_back(f);
    if (Quillfer::Analysis::diff_text(db, "t.tsv", rows).empty()) std::abort();

    const std::string safe = Quillfer::Analysis::comment_text(bytes);
    if (Quillfer::first_invalid_utf8(safe) != std::string_view::npos) std::abort();
    for (std::size_t i = 0; i < safe.size(); ++i) {
        const auto byte = static_cast<unsigned char>(safe[i]);
        // the text is valid UTF-8, so a 0xC2 lead byte has its continuation byte
        const bool c1 = byte == 0xC2 && static_cast<unsigned char>(safe[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || c1) std::abort();
    }
    return 0;
}
