// Output files and the JSON documents of --out. Every document is written line by line with fixed
// spacing, so two runs over the same image give byte-identical files.
#include "analyze/report/analysis_export.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/mips_decoder.h"

namespace Quillfer::Analysis {

namespace {

// JSON's two-character escape of c, or null when c has none.
const char* named_escape(char c) {
    constexpr std::pair<char, const char*> kNamed[] = {
        {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}, {'"', "\\\""}, {'\\', "\\\\"}};
    for (const auto& [plain, escaped] : kNamed) {
        if (c == plain) return escaped;
    }
    return nullptr;
}

// Appends text with JSON's escapes. Most texts need none: the plain run before the first escape is
// copied in one piece.
template <typename Out>
Out escape_to(Out out, std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control characters. With it, the bytes of non-ASCII UTF-8 text are copied unchanged.
    const auto is_plain = [](char c) {
        return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
    };
    const auto first_escape = std::find_if_not(text.begin(), text.end(), is_plain);
    out = std::copy(text.begin(), first_escape, out);
    for (auto c = first_escape; c != text.end(); ++c) {
        if (const char* named = named_escape(*c)) {
            out = fmt::format_to(out, "{}", named);
        } else if (static_cast<unsigned char>(*c) < 0x20) {
            out = fmt::format_to(out, "\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(*c)));
        } else {
            *out++ = *c;
        }
    }
    return out;
}

// A JSON string literal formatted straight into the document, without the strings q() builds.
struct Quoted {
    // Only a view, so the text must outlive the formatting call. A temporary string made in the
    // same call's arguments does.
    std::string_view text;
};

}  // namespace

}  // namespace Quillfer::Analysis

// A specialisation of fmt::formatter has to stand in a namespace that encloses fmt, and before its
// first use, hence the break in the surrounding namespaces.
template <>
struct fmt::formatter<Quillfer::Analysis::Quoted> {
    // Consumes nothing, so Quoted works only with a plain {} placeholder and takes no width or
    // other format options.
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }
    template <typename Context>
    auto format(const Quillfer::Analysis::Quoted& value, Context& context) const {
        auto out = context.out();
        *out++ = '"';
        // The advanced iterator must be carried on and returned, as fmt continues writing from it.
        out = Quillfer::Analysis::escape_to(out, value.text);
        *out++ = '"';
        return out;
    }
};

namespace Quillfer::Analysis {

namespace {

std::string cannot_write(const std::filesystem::path& path) {
    return "cannot write " + path.string();
}

// A fresh name beside the target; the random part keeps two writers (or a leftover) apart.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    // The name stays in the target's own directory, so that the rename in close_out does not cross
    // file systems. For analysis.json it looks like analysis.json.0012ab34.tmp.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path candidate = path;
        candidate += fmt::format(".{:08x}.tmp", random());
        std::error_code ec;
        // symlink_status does not follow links, so even a dangling link counts as a taken name. A
        // candidate whose status cannot be read is passed over too.
        if (std::filesystem::symlink_status(candidate, ec).type() == std::filesystem::file_type::not_found) {
            return candidate;
        }
    }
    // After 16 failed attempts the empty path makes open_out write to the target itself.
    return {};
}

const char* boolean(bool value) {
    return value ? "true" : "false";
}

// A list of records: the member line, one line per record (comma after all but the last), the closer.
// format_line appends a record to a buffer, which goes to the stream in large pieces: the lists of a
// large image run to tens of thousands of lines.
template <typename Record, typename Format>
void write_list(std::ostream& out, const char* key, const std::vector<Record>& records, Format format_line) {
    // The size is tested after a whole record, so a piece may exceed 64 KiB by part of one record.
    constexpr std::size_t kFlushSize = 1 << 16;
    fmt::memory_buffer text;
    const auto append = [&text](std::string_view piece) {
        text.append(piece.data(), piece.data() + piece.size());
    };
    // The key is written without escaping; callers pass plain literals.
    fmt::format_to(fmt::appender(text), "  \"{}\": [\n", key);
    for (std::size_t i = 0; i < records.size(); ++i) {
        append("    ");
        format_line(fmt::appender(text), records[i]);
        // JSON allows no comma after the last element. An empty list skips the loop and still
        // gives a valid empty array.
        append(i + 1 < records.size() ? ",\n" : "\n");
        if (text.size() >= kFlushSize) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    // Closes the array and also the document's outer object. The caller must therefore have
    // written the opening brace, and the list must be the document's last member.
    append("  ]\n}\n");
    // Sends what is left below the flush size. Stream errors are not looked at here; they stay
    // recorded in the stream until close_out checks it.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes one function as a single JSON object in two calls. The first stops after the "sig" key,
// so the second must follow directly. Both can use the same o, because an appender refers to the
// buffer and adds at its current end. Placeholders and arguments match by position only, so a new
// field has to go into the same place in both lists. Of the blocks only their number is written.
void function_line(fmt::appender o, const FunctionRecord& f) {
    fmt::format_to(
        o,
        FMT_COMPILE(
            "{{\"addr\": {}, \"end\": {}, \"size\": {}, \"instructions\": {}, \"name\": {}, \"user_named\": "
            "{}, "
            "\"status\": {}, \"note\": {}, \"confidence\": {}, \"confidence_reason\": {}, \"reachable\": {}, "
            "\"address_taken\": {}, \"partial\": {}, \"is_data\": {}, \"has_prologue\": {}, "
            "\"has_epilogue\": {}, "
            "\"ends_jr_ra\": {}, \"alias_of\": {}, \"bios_call\": {}, \"in_degree\": {}, \"out_degree\": {}, "
            "\"unresolved_indirect\": {}, \"blocks\": {}, \"sig\": "),
        f.addr, f.end, f.size, f.instructions, Quoted{f.name}, boolean(f.user_named), Quoted{f.status},
        Quoted{f.note}, Quoted{confidence_name(f.confidence)}, Quoted{f.confidence_reason},
        boolean(f.reachable), boolean(f.address_taken), boolean(f.partial), boolean(f.is_data),
        boolean(f.has_prologue), boolean(f.has_epilogue), boolean(f.ends_jr_ra), f.alias_of,
        Quoted{f.bios_call}, f.in_degree, f.out_degree, f.unresolved_indirect, f.blocks.size());
    // Doubled braces print as single ones: the four at the end close "sig" and then the function's
    // record. "returns" is true when either v0 or v1 is marked as returned.
    fmt::format_to(
        o,
        FMT_COMPILE(
            "{{\"args\": {}, \"arg_mask\": {}, \"returns\": {}, \"leaf\": {}, \"gte\": {}, \"syscall\": {}, "
            "\"mmio\": {}, \"stack_frame\": {}, \"saved\": {}, \"confident\": {}, \"prototype\": {}}}}}"),
        f.args, static_cast<unsigned>(f.arg_mask), boolean(f.returns_v0 || f.returns_v1), boolean(f.leaf),
        boolean(f.gte), boolean(f.syscall), boolean(f.mmio), f.stack_frame, Quoted{saved_regs_str(f.saved)},
        boolean(f.confident), Quoted{f.prototype});
}

// The functions come last because write_list ends the document.
void write_analysis(std::ostream& out, const AnalysisDb& db) {
    out << "{\n  \"schema\": \"quillfer static analysis v1\",\n";
    out << fmt::format("  \"image\": {},\n", q(db.image));
    // Addresses are written as decimal numbers, since JSON has no hexadecimal ones: 0x80010000
    // appears as 2147549184.
    out << fmt::format(
        "  \"load_address\": {},\n  \"entry_point\": {},\n  \"initial_gp\": {},\n"
        "  \"image_size\": {},\n  \"static_only\": true,\n",
        db.load_address, db.entry_point, db.initial_gp, db.image_size);
    // The array order is the order in the file. A new counter needs only a row here, as the loop
    // below takes its length and its commas from the array.
    const std::pair<const char*, std::uint32_t> stats[] = {
        {"total_functions", db.total_functions},
        {"total_instructions", db.total_instructions},
        {"bytes_covered", db.bytes_covered},
        {"bytes_image", db.bytes_image},
        {"verified", db.verified},
        {"high", db.high},
        {"medium", db.medium},
        {"low", db.low},
        {"data", db.data},
        {"reachable", db.reachable},
        {"orphans", db.orphans},
        {"named", db.named},
        {"direct_edges", db.direct_edges},
        {"jump_tables_resolved", db.jump_tables_resolved},
        {"jump_table_targets", db.jump_table_targets},
        {"indirect_unresolved", db.indirect_unresolved},
        {"partial_functions", db.partial_functions},
        {"undecoded_words", db.undecoded_words},
    };
    out << "  \"stats\": {\n";
    for (std::size_t i = 0; i < std::size(stats); ++i) {
        out << fmt::format("    \"{}\": {}{}\n", stats[i].first, stats[i].second,
                           i + 1 < std::size(stats) ? "," : "");
    }
    out << "  },\n";
    write_list(out, "functions", db.functions, function_line);
}

void write_edges(std::ostream& out, const AnalysisDb& db) {
    out << "{\n  \"schema\": \"quillfer call edges v1\",\n";
    write_list(out, "edges", db.edges, [](fmt::appender o, const CallEdge& e) {
        // The kind name is put between the quotes without escaping, so edge_kind_name must return
        // text that needs none.
        fmt::format_to(o, FMT_COMPILE("{{\"from\": {}, \"pc\": {}, \"to\": {}, \"kind\": \"{}\"}}"), e.from,
                       e.pc, e.to, edge_kind_name(e.kind));
    });
}

void write_indirect(std::ostream& out, const AnalysisDb& db) {
    out << "{\n  \"schema\": \"quillfer indirect sites v1\",\n";
    write_list(out, "sites", db.indirect_sites, [](fmt::appender o, const IndirectSite& s) {
        // Leaves the "context" array open for the loop below. The targets are joined by commas, so
        // a site without any gives an empty array.
        fmt::format_to(o,
                       FMT_COMPILE("{{\"func\": {}, \"pc\": {}, \"reg\": {}, \"kind\": {}, "
                                   "\"classification\": {}, \"table_base\": {}, \"table_count\": {}, "
                                   "\"targets\": [{}], \"context\": ["),
                       s.func, s.pc, static_cast<unsigned>(s.reg), Quoted{s.kind}, Quoted{s.classification},
                       s.table_base, s.table_count, fmt::join(s.targets, ","));
        for (std::size_t i = 0; i < s.context.size(); ++i) {
            fmt::format_to(o, FMT_COMPILE("{}{}"), i == 0 ? "" : ", ", Quoted{s.context[i]});
        }
        // Closes the context array and the record; the doubled brace prints as one.
        fmt::format_to(o, FMT_COMPILE("]}}"));
    });
}

void write_refs_document(std::ostream& out, const AnalysisDb& db) {
    out << "{\n  \"schema\": \"quillfer data refs v1\",\n";
    write_list(out, "refs", db.refs, [](fmt::appender o, const DataRef& r) {
        // As with the edges, the kind goes between its quotes unescaped.
        fmt::format_to(o,
                       FMT_COMPILE("{{\"func\": {}, \"pc\": {}, \"target\": {}, \"write\": {}, "
                                   "\"width\": {}, \"kind\": \"{}\"}}"),
                       r.func, r.pc, r.target, boolean(r.write), static_cast<unsigned>(r.width), r.kind);
    });
}

}  // namespace

// A file that never reached a successful close_out loses its temporary, and the target it was to
// replace stays as it was. After a success there is nothing left to drop.
OutFile::~OutFile() {
    discard();
}

void OutFile::discard() {
    // Closed before the removal, because Windows generally refuses to delete a file that is still
    // open.
    if (stream_.is_open()) stream_.close();
    if (!temp_.empty()) {
        std::error_code ec;
        // The error code form does not throw on a file system error, which matters since the
        // destructor comes through here.
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
}

bool open_out(const std::filesystem::path& path, OutFile& out, std::string& err) {
    // Lets an OutFile be used again: an unfinished earlier output is dropped before path_ and
    // temp_ are set anew.
    out.discard();
    out.stream_.clear();
    out.path_ = path;
    std::error_code ec;
    // A failure here is not reported by itself; opening the file below then fails and sets err.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);

    // Describes the link itself rather than its destination. A link to a directory thus passes the
    // next test and fails at the open instead.
    const std::filesystem::file_status link = std::filesystem::symlink_status(path, ec);
    if (std::filesystem::is_directory(link)) {
        err = cannot_write(path);
        return false;
    }
    // Only a plain file is replaced by renaming; anything else (a device such as a terminal, a FIFO,
    // a link the user set up) keeps its identity and is written in place.
    if (!std::filesystem::exists(link) || std::filesystem::is_regular_file(link)) {
        out.temp_ = temporary_beside(path);
    }
    // Binary mode keeps line feeds from becoming CR LF on Windows, so the bytes are the same on
    // each platform.
    out.stream_.open(out.temp_.empty() ? path : out.temp_, std::ios::binary | std::ios::trunc);
    if (!out.stream_.is_open()) {
        out.temp_.clear();  // nothing was created
        out.stream_.clear();
        err = cannot_write(path);
        return false;
    }
    // A replaced file keeps the permissions the user gave it (a private symbols file stays private).
    if (!out.temp_.empty() && std::filesystem::is_regular_file(link)) {
        // Done while the temporary is still empty, before the caller writes any content. If the
        // permissions cannot be read or set, the output is still written with those it was created
        // with.
        const std::filesystem::perms perms = std::filesystem::status(path, ec).permissions();
        if (!ec) std::filesystem::permissions(out.temp_, perms, ec);
    }
    return true;
}

bool close_out(OutFile& out, std::string& err) {
    out.stream_.flush();
    // A failed write leaves the stream's failure state set, so this one test covers everything
    // written since open_out.
    bool ok = !out.stream_.fail();
    // Closing can fail in its own right, so the state is tested again before the rename.
    out.stream_.close();
    ok = ok && !out.stream_.fail();
    if (ok && !out.temp_.empty()) {
        std::error_code ec;
        // Reached only with a complete, closed temporary. Until this step the target keeps its old
        // content, and the rename then replaces it as a whole.
        std::filesystem::rename(out.temp_, out.path_, ec);
        ok = !ec;
    }
    if (!ok) {
        out.discard();
        // discard leaves path_ alone, so the message names the target and not the temporary.
        err = cannot_write(out.path_);
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to remove.
    out.temp_.clear();
    return true;
}

// Gives the escaped text without surrounding quotes, which q adds. The reserved size is exact when
// nothing needs an escape; otherwise the string grows.
std::string json_escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    escape_to(std::back_inserter(escaped), text);
    return escaped;
}

std::string q(std::string_view text) {
    return fmt::format("{}", Quoted{text});
}

// Bit i stands for register i, and names come out in ascending order: with the usual MIPS names, a
// mask with bits 16 and 31 set gives s0|ra. An empty mask gives an empty string.
std::string saved_regs_str(std::uint32_t mask) {
    std::string names;
    for (std::uint32_t i = 0; i < 32; ++i) {
        if (((mask >> i) & 1u) == 0) continue;
        if (!names.empty()) names += '|';
        // The + 1 steps over the first character of a C string, so register_name must return a
        // non-empty name for all 32 numbers.
        names += MipsDecoder::register_name(i) + 1;  // the listing's name without its '$'
    }
    return names;
}

bool write_json_bundle(const AnalysisDb& db, const std::filesystem::path& dir, bool write_refs,
                       std::string& err) {
    std::error_code ec;
    // The error code is not examined, as open_out fails with a message if the folder is unusable.
    std::filesystem::create_directories(dir, ec);

    using Writer = void (*)(std::ostream&, const AnalysisDb&);
    // A null writer means the document is skipped; a refs.json already in the folder is then left
    // as it is.
    const std::pair<const char*, Writer> documents[] = {
        {"analysis.json", write_analysis},
        {"edges.json", write_edges},
        {"indirect.json", write_indirect},
        {"refs.json", write_refs ? write_refs_document : nullptr},
    };
    for (const auto& [name, writer] : documents) {
        if (writer == nullptr) continue;
        // A new OutFile for each document: when one fails, its temporary goes with it on return,
        // while the documents already closed stay in place.
        OutFile out;
        if (!open_out(dir / name, out, err)) return false;
        writer(out.stream(), db);
        if (!close_out(out, err)) return false;
    }
    return true;
}

}  // namespace Quillfer::Analysis
