// The reader against Python's tomllib on documents both accept: strings, integers, booleans, arrays
// of strings, tables and arrays of tables, with comments, blanks and either line ending. Values are
// compared after decoding, each side printed as "table<TAB>key<TAB>kind:value" lines.
#include "launcher/collection/toml_lite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

using test_support::run_python;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned because a negative char would give a negative index after
    // the shift.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// How the launcher's callers decode each kind of raw value.
std::vector<std::string> describe(const tl::Doc& doc) {
    std::vector<std::string> out;
    for (const auto& [table, keys] : doc) {
        for (const auto& [key, raw] : keys) {
            std::string v;
            if (raw == "true" || raw == "false") {
                v = "b:" + raw;
            } else if (raw[0] == '"' || raw[0] == '\'') {
                v = "s:" + hex(tl::get_str(doc, table, key, ""));
            } else if (raw[0] == '[') {
                v = "a:";
                // Each element gets its own comma, so an empty array (a:) differs from an array of
                // one empty string (a:,).
                for (const std::string& e : tl::toml_array(raw)) v += hex(e) + ",";
            } else {
                v = "i:" + std::to_string(tl::get_int(doc, table, key, -1));
            }
            out.push_back(table + "\t" + key + "\t" + v);
        }
    }
    // The script sorts its finished lines too, so neither Python's document order nor the order of
    // the maps matters. Strings are in hex, which keeps the lines ASCII, and both languages then
    // sort them alike.
    std::sort(out.begin(), out.end());
    return out;
}

// Flattens tomllib's nested result into the reader's table names: nested tables are joined with
// dots, and the elements of an array of tables become name#0, name#1 and so on. An empty list is
// printed as an array of strings. The bool test must come before the int test, since Python's bool
// is a subclass of int. Errors are caught per file and each file ends with a marker, so one
// rejected document does not shift the others.
const char kTomllibScript[] = R"(
import sys, tomllib
def flat(d, prefix, out):
    for k, v in d.items():
        name = '.'.join(prefix)
        if isinstance(v, dict):
            flat(v, prefix + [k], out)
        elif isinstance(v, list) and v and all(isinstance(x, dict) for x in v):
            for i, x in enumerate(v):
                flat(x, ['.'.join(prefix + [k]) + '#' + str(i)], out)
        elif isinstance(v, bool):
            out.append(f'{name}\t{k}\tb:{"true" if v else "false"}')
        elif isinstance(v, int):
            out.append(f'{name}\t{k}\ti:{v}')
        elif isinstance(v, str):
            out.append(f'{name}\t{k}\ts:{v.encode().hex()}')
        elif isinstance(v, list):
            out.append(f'{name}\t{k}\ta:' + ''.join(x.encode().hex() + ',' for x in v))
        else:
            out.append(f'{name}\t{k}\tunexpected')
for path in sys.argv[1:]:
    try:
        with open(path, 'rb') as f:
            lines = []
            flat(tomllib.load(f), [], lines)
    except Exception as e:
        lines = ['tomllib rejected: ' + repr(e)]
    for line in sorted(lines):
        print(line)
    print('=== end')
)";

// Documents in the common subset: no key repeats, no raw control characters but tab, no leading
// zeros (octal here, an error in TOML), no escapes beyond \" \\ \n \t, no brackets inside the
// elements of an array (the reader counts them), bare keys only.
class DocumentMaker {
public:
    explicit DocumentMaker(unsigned seed) : rng_(seed) {}

    // Keys without a table must come first, because a key after a header belongs to that header.
    // One line ending is used throughout a document, and next_key runs on across all its tables,
    // so no key name repeats.
    std::string make() {
        std::string nl = pick(4) == 0 ? "\r\n" : "\n";
        std::string doc;
        int next_key = 0;
        auto add_keys = [&](int count) {
            for (int i = 0; i < count; ++i) {
                if (pick(5) == 0) doc += blank() + "# " + some_text() + nl;
                if (pick(6) == 0) doc += blank() + nl;
                doc += blank() + "k" + std::to_string(next_key++) + key_tail() + blank() + "=" + blank() +
                       value(nl) + blank() + (pick(4) == 0 ? "# c]" + some_text() : "") + nl;
            }
        };
        add_keys(pick(4));
        int tables = pick(5);
        for (int t = 0; t < tables; ++t) {
            // The index keeps table names distinct; TOML forbids defining a table twice.
            std::string name = "t" + std::to_string(t) + (pick(3) == 0 ? ".sub" : "");
            doc += blank() + "[" + blank() + name + blank() + "]" + (pick(3) == 0 ? " # [x]" : "") + nl;
            add_keys(pick(4));
        }
        int blocks = pick(4);
        for (int b = 0; b < blocks; ++b) {
            // The two names mix at random, so numbering per name is exercised: game, package, game
            // must give game#0, package#0, game#1.
            doc += "[[" + blank() + (pick(2) ? "game" : "package") + blank() + "]]" + nl;
            add_keys(pick(4));
        }
        return doc;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string blank() {
        const char* kBlanks[] = {"", "", " ", "  ", "\t"};
        return kBlanks[pick(5)];
    }
    std::string key_tail() {
        const char* kTails[] = {"", "_x", "-y", "Z9"};
        return kTails[pick(4)];
    }
    // Used only inside comments, so stray quotes, brackets and backslashes are welcome here.
    std::string some_text() {
        const char* kBits[] = {"a", "Z", " ", "#", "=", "[", "]", "\"", "'", "\xC3\xA9", "\\"};
        std::string s;
        for (int i = pick(6); i > 0; --i) s += kBits[pick(11)];
        return s;
    }
    std::string basic(bool brackets) {
        const char* kBits[] = {"a",
                               "Z",
                               "0",
                               " ",
                               "#",
                               "=",
                               ",",
                               "'",
                               "\t",
                               "\xC2\xB7",
                               "\xE6\x97\xA5",
                               "\xF0\x9F\x8E\xAE",
                               "\\\"",
                               "\\\\",
                               "\\n",
                               "\\t",
                               "[",
                               "]"};
        std::string s = "\"";
        // The two brackets are the last entries, so a bound of 16 leaves them out. Each escape is
        // one entry, so a string cannot end in half an escape.
        for (int i = pick(8); i > 0; --i) s += kBits[pick(brackets ? 18 : 16)];
        return s + "\"";
    }
    std::string literal(bool brackets) {
        // There is no single quote here, since a TOML literal string has no way to escape one.
        const char* kBits[] = {"a", " ", "#", "=", "\\", "\"", "C:\\dir\\", "\xC3\xB1", "[", "]"};
        std::string s = "'";
        for (int i = pick(6); i > 0; --i) s += kBits[pick(brackets ? 10 : 8)];
        return s + "'";
    }
    std::string string_value(bool brackets) { return pick(3) ? basic(brackets) : literal(brackets); }
    std::string integer() {
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        int32_t v = pick(3) ? any(rng_) : pick(100);
        switch (pick(4)) {
            case 0:
                // TOML allows no sign on hexadecimal numbers, so negatives stay decimal. The 0x
                // prefix is written as text because TOML wants it in lowercase; the uppercase flag
                // then changes the digits alone, so 255 is 0xff or 0xFF.
                if (v >= 0) {
                    std::ostringstream s;
                    s << "0x" << std::hex << (pick(2) ? std::uppercase : std::nouppercase) << v;
                    return s.str();
                }
                return std::to_string(v);
            case 1:
                return v >= 0 ? "+" + std::to_string(v) : std::to_string(v);
            default:
                return std::to_string(v);
        }
    }
    std::string array(const std::string& nl) {
        int n = pick(4);
        bool multi = pick(2);
        std::string s = "[";
        for (int i = 0; i < n; ++i) {
            if (multi) s += nl + blank();
            s += string_value(false);
            if (i + 1 < n || pick(2)) s += ",";
            // A comment is possible only in the multi-line form, where a line end follows; on a
            // single line it would swallow the closing ]. Its [ must not be counted by the reader.
            if (multi && pick(3) == 0) s += " # note [";
        }
        if (multi) s += nl;
        return s + "]";
    }
    std::string value(const std::string& nl) {
        switch (pick(5)) {
            case 0:
                return pick(2) ? "true" : "false";
            case 1:
                return integer();
            case 2:
                return array(nl);
            default:
                // Scalars may hold unmatched brackets: the reader is expected to keep a quoted
                // value on its own line whatever it contains.
                return string_value(true);
        }
    }

    std::mt19937 rng_;
};

TEST(TomlDifferential, AgreesWithPythonsTomllib) {
    std::vector<std::string> docs = {
        "title = \"Vexmoor Ashcrown\"\n[collection]\nname = \"Ashcrown\" # shown\n\n"
        "[[game]]\nid = \"vm1\"\nyear = 1999\ndiscs = [\"SLUS_007.48\", \"SLUS_008.12\"]\n"
        "project_dir = 'games/vm1'\n\n[[game]]\nid = \"vm2\"\ndiscs = [\n  \"SLES_001.01\", # one\n\n"
        "  'SLES_001.02',\n]\n",
        "[video]\r\nscale = 4\r\nvsync = true\r\nfilter = \"a \\\"b\\\" \\\\ c\\td\\ne\"\r\n",
        "[controller.mouse_camera]\nyaw = -17\nhex = 0xdeadBEE\n[controller.mouse_buttons]\nleft = 'L1'\n",
        "empty = \"\"\nlit = ''\nhash = \"# not a comment\" # a comment\nmin = -2147483648\nmax = "
        "2147483647\n",
        "[ spaced ]\n  indented = 1\n[[ block ]]\n\tx = \"tab\"\n",
    };
    DocumentMaker maker(20261217);
    for (int i = 0; i < 300; ++i) docs.push_back(maker.make());

    ScratchDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        paths.push_back((dir / ("doc" + std::to_string(i) + ".toml")).string());
        write_file(paths.back(), docs[i]);
    }
    std::string out;
    // One interpreter run handles all the files, and its output follows the order of paths, which
    // is also that of docs.
    ASSERT_TRUE(run_python(dir, kTomllibScript, paths, out));

    std::istringstream lines(out);
    std::size_t values = 0;
    std::string line;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // No value line can equal the marker, since value lines contain tabs. A document without
        // keys leaves this list empty.
        std::vector<std::string> python;
        while (std::getline(lines, line) && line != "=== end") python.push_back(line);
        SCOPED_TRACE("document " + std::to_string(i) + ":\n" + docs[i]);
        // A rejection means the document lies outside the common subset, which says nothing about
        // the reader, so the test stops there.
        ASSERT_TRUE(python.empty() || python[0].rfind("tomllib rejected", 0) != 0) << python[0];
        EXPECT_EQ(describe(tl::read_toml(paths[i])), python);
        values += python.size();
    }
    // Two empty results would also agree. With 305 documents, this asks for more than three values
    // each on average.
    EXPECT_GT(values, 1000u);  // the documents really hold values
}

}  // namespace
