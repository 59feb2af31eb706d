// Function table writer and the comparison with an earlier table. The table has no quoting: a name is
// written as the database holds it but for its control characters, written as \xHH so that a row stays
// one line, and the reader takes the first four fields of each row.
#include "analyze/report/function_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/report/analysis_export.h"
#include "analyze/report/line_text.h"

namespace Quillfer::Analysis {

namespace {

// Writes the function records as tab-separated rows and compares a database with the rows of an
// earlier table. Reading runs from read_prev_table through read_prev_rows into a map keyed by
// address, and diff_text checks that map against the database in both directions. print_diff
// chains these steps, so a caller about to overwrite the table it compares with must instead read
// the rows first and call diff_text afterwards, as run does. The column order here has to match
// the row format in write_tsv, and the first four columns also have to match what read_prev_rows
// expects.
constexpr const char* kHeader =
    "addr\tsize\tname\tconfidence\targs\tret\tcallers\tcallees\tframe\tsaved\ttags\n";

// Joins the tags that apply with '|' in the order of the array, so a reachable function with just
// leaf and gte set gives "leaf|gte". With no tag the field is empty and the row ends in a tab.
std::string tags_of(const FunctionRecord& f) {
    const std::pair<const char*, bool> tags[] = {
        {"bios", !f.bios_call.empty()},
        {"leaf", f.leaf},
        {"gte", f.gte},
        {"syscall", f.syscall},
        {"break", f.uses_break},
        {"mmio", f.mmio},
        {"gp", f.uses_gp},
        {"addr_taken", f.address_taken},
        {"orphan", !f.reachable},
        {"partial", f.partial},
        {"indirect", f.unresolved_indirect != 0},
        {"alias", f.alias_of != 0},
    };
    std::string joined;
    for (const auto& [tag, applies] : tags) {
        if (!applies) continue;
        if (!joined.empty()) joined += '|';
        joined += tag;
    }
    return joined;
}

// A field as strtoul reads it in the given base, when it yields a digit and fits in 32 bits.
bool read_number(const std::string& field, int base, std::uint32_t& value) {
    const char* begin = field.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good field.
    errno = 0;
    const unsigned long long number = std::strtoull(begin, &end, base);
    // An unchanged end pointer means no digit was read. Text after the digits is ignored, and base
    // 16 accepts the 0x prefix that write_tsv puts before addresses.
    if (end == begin || errno == ERANGE || number > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace

bool write_tsv(const AnalysisDb& db, const std::filesystem::path& path, std::string& message) {
    OutFile out;
    if (!open_out(path, out, message)) return false;
    std::ostream& o = out.stream();
    o << kHeader;
    for (const FunctionRecord& f : db.functions) {
        // The ret column reads "u32" when either return register is set, and "void" otherwise.
        o << fmt::format("0x{:08X}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", f.addr, f.size,
                         LineText{f.name}, confidence_name(f.confidence), f.args,
                         f.returns_v0 || f.returns_v1 ? "u32" : "void", f.in_degree, f.out_degree,
                         f.stack_frame, saved_regs_str(f.saved), tags_of(f));
    }
    return close_out(out, message);
}

void read_prev_rows(std::istream& in, PrevTable& rows) {
    std::string line;
    std::getline(in, line);  // the header, whatever it holds
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string addr, size, name, confidence;
        // Later columns are ignored. A blank line or a row that ends before its fourth field fails
        // here and is skipped, while an empty name between two tabs is accepted.
        if (!std::getline(fields, addr, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, name, '\t') || !std::getline(fields, confidence, '\t')) {
            continue;
        }
        std::uint32_t address = 0;
        Prev prev;
        // The address is read as hexadecimal and the size as decimal, the bases write_tsv uses.
        if (!read_number(addr, 16, address) || !read_number(size, 10, prev.size)) continue;
        prev.name = std::move(name);
        prev.confidence = std::move(confidence);
        rows[address] = std::move(prev);
    }
}

bool read_prev_table(const std::filesystem::path& path, PrevTable& rows, std::string& message) {
    // A folder or FIFO would "open" and then read nothing or block; only a file is a table.
    std::error_code ec;
    std::ifstream in;
    // The error_code overload keeps a missing or inaccessible path from throwing; the stream then
    // stays closed and the check below reports it.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path);
    if (!in.is_open()) {
        message = "cannot read " + path.string();
        return false;
    }
    read_prev_rows(in, rows);
    return true;
}

// Records are matched by address alone, so a function that only changed its name produces no line.
std::string diff_text(const AnalysisDb& db, const std::string& path_text, const PrevTable& rows) {
    std::string out;
    auto o = std::back_inserter(out);
    fmt::format_to(o, "\n=== diff vs {} ===\n", path_text);
    int added = 0, removed = 0, resized = 0, regraded = 0;
    for (const FunctionRecord& f : db.functions) {
        const std::string confidence = confidence_name(f.confidence);
        const auto it = rows.find(f.addr);
        if (it == rows.end()) {
            fmt::format_to(o, "  + 0x{:08X}  {:<28} {} ({} bytes)\n", f.addr, LineText{f.name}, confidence,
                           f.size);
            ++added;
            // A new record has no earlier row to compare, so it counts as added and nothing else.
            continue;
        }
        const Prev& prev = it->second;
        // Size and confidence are checked independently: a function that grew from 64 to 80 bytes
        // and also changed grade gets two lines and raises both counters.
        if (prev.size != f.size) {
            fmt::format_to(o, "  ~ 0x{:08X}  {:<28} size {} -> {}\n", f.addr, LineText{f.name}, prev.size,
                           f.size);
            ++resized;
        }
        if (prev.confidence != confidence) {
            fmt::format_to(o, "  ~ 0x{:08X}  {:<28} {} -> {}\n", f.addr, LineText{f.name},
                           LineText{prev.confidence}, confidence);
            ++regraded;
        }
    }
    // The second pass finds rows the database no longer has. The map is ordered, so these lines
    // come out by ascending address, with the name and grade from the earlier table.
    for (const auto& [address, prev] : rows) {
        if (db.find(address) != nullptr) continue;
        fmt::format_to(o, "  - 0x{:08X}  {:<28} {} (no longer discovered)\n", address, LineText{prev.name},
                       LineText{prev.confidence});
        ++removed;
    }
    fmt::format_to(o, "\n  {} added, {} removed, {} resized, {} confidence changes\n\n", added, removed,
                   resized, regraded);
    return out;
}

bool print_diff(const AnalysisDb& db, const std::filesystem::path& path, std::string& message) {
    PrevTable rows;
    if (!read_prev_table(path, rows, message)) return false;
    const std::string text = diff_text(db, path.string(), rows);
    // A failed write is left in the error state of stdout, which run checks before it returns
    // success.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return true;
}

}  // namespace Quillfer::Analysis
