// Symbols merge. The existing bytes are copied unchanged (line ends included) and the new blocks are
// appended after them; names and notes are written unescaped, which the read-back check guards.
#include "analyze/report/symbols_merge.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "analyze/db/symbols_file.h"
#include "analyze/report/analysis_export.h"
#include "analyze/report/comment_text.h"

namespace Quillfer::Analysis {

namespace {

std::string note_of(const FunctionRecord& f) {
    if (!f.bios_call.empty()) {
        return fmt::format("kernel dispatch thunk {} — {} caller(s)", f.bios_call, f.in_degree);
    }
    return fmt::format("{} — {} arg(s), {} caller(s), {}", confidence_name(f.confidence), f.args, f.in_degree,
                       f.leaf ? "leaf" : "non-leaf");
}

// The file the new text replaces: through a symbolic link, its target, so the link stays a link and
// the target is still replaced whole rather than rewritten in place.
std::filesystem::path replaced_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target;
}

}  // namespace

bool write_symbols_toml(const AnalysisDb& db, const std::filesystem::path& path, Confidence minimum,
                        bool collect, std::string& error, const SymbolsSource* earlier) {
    SymbolsSource fresh;
    const SymbolsSource* source = current_symbols(path, earlier, fresh, error);
    if (source == nullptr) return false;
    const std::vector<std::uint32_t>& known = source->starts;

    std::string appended;
    unsigned appended_count = 0;
    if (collect) {
        auto o = std::back_inserter(appended);
        for (const FunctionRecord& f : db.functions) {
            if (f.is_data || f.confidence > minimum ||
                std::binary_search(known.begin(), known.end(), f.addr)) {
                continue;
            }
            fmt::format_to(o,
                           "\n[[func]]\npc = 0x{:08X}\nname = \"{}\"\nemit = false\nstatus = \"guessed\"\n"
                           "note = \"{}\"\n",
                           f.addr, f.name, note_of(f));
            ++appended_count;
        }
    }
    if (appended_count == 0) {
        const std::string line = fmt::format("  symbols.toml: {} entries, none new\n", known.size());
        std::fwrite(line.data(), 1, line.size(), stdout);
        return true;
    }

    std::string text;
    if (!source->text.empty()) {
        text = source->text;
        if (text.back() != '\n') text += '\n';
    } else {
        text = fmt::format(
            "# {} — progressive symbol map\n"
            "# Discover → label here → manipulate via PSX_FN_* (sync_symbols.py).\n"
            "# See quillfer/docs/SYMBOLS.md and docs/FUNCTION_DISCOVERY.md.\n",
            comment_text(db.image));
    }
    text += fmt::format("\n# --- appended by `quillfer-analyze --emit-symbols` ({} or better) ---\n",
                        confidence_name(minimum));
    text += appended;

    // Appending [[func]] can clash with what the file already holds (an inline func = [...] array), so
    // the grown text must read back before it replaces the file. The existing text was read above, so
    // only the added lines are checked; where they are not plainly safe the whole text is read again.
    if (!appended_reads_back(*source, text)) {
        std::vector<SymbolEntry> reread;
        if (!read_symbols_text(text, path.string(), reread, error)) return false;
    }

    OutFile out;
    const std::filesystem::path target = replaced_file(path);
    if (!open_out(target, out, error)) {
        error = "cannot write " + path.string();
        return false;
    }
    out.stream() << text;
    if (!close_out(out, error)) {
        error = "cannot write " + path.string();
        return false;
    }
    const std::string line =
        fmt::format("  symbols.toml: {} existing entries kept, {} appended\n", known.size(), appended_count);
    std::fwrite(line.data(), 1, line.size(), stdout);
    return true;
}

}  // namespace Quillfer::Analysis
