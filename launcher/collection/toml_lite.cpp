// The TOML-lite reader, its value helpers, and the in-place line and key writers.
#include "launcher/collection/toml_lite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "launcher/collection/error_reason.h"
#include "launcher/collection/i18n.h"
#include "launcher/platform/disk_flush.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only regular files count as openable: a folder would "open" and read nothing, a FIFO would hang.
bool open_regular(const fs::path& path, std::ifstream& in) {
    // The error_code overload keeps the check from throwing; a missing path just gives false.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    in.open(path, std::ios::binary);
    return in.is_open();
}

// The whole file; false when it cannot be opened or a read fails part-way.
bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in;
    if (!open_regular(path, in)) return false;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    // `out` is assigned only after a full read, so on failure the caller's string still holds what
    // it held before.
    out = std::move(text);
    return true;
}

// Calls on_line for each line of text split at LF; a last line without LF counts, a final LF adds none.
template <typename F>
void for_each_line(std::string_view text, F on_line) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // For "a\n\nb" this hands out "a", "" and "b": the last search finds no LF, so end becomes
        // 4, start then becomes 5 and the loop stops. Empty text makes no call at all.
        if (end == std::string_view::npos) end = text.size();
        on_line(text.substr(start, end - start));
        start = end + 1;
    }
}

// "<path>: <what><reason>", for what the player's message has no room for.
void print_to_stderr(const fs::path& path, const char* what, const std::error_code& reason) {
    std::fprintf(stderr, "%s: %s%s\n", path.c_str(), what, error_reason(reason).c_str());
}

// The comment goes first, so that the blanks in front of '#' become trailing blanks and are
// trimmed too. The parser and set_keys both compare lines in this form.
std::string clean(std::string_view line) {
    return trim(strip_comment(line));
}

// Null means the key is missing, which callers can tell apart from a key stored with empty text.
// The pointer leads into `doc` and is good only while that entry stays. find is used because
// operator[] would add missing tables, and cannot be called on a const map.
const std::string* find_raw(const Doc& doc, std::string_view table, std::string_view key) {
    auto t = doc.find(table);
    if (t == doc.end()) return nullptr;
    auto k = t->second.find(key);
    return k == t->second.end() ? nullptr : &k->second;
}

}  // namespace

std::string trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    // For text that is all blanks both loops meet at the same index and the result is empty.
    return std::string(text.substr(begin, end - begin));
}

// Quote state starts afresh on each call, so a string never carries over to the next line. `k =
// "a#b" # c` comes back as `k = "a#b" `, and after a quote that is never closed no '#' counts.
std::string strip_comment(std::string_view text) {
    char q = 0;  // the quote that opened the current string, 0 outside strings
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (q == 0) {
            if (c == '"' || c == '\'')
                q = c;
            else if (c == '#')
                return std::string(text.substr(0, i));
        } else if (q == '"' && c == '\\') {
            ++i;  // an escaped character never closes the string
        } else if (c == q) {
            // Only the kind of quote that opened the string closes it, so an apostrophe inside
            // double quotes is plain content.
            q = 0;
        }
    }
    return std::string(text);
}

// toml_string undoes this: `a"b\` becomes `"a\"b\\"` and decodes back to the same bytes. The text
// must hold no line feed, because it would be written raw and split the value over two lines.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string toml_string(std::string_view raw) {
    // Two quotes need two characters, so a lone quote is handed back as a bare value.
    if (raw.size() < 2) return std::string(raw);
    // Single-quoted text has no escapes, so a backslash in it stays a backslash.
    if (raw.front() == '\'' && raw.back() == '\'') return std::string(raw.substr(1, raw.size() - 2));
    if (raw.front() != '"') return std::string(raw);
    // The last character is taken as the closing quote without checking it.
    std::size_t last = raw.size() - 1;
    std::string out;
    for (std::size_t i = 1; i < last; ++i) {
        char c = raw[i];
        // A backslash right before the last character has nothing left to escape inside the string
        // and is kept as itself.
        if (c == '\\' && i + 1 < last) {
            char e = raw[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return out;
}

// Goes from quote to quote and never looks at commas or brackets: `["a", 'b]', 3]` gives a and b],
// and the bare 3 is skipped.
std::vector<std::string> toml_array(std::string_view raw) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        i = raw.find_first_of("\"'", i);
        if (i == std::string_view::npos) break;
        char q = raw[i];
        std::size_t j = i + 1;
        bool closed = false;
        while (j < raw.size()) {
            if (q == '"' && raw[j] == '\\') {
                j += 2;  // an escape pair; past the end leaves the element open
                continue;
            }
            // The increment leaves j one past the closing quote, so the piece cut out below
            // includes both quotes, which toml_string needs to recognise a string.
            if (raw[j++] == q) {
                closed = true;
                break;
            }
        }
        // An element that never closes ends the scan; those found before it are still returned.
        if (!closed) break;
        out.push_back(toml_string(raw.substr(i, j - i)));
        i = j;
    }
    return out;
}

Doc parse_toml(std::string_view text) {
    Doc doc;
    // Next number for each [[name]]. The counts last for the whole document, so blocks of one name
    // are numbered on even when other tables stand between them.
    std::map<std::string, int, std::less<>> array_counts;
    std::string table;
    std::string pending_key, pending_value;
    for_each_line(text, [&](std::string_view raw_line) {
        std::string line = clean(raw_line);
        // This test must come before the header tests, or a continuation line that starts with '['
        // would be taken for a new table. Each line has already lost its own comment, so joining
        // the lines cannot let a '#' hide later elements.
        if (!pending_key.empty()) {
            pending_value += ' ';
            pending_value += line;
            if (line.find(']') != std::string::npos) {
                doc[table][pending_key] = std::move(pending_value);
                pending_key.clear();
                pending_value.clear();
            }
            return;
        }
        if (line.empty()) return;
        // The double bracket has to be tested first: the single-bracket branch would read
        // `[[game]]` as a table named "[game".
        if (line.size() >= 2 && line[0] == '[' && line[1] == '[') {
            std::size_t close = line.find("]]", 2);
            std::string name =
                trim(std::string_view(line).substr(2, close == std::string::npos ? close : close - 2));
            // A block takes its number here but enters the document only with its first key, so an
            // empty block leaves a gap in the numbers found there.
            table = name + "#" + std::to_string(array_counts[name]++);
            return;
        }
        if (line[0] == '[') {
            std::size_t close = line.find(']', 1);
            table = trim(std::string_view(line).substr(1, close == std::string::npos ? close : close - 1));
            return;
        }
        // The first '=' splits the line, so a value may contain more of them. A line without one
        // is ignored.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        // `discs = [` has one opening bracket and no closing one, so the value waits for more
        // lines; `discs = []` is balanced and stored at once.
        if (!value.empty() && value[0] == '[' &&
            std::count(value.begin(), value.end(), '[') > std::count(value.begin(), value.end(), ']')) {
            // An unbalanced value under the empty key is neither continued nor stored.
            pending_key = std::move(key);
            pending_value = std::move(value);
            return;
        }
        // A repeated key overwrites the earlier value, and a [table] header that appears again
        // adds to the same table.
        doc[table][key] = std::move(value);
    });
    return doc;  // a value still pending never saw its closing bracket and is dropped
}

Doc read_toml(const std::filesystem::path& path) {
    std::string text;
    if (!read_file(path, text)) return {};
    return parse_toml(text);
}

std::string get(const Doc& doc, std::string_view table, std::string_view key) {
    const std::string* raw = find_raw(doc, table, key);
    return raw ? *raw : std::string();
}

bool get_bool(const Doc& doc, std::string_view table, std::string_view key, bool def) {
    const std::string* raw = find_raw(doc, table, key);
    // The raw text is compared, so a quoted "true" or a capitalised True gives the default.
    if (raw && *raw == "true") return true;
    if (raw && *raw == "false") return false;
    return def;
}

int get_int(const Doc& doc, std::string_view table, std::string_view key, int def) {
    const std::string* raw = find_raw(doc, table, key);
    if (!raw || raw->empty()) return def;
    const char* begin = raw->c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good value.
    errno = 0;
    // Base 0 reads "0x10" as 16 and "010" as 8. A quoted number starts with a quote, so no digit
    // is read and the default is returned.
    long long value = std::strtoll(begin, &end, 0);
    // 32 bits whatever the width of long: the files are shared with a program where long is 32 bits
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return def;
    return static_cast<int>(value);
}

float get_float(const Doc& doc, std::string_view table, std::string_view key, float def) {
    const std::string* raw = find_raw(doc, table, key);
    if (!raw || raw->empty()) return def;
    const char* begin = raw->c_str();
    char* end = nullptr;
    errno = 0;
    // strtof also accepts "inf" and "nan", so a caller that needs a finite number must check for
    // itself.
    float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return def;
    return value;
}

std::string get_str(const Doc& doc, std::string_view table, std::string_view key, std::string_view def) {
    const std::string* raw = find_raw(doc, table, key);
    // A written `""` is two characters of raw text, so it yields an empty string and not the
    // default.
    if (!raw || raw->empty()) return std::string(def);
    return toml_string(*raw);
}

std::string read_first_line(const std::filesystem::path& path) {
    std::ifstream in;
    if (!open_regular(path, in)) return {};
    std::string line;
    std::getline(in, line);
    return trim(line);
}

std::string read_head(const std::filesystem::path& path, std::size_t max_bytes) {
    std::ifstream in;
    if (!open_regular(path, in)) return {};
    std::string text;
    char buffer[65536];
    while (text.size() < max_bytes && in) {
        // The last request is cut to what is left: for a limit of 100000 the reads ask for 65536
        // and then 34464 bytes. A short read clears the stream's good state and ends the loop, but
        // its bytes are still appended through gcount.
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, max_bytes - text.size())));
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

bool read_lines(const std::filesystem::path& path, std::vector<std::string>& lines) {
    std::string text;
    if (!read_file(path, text)) return false;
    lines.clear();
    for_each_line(text, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The views point into the local `text`, so each line has to be copied.
        lines.emplace_back(line);
    });
    return true;
}

bool write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string ending = "\n";
    {
        // The inner block closes the old file before it is replaced. A missing file or an empty
        // first line leaves the ending at LF.
        std::ifstream old;
        std::string first;
        if (open_regular(path, old) && std::getline(old, first) && !first.empty() && first.back() == '\r') {
            ending = "\r\n";
        }
    }
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        // The last line gets an ending as well, even if the old file had none there, and a file
        // with mixed endings comes out uniform.
        content += ending;
    }

    ReplaceFailure failure;
    if (replace_file(path, content, failure)) return true;
    print_save_failure(path, failure.reason);
    return false;
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceFailure& failure) {
    // Cleared first, so a struct used for an earlier call carries no old reason or rename flag
    // into this one.
    failure = {};
    const fs::path tmp = platform::write_new_file_beside(path, bytes, failure.reason);
    if (tmp.empty()) return false;
    std::error_code move_error;
    switch (platform::move_file_durably(tmp, path, move_error)) {
        case platform::MoveResult::kMoved:
            return true;
        case platform::MoveResult::kNotFlushed:
            // the new file is in place and readable; only a power cut soon after could still undo it
            print_to_stderr(path, T("se guardó, pero su carpeta no se pudo volcar al disco: "), move_error);
            return true;
        case platform::MoveResult::kNotMoved:
            break;
    }
    // An error from the removal goes to its own variable, so that the reported reason stays that
    // of the failed move.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    failure.reason = move_error;
    failure.at_rename = true;
    return false;
}

void print_save_failure(const std::filesystem::path& path, const std::error_code& reason) {
    print_to_stderr(path, "", reason);
}

bool set_keys(const std::filesystem::path& path, std::string_view table,
              const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) {
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone also counts as
        // existing and is left alone.
        if (fs::exists(fs::symlink_status(path, ec))) return false;  // there but unreadable: keep it
        fs::path folder = path.parent_path();
        // A bare file name has an empty parent path, which stands for the current folder. A
        // missing folder is not created; the call fails instead.
        if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) return false;
        lines.clear();
    }
    std::string header(1, '[');
    header.append(table).push_back(']');
    auto header_it =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return clean(l) == header; });

    if (header_it == lines.end()) {
        // Puts one blank line before the new table unless the file is empty or already ends in a
        // blank line.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back(header);
        for (const auto& [key, value] : pairs) lines.push_back(key + " = " + value);
        return write_lines(path, lines);
    }

    // Positions are kept as indices from here on, because the insertions below would invalidate
    // iterators. The table's body is the lines from head + 1 up to, but not including, `end`.
    std::size_t head = static_cast<std::size_t>(header_it - lines.begin());
    std::size_t end = head + 1;
    while (end < lines.size() && clean(lines[end]).rfind('[', 0) != 0) ++end;
    std::size_t insert_at = head + 1;
    for (std::size_t i = head + 1; i < end; ++i) {
        if (!trim(lines[i]).empty()) insert_at = i + 1;  // comment lines count as content
    }

    for (const auto& [key, value] : pairs) {
        bool replaced = false;
        for (std::size_t i = head + 1; i < end && !replaced; ++i) {
            std::string c = clean(lines[i]);
            std::size_t eq = c.find('=');
            if (eq == std::string::npos || trim(std::string_view(c).substr(0, eq)) != key) continue;
            // keep the indentation and the spacing before '='; drop the old value and its comment
            lines[i] = lines[i].substr(0, lines[i].find('=')) + "= " + value;
            replaced = true;
        }
        if (!replaced) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), key + " = " + value);
            // Moving both marks keeps new keys in the order given and keeps the whole body in the
            // search, so a key that occurs twice in `pairs` replaces the line just added.
            ++insert_at;
            ++end;
        }
    }
    // All the pairs go out in one replacement, so either every change lands or none does.
    return write_lines(path, lines);
}

}  // namespace tl
