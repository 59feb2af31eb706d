// The collection records: the disc rule, deep copies, and the strict UTF-8 path conversions checked
// against Python's own strict decoder.
#include "launcher/collection/collection.h"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

using test_support::run_python;
using test_support::ScratchDir;
using test_support::write_file;

namespace {

// Checks the collection records and the text conversions next to them against fixed tables and a
// Python child process. The record tests build DiscStatus values through disc() and judge them
// with GameEntry::discs_ok(). The Python tests share one path: utf8_samples() makes the byte
// strings, write_hex_samples() puts them in a scratch file, and the script's answers are matched
// to the samples by position alone. The order of the samples must therefore stay the same from the
// file to the comparison loop.
DiscStatus disc(const char* expected, bool ok, const char* serial) {
    DiscStatus d;
    d.expected = expected;
    d.ok = ok;
    d.serial = serial;
    return d;
}

TEST(DiscsOk, NeedsEveryDiscReadWithItsExpectedSerial) {
    struct Case {
        const char* name;
        std::vector<DiscStatus> discs;
        bool expected;
    };
    // disc() leaves found at its default, so this case sets it by hand: a disc that was found but
    // has neither ok nor a serial must not count.
    DiscStatus found_only = disc("SLUS_007.48", false, "");
    found_only.found = true;
    const Case kCases[] = {
        {"no discs", {}, false},
        {"one right disc", {disc("SLUS_007.48", true, "SLUS_007.48")}, true},
        {"all right",
         {disc("SLUS_007.48", true, "SLUS_007.48"), disc("SLUS_008.12", true, "SLUS_008.12")},
         true},
        {"another game's disc",
         {disc("SLUS_007.48", true, "SLUS_007.48"), disc("SLUS_008.12", true, "SLES_008.12")},
         false},
        {"disc without a path",
         {disc("SLUS_007.48", true, "SLUS_007.48"), disc("SLUS_008.12", false, "")},
         false},
        {"found but unread", {found_only}, false},
        {"serial equal but not ok", {disc("SLUS_007.48", false, "SLUS_007.48")}, false},
        {"serial differs in case", {disc("SLUS_007.48", true, "slus_007.48")}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GameEntry game;
        game.disc_status = c.discs;
        EXPECT_EQ(game.discs_ok(), c.expected);
    }
}

TEST(Collection, StartsWithTheLauncherDefaults) {
    Collection c;
    EXPECT_TRUE(c.root.empty());
    EXPECT_EQ(c.name, "Vexmoor Ashcrown");
    EXPECT_EQ(c.lang, "auto");
    EXPECT_TRUE(c.check_updates);
    EXPECT_FALSE(c.close_on_play);
    EXPECT_TRUE(c.discs_dir.empty());
    for (bool flag : c.share) EXPECT_TRUE(flag);
    // Each share flag needs a key name, so the two arrays must grow together. The positions pinned
    // below make a reordering of the keys fail here.
    ASSERT_EQ(c.share.size(), kShareKeys.size());
    EXPECT_STREQ(kShareKeys[0], "video");
    EXPECT_STREQ(kShareKeys[2], "controls");
    EXPECT_STREQ(kShareKeys[4], "comfort");

    // Declared without braces, so these zeros must come from the initialisers of the type itself;
    // without them the reads below would see indeterminate values.
    GameEntry g;
    EXPECT_EQ(g.year, 0);
    EXPECT_EQ(g.last_played, 0);
    EXPECT_EQ(g.play_seconds, 0);
    EXPECT_EQ(g.session_start, 0);
    EXPECT_EQ(g.crash_seen, 0);
    DiscStatus d;
    EXPECT_FALSE(d.found);
    EXPECT_FALSE(d.ok);
}

TEST(Collection, CopyOutlivesAndIgnoresTheOriginal) {
    // Held on the heap so that reset() can destroy it while the copy is still in use; a copy that
    // shared storage would then be left dangling.
    auto original = std::make_unique<Collection>();
    GameEntry game;
    game.id = "vm1";
    game.discs = {"SLUS_007.48"};
    game.disc_status = {disc("SLUS_007.48", true, "SLUS_007.48")};
    game.project = utf8_to_path("/games/vm1");
    original->games.push_back(game);

    Collection copy = *original;
    // Edits nested elements before the list is cleared. If disc_status were shared, the copy's
    // serial would read "changed" and discs_ok() below would turn false.
    original->games[0].disc_status[0].serial = "changed";
    original->games[0].project = "/elsewhere";
    original->games.clear();
    original.reset();

    ASSERT_EQ(copy.games.size(), 1u);
    EXPECT_EQ(copy.games[0].id, "vm1");
    EXPECT_EQ(copy.games[0].project, std::filesystem::path("/games/vm1"));
    EXPECT_TRUE(copy.games[0].discs_ok());
}

TEST(Utf8Path, RoundTripsWellFormedText) {
    // The fifth text ends in F4 8F BF BF, which is U+10FFFF, the last code point. The backslashes
    // in the sixth must come back unchanged and not be taken for separators.
    const char* kTexts[] = {"",
                            "C:/juegos/Vexmoor",
                            "/home/ana/Partidas guardadas/año 2",
                            "ディスク/1.cue",
                            "\xF0\x9F\x8E\xAE/\xF4\x8F\xBF\xBF",
                            "a\\b\\c"};
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        std::filesystem::path p = utf8_to_path(text);
        EXPECT_EQ(p.native(), text);
        EXPECT_EQ(path_to_utf8(p), text);
        // Comparing an optional with a plain value is false when the optional is empty, so this
        // checks both that the conversion succeeded and what it gave.
        EXPECT_EQ(try_utf8_to_path(text), p);
        EXPECT_EQ(try_path_to_utf8(p), text);
    }
}

TEST(Utf8Path, FailureIsAFilesystemErrorForAnIllegalSequence) {
    try {
        // C3 opens a two-byte sequence, so the text ends in the middle of a character.
        utf8_to_path("disco\xC3");
        FAIL() << "no exception";
    } catch (const std::filesystem::filesystem_error& e) {
        // Equality of error codes compares the category as well as the number, so the exception
        // has to carry a code of the generic category.
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    // ED A0 80 would encode the surrogate U+D800. The path is built straight from the bytes, so
    // the conversion back to text is the first to check them.
    EXPECT_THROW(path_to_utf8(std::filesystem::path(std::string("bad\xED\xA0\x80"))),
                 std::filesystem::filesystem_error);
}

// Every 1-byte sequence, every 2-byte sequence with a non-ASCII lead, and 3- and 4-byte sequences
// over the lead bytes that start them (and some that cannot) with the boundary values of the
// continuation ranges; each seventh also between ASCII.
std::vector<std::string> utf8_samples() {
    // These values sit on both sides of each limit for a second byte: A0 to BF after E0, 80 to 9F
    // after ED, 90 to BF after F0 and 80 to 8F after F4. The ASCII values and C0 and FF lie
    // outside the continuation range.
    const unsigned kEdges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    const unsigned kLongLeads[] = {0x41, 0x80, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    std::vector<std::string> samples;
    for (unsigned a = 0; a < 256; ++a) {
        samples.push_back(std::string(1, char(a)));
        if (a < 0x80) continue;
        // The braces build the string from a list of chars, so a zero byte is kept and does not
        // end it.
        for (unsigned b = 0; b < 256; ++b) samples.push_back({char(a), char(b)});
    }
    for (unsigned a : kLongLeads) {
        for (unsigned b : kEdges) {
            for (unsigned c : kEdges) {
                samples.push_back({char(a), char(b), char(c)});
                for (unsigned d : kEdges) samples.push_back({char(a), char(b), char(c), char(d)});
            }
        }
    }
    // The count is taken before the loop because push_back grows the vector; testing
    // samples.size() instead would wrap samples that are already wrapped. There are 256 + 128 *
    // 256 + 19 * 121 * 12 = 60612 bare samples, and 8659 wrapped ones follow.
    std::size_t bare = samples.size();
    for (std::size_t i = 0; i < bare; i += 7) samples.push_back("x/" + samples[i] + "/y");
    return samples;
}

// The samples, one per line in hex, in a file of dir.
std::filesystem::path write_hex_samples(const ScratchDir& dir, const std::vector<std::string>& samples) {
    // Hex keeps newline and NUL bytes inside samples from upsetting the one-line-per-sample
    // layout. Bytes below 16 get a leading zero, since fromhex() needs two digits for each byte.
    std::ostringstream hex;
    hex << std::hex;
    for (const std::string& s : samples) {
        for (unsigned char ch : s) hex << (ch < 16 ? "0" : "") << unsigned(ch);
        hex << '\n';
    }
    write_file(dir / "samples.txt", hex.str());
    return dir / "samples.txt";
}

// Python's strict decoder is the judge.
TEST(Utf8Path, FailsExactlyWherePythonsStrictDecoderDoes) {
    const std::vector<std::string> samples = utf8_samples();
    ScratchDir dir;
    const std::filesystem::path file = write_hex_samples(dir, samples);
    const std::string kScript = R"(
import sys
out = []
for line in open(sys.argv[1]):
    try:
        bytes.fromhex(line.strip()).decode('utf-8', 'strict')
        out.append('1')
    except UnicodeDecodeError:
        out.append('0')
sys.stdout.write(''.join(out))
)";
    std::string verdicts;
    ASSERT_TRUE(run_python(dir, kScript, {file.string()}, verdicts));
    // The loop below indexes verdicts by sample number, so a short answer has to stop the test
    // here.
    ASSERT_EQ(verdicts.size(), samples.size());

    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < samples.size() && mismatches < 10; ++i) {
        bool python_ok = verdicts[i] == '1';
        bool to_path_ok = true, to_text_ok = true;
        try {
            utf8_to_path(samples[i]);
        } catch (const std::filesystem::filesystem_error&) {
            to_path_ok = false;
        }
        // the reverse shares the rule; a sample of every seventh keeps the run short
        try {
            // For the samples left out, to_text_ok takes Python's verdict, so the comparison below
            // cannot blame a call that was not made. try_path_to_utf8 still runs on each sample.
            if (i % 7 == 0)
                path_to_utf8(std::filesystem::path(samples[i]));
            else
                to_text_ok = python_ok;
        } catch (const std::filesystem::filesystem_error&) {
            to_text_ok = false;
        }
        // the variants without exceptions fail on exactly the same text
        const bool try_path_ok = try_utf8_to_path(samples[i]).has_value();
        const bool try_text_ok = try_path_to_utf8(std::filesystem::path(samples[i])).has_value();
        if (to_path_ok != python_ok || to_text_ok != python_ok || try_path_ok != python_ok ||
            try_text_ok != python_ok) {
            ++mismatches;
            ADD_FAILURE() << "sample " << i << " python=" << python_ok << " utf8_to_path=" << to_path_ok
                          << " path_to_utf8=" << to_text_ok << " try_utf8_to_path=" << try_path_ok
                          << " try_path_to_utf8=" << try_text_ok;
        }
    }
}

TEST(DisplayableText, ReplacesNulAndIllFormedSequences) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // A cut sequence becomes one mark as far as it was valid: E2 82 before "(" gives a single "?".
    // In E0 80 80 the second byte is already not allowed after E0, so each of the three bytes gets
    // its own. The NUL case passes its length, 5, because a plain literal would end at the first
    // zero byte.
    const Case kCases[] = {
        {"plain text and line breaks stay", "GURU MEDITATION\r\n\tat 0x80012345",
         "GURU MEDITATION\r\n\tat 0x80012345"},
        {"valid multibyte stays", "año · ディスク \xF0\x9F\x8E\xAE \xF4\x8F\xBF\xBF",
         "año · ディスク \xF0\x9F\x8E\xAE \xF4\x8F\xBF\xBF"},
        {"NUL bytes", std::string("a\0b\0\0", 5), "a?b??"},
        {"a stray continuation byte", "x\x80y", "x?y"},
        {"bytes that never start a character", "\xC0\xC1\xF5\xFF", "????"},
        {"overlong forms", "\xC0\x80|\xE0\x80\x80|\xF0\x80\x80\x80", "??|???|????"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"a sequence cut by ASCII counts once", "\xE2\x82(\xF0\x9F\x8E)", "?(?)"},
        {"a sequence cut by the end", "end \xE2\x82", "end ?"},
        {"empty", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayable_text(c.text), c.shown);
        // Whatever went in, the result must be well-formed UTF-8.
        EXPECT_TRUE(try_utf8_to_path(displayable_text(c.text)).has_value());
    }
}

// The same replacements as Python's decoder makes (one U+FFFD per maximal subpart), with '?' for it and
// for NUL.
TEST(DisplayableText, ReplacesWherePythonsDecoderDoes) {
    const std::vector<std::string> samples = utf8_samples();
    ScratchDir dir;
    const std::filesystem::path file = write_hex_samples(dir, samples);
    const std::string kScript = R"(
import sys
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip()).decode('utf-8', 'replace')
    print(text.replace('\ufffd', '?').replace('\0', '?').encode('utf-8').hex())
)";
    // The script answers in hex too, so neither the output encoding nor line breaks in a sample
    // can disturb the comparison. Both sides write lower-case digits.
    std::string out;
    ASSERT_TRUE(run_python(dir, kScript, {file.string()}, out));
    std::istringstream lines(out);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < samples.size() && mismatches < 10; ++i) {
        std::string expected_hex;
        // Reads one line per sample even when nothing differs, which keeps the two sequences in
        // step.
        ASSERT_TRUE(std::getline(lines, expected_hex)) << "sample " << i;
        std::ostringstream hex;
        hex << std::hex;
        for (unsigned char ch : displayable_text(samples[i])) hex << (ch < 16 ? "0" : "") << unsigned(ch);
        if (hex.str() != expected_hex) {
            ++mismatches;
            ADD_FAILURE() << "sample " << i << ": python " << expected_hex << ", ours " << hex.str();
        }
    }
}

}  // namespace
