// PS-X EXE parser: the fixture images against their ELF truth, the header checks and their exact
// messages, normalisation, guard, BSS, read_word and the static analysis bound.
#include "analyze/exe/ps1_exe_parser.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/analyze/support/scratch.h"

namespace fs = std::filesystem;
using Quillfer::PS1Executable;
using Quillfer::PS1ExeHeader;
using Quillfer::PS1ExeParser;

namespace {

// QUILLFER_FIXTURES has to be a string that the build defines, because no header here supplies it.
const fs::path kExeFixtures = fs::path(QUILLFER_FIXTURES) / "exe";

// Stores the low byte first, as the PS-X EXE header needs whatever the host's byte order:
// 0x80010000 becomes 00 00 01 80. Nothing checks the range, so the buffer must already reach
// offset + 4.
void put_le32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies the characters without a terminator and never grows the buffer. "PS-X EXE" therefore
// fills exactly the eight magic bytes and leaves offset 8 alone.
void put_text(std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// The fields a test sets; the file is the 2048-byte header followed by `code`.
struct ImageSpec {
    // The defaults describe an image that loads with no warning: the entry point is the first
    // instruction and the declared size equals the code size. A test then overrides just the
    // fields it is about.
    std::uint32_t pc0 = 0x80010000;
    std::uint32_t t_addr = 0x80010000;
    // Independent of code.size(). A test that changes the code must set this too, unless it wants
    // the two to disagree, as the trailing bytes test does.
    std::uint32_t t_size = 8;
    std::uint32_t b_addr = 0;
    std::uint32_t b_size = 0;
    std::uint32_t guard_count = 0;
    // The first word is non-zero, which the "BSS over non-zero code" case relies on.
    std::vector<std::uint8_t> code = {0x08, 0x00, 0xE0, 0x03, 0x00, 0x00, 0x00, 0x00};  // jr $ra; nop
};

// Builds the file bytes from the spec without checking them, so a test can also describe an image
// the parser must reject. The vector starts zeroed, so each header field not written here reads as
// 0.
std::vector<std::uint8_t> make_image(const ImageSpec& spec) {
    std::vector<std::uint8_t> bytes(Quillfer::kPs1ExeHeaderSize);
    put_text(bytes, 0, "PS-X EXE");
    put_le32(bytes, 0x10, spec.pc0);
    put_le32(bytes, 0x18, spec.t_addr);
    put_le32(bytes, 0x1C, spec.t_size);
    put_le32(bytes, 0x28, spec.b_addr);
    put_le32(bytes, 0x2C, spec.b_size);
    // A count of 0 leaves out the marker as well, so the default image has no guard at all.
    if (spec.guard_count != 0) {
        put_text(bytes, 0x7E0, "QLFRGRD1");
        put_le32(bytes, 0x7E8, spec.guard_count);
    }
    // The code goes in whole, whatever t_size says. Code longer than t_size becomes trailing
    // bytes.
    bytes.insert(bytes.end(), spec.code.begin(), spec.code.end());
    return bytes;
}

// Each byte is its offset plus one, so a misplaced or shifted read shows in the value. The cast
// wraps: offset 254 holds 0xFF, offset 255 holds 0 and offset 256 holds 1 again.
std::vector<std::uint8_t> counting_code(std::size_t size) {
    std::vector<std::uint8_t> code(size);
    for (std::size_t i = 0; i < size; ++i) code[i] = static_cast<std::uint8_t>(i + 1);
    return code;
}

// A file that can't be opened gives an empty string, not an error. The fixture test catches that
// by asserting that the lists parsed from the text are not empty.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Binary mode keeps 0x0A bytes from being expanded on platforms that translate line ends, which
// would change the file sizes the tests depend on.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using TempDir = analyze_test::ScratchDir;

// ---------------------------------------------------------------------------------------------------
// Fixture images built by tests/fixtures/exe/make.sh, checked against the linker's and objdump's view.

struct FunctionSymbol {
    // Both numbers are written in hexadecimal in the .funcs.txt file, and start is an absolute
    // load address, not an offset into the image.
    std::uint32_t start;
    std::uint32_t size;
    std::string name;
};

// Reads whitespace-separated triples until one is incomplete, so line breaks carry no meaning. A
// start or size that isn't a number makes std::stoul throw, which fails the test.
std::vector<FunctionSymbol> read_functions(const fs::path& path) {
    std::vector<FunctionSymbol> functions;
    std::istringstream in(read_text(path));
    std::string start, size, name;
    while (in >> start >> size >> name) {
        functions.push_back({static_cast<std::uint32_t>(std::stoul(start, nullptr, 16)),
                             static_cast<std::uint32_t>(std::stoul(size, nullptr, 16)), name});
    }
    return functions;
}

// Reads exactly eight hex digits from the front of the text and ignores what follows. Eight digits
// always fit in 32 bits, so overflow can't occur.
std::optional<std::uint32_t> parse_hex8(std::string_view text) {
    std::uint32_t value = 0;
    // Must come first: the end pointer below is only valid when eight characters exist.
    if (text.size() < 8) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + 8, value, 16);
    // from_chars stops without error at the first character that isn't a hex digit, so "8001000:"
    // would pass on ec alone. Comparing the end pointer rejects such short numbers.
    if (ec != std::errc() || end != text.data() + 8) return std::nullopt;
    return value;
}

// address -> instruction word of every line objdump disassembled ("80010000:\t3c1d801f \tlui ...")
std::map<std::uint32_t, std::uint32_t> read_objdump_words(const fs::path& path) {
    std::map<std::uint32_t, std::uint32_t> words;
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        const std::string_view text = line;
        // Offsets 0-7 hold the address, 8 the colon, 9 the tab and 10-17 the instruction word,
        // hence the minimum of 18. Titles, labels and blank lines fail this shape and are skipped.
        if (text.size() < 18 || text[8] != ':' || text[9] != '\t') continue;
        const auto address = parse_hex8(text);
        const auto word = parse_hex8(text.substr(10));
        // Both halves must parse. If an address appears twice, the later line wins.
        if (address && word) words[*address] = *word;
    }
    return words;
}

// Images are found by listing the folder, so a new .exe is tested automatically, but it needs
// .funcs.txt and .objdump.txt files with the same stem beside it.
TEST(Ps1ExeParserFixtures, EveryImageLoadsAndMatchesItsElf) {
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(kExeFixtures)) {
        if (entry.path().extension() == ".exe") images.push_back(entry.path());
    }
    // Without a minimum, an empty or half-built fixture folder would let the loop below pass while
    // checking little or nothing.
    ASSERT_GE(images.size(), 7u);
    for (const fs::path& image : images) {
        SCOPED_TRACE(image.filename().string());
        std::string err;
        const auto exe = PS1ExeParser::parse_file(image, err);
        ASSERT_TRUE(exe) << err;
        // A load can succeed and still leave a warning in err, so this also requires that no
        // fixture causes one.
        EXPECT_EQ(err, "");
        EXPECT_EQ(exe->header.t_addr, 0x80010000u);
        EXPECT_EQ(exe->code.size(), exe->header.t_size);

        fs::path stem = image;
        stem.replace_extension();
        const auto functions = read_functions(stem.string() + ".funcs.txt");
        ASSERT_FALSE(functions.empty());
        // image_end leaves out the guard bytes, so the check below also proves that no listed
        // function reaches into the guard.
        const std::uint32_t end = Quillfer::image_end(*exe);
        for (const FunctionSymbol& f : functions) {
            SCOPED_TRACE(f.name);
            EXPECT_GE(f.start, exe->header.t_addr);
            EXPECT_LE(f.start + f.size, end);
            // Only the function named _start is tied to the header's entry point. An image without
            // that symbol skips the check.
            if (f.name == "_start") {
                EXPECT_EQ(exe->header.pc0, f.start);
            }
        }
        const auto words = read_objdump_words(stem.string() + ".objdump.txt");
        ASSERT_FALSE(words.empty());
        for (const auto& [address, word] : words) {
            // read_word returns an optional, and an empty one never equals a word, so an
            // unreadable address fails here too. ASSERT ends the test at the first mismatch
            // instead of reporting every later word.
            ASSERT_EQ(exe->read_word(address), word) << fmt::format("at {:08X}", address);
        }
    }
}

TEST(Ps1ExeParserFixtures, GuardAndBssImages) {
    std::string err;
    const auto guarded = PS1ExeParser::parse_file(kExeFixtures / "guard.exe", err);
    ASSERT_TRUE(guarded) << err;
    EXPECT_EQ(guarded->analysis_guard_bytes, 16u);
    // The guard shortens only the end used for analysis. The header's t_size still counts the 16
    // bytes.
    EXPECT_EQ(Quillfer::image_end(*guarded), guarded->header.t_addr + guarded->header.t_size - 16);
    // read_word is not limited by the guard: the trailing words are there to be read
    EXPECT_EQ(guarded->read_word(guarded->header.t_addr + guarded->header.t_size - 16), 0x27BDFFE8u);

    const auto with_bss = PS1ExeParser::parse_file(kExeFixtures / "bss.exe", err);
    ASSERT_TRUE(with_bss) << err;
    EXPECT_GT(with_bss->header.b_size, 0u);
    // The BSS may start exactly where the code ends, since the code's end address is exclusive.
    EXPECT_GE(with_bss->header.b_addr, with_bss->header.t_addr + with_bss->header.t_size);
    EXPECT_EQ(with_bss->analysis_guard_bytes, 0u);
}

// ---------------------------------------------------------------------------------------------------
// Header checks: each mutation of a good image against the exact message.

TEST(Ps1ExeParserBuffer, HeaderMutationsGiveExactMessages) {
    using Mutate = std::function<void(std::vector<std::uint8_t>&)>;
    struct Case {
        const char* name;
        Mutate mutate;
        std::string message;
    };
    // The returned lambda runs long after this call has ended, so it must capture offset and value
    // by copy.
    const auto set = [](std::size_t offset, std::uint32_t value) {
        return [=](std::vector<std::uint8_t>& b) { put_le32(b, offset, value); };
    };
    // Each case spoils the default image, and the exact message shows which check fired. Where an
    // image breaks several rules, the expected text also fixes the order of the checks.
    const Case kCases[] = {
        {"wrong magic", [](auto& b) { put_text(b, 0, "PS-X EXF"); },
         "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
        // the magic is formatted with its length: NUL bytes neither end it nor let it run on, and
        // control bytes reach the terminal escaped
        {"zero magic", [](auto& b) { std::memset(b.data(), 0, 8); },
         "Invalid magic identifier. Expected 'PS-X EXE', got '\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00'"},
        {"ELF header",
         [](auto& b) {
             // The literal is split because a hex escape takes every hex digit after it: "\x7FELF"
             // would read the E as part of the number. The explicit length of 8 copies the final
             // NUL too, which put_text would drop, leaving the old 'E' in place.
             std::memcpy(b.data(),
                         "\x7F"
                         "ELF\x01\x01\x01\x00",
                         8);
         },
         "Invalid magic identifier. Expected 'PS-X EXE', got '\\x7FELF\\x01\\x01\\x01\\x00'"},
        {"magic checked first",
         [](auto& b) {
             // Magic and load address are both bad here, and only the magic may be reported.
             b[0] = 'X';
             put_le32(b, 0x18, 0);
         },
         "Invalid magic identifier. Expected 'PS-X EXE', got 'XS-X EXE'"},
        {"load address 0", set(0x18, 0),
         "Invalid load address 0x00000000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)"},
        {"load address KSEG1", set(0x18, 0xA0010000),
         "Invalid load address 0xA0010000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)"},
        {"load address above physical RAM", set(0x18, 0x00200000),
         "Invalid load address 0x00200000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)"},
        {"zero size", set(0x1C, 0), "Invalid file size: 0 bytes"},
        {"size over 2 MiB", set(0x1C, 0x200001),
         "Suspicious file size: 2097153 bytes (> 2MB). PS1 only has 2MB RAM"},
        {"region past RAM",
         [](auto& b) {
             // 0x80100000 + 0x100001 is 0x80200001, one byte past RAM. The file holds just 8 code
             // bytes, so the region check must run before the comparison with the file size.
             put_le32(b, 0x18, 0x80100000);
             put_le32(b, 0x1C, 0x100001);
         },
         "Load region overflows RAM: 0x80100000-0x80200001 (beyond 0x80200000)"},
        {"region past RAM from high KSEG0",
         [](auto& b) {
             // This address passes the KSEG0 range check, and only adding the 8 code bytes shows
             // the problem.
             put_le32(b, 0x18, 0x9FFFFFFC);
             put_le32(b, 0x10, 0x9FFFFFFC);
         },
         "Load region overflows RAM: 0x9FFFFFFC-0xA0000004 (beyond 0x80200000)"},
        {"entry point 0", set(0x10, 0), "Invalid entry point 0x00000000. Must be in KSEG0"},
        {"entry point in BIOS", set(0x10, 0xBFC00000), "Invalid entry point 0xBFC00000. Must be in KSEG0"},
        {"declared size beyond file", set(0x1C, 12),
         "File size mismatch: header specifies 2060 bytes total (2048 + 12), got 2056"},
        {"BSS below code",
         [](auto& b) {
             // This BSS ends at 0x8000F010, well before the code. It is refused for starting below
             // the code, even though nothing overlaps.
             put_le32(b, 0x28, 0x8000F000);
             put_le32(b, 0x2C, 0x10);
         },
         "BSS section [0x8000F000, 0x8000F010) begins before code [0x80010000, 0x80010008)"},
        {"BSS over non-zero code",
         [](auto& b) {
             put_le32(b, 0x28, 0x80010000);
             put_le32(b, 0x2C, 4);
         },
         "BSS section [0x80010000, 0x80010004) overlaps non-zero code/data [0x80010000, 0x80010008)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case, so one mutation can't leak into the next.
        auto bytes = make_image({});
        c.mutate(bytes);
        std::string err;
        EXPECT_FALSE(PS1ExeParser::parse_buffer(bytes, err));
        EXPECT_EQ(err, c.message);
    }
}

TEST(Ps1ExeParserBuffer, ValidateHeaderAgreesWithTheParser) {
    std::string err;
    auto bytes = make_image({.pc0 = 0x80010000, .t_addr = 0x80010000});
    auto exe = PS1ExeParser::parse_buffer(bytes, err);
    ASSERT_TRUE(exe) << err;
    // This is a copy. The edits below leave exe->header valid, which the last check of this test
    // needs.
    PS1ExeHeader header = exe->header;
    EXPECT_TRUE(PS1ExeParser::validate_header(header, err));
    // Above physical RAM but below KSEG0, so it is neither converted nor accepted.
    header.t_addr = 0x1F000000;
    EXPECT_FALSE(PS1ExeParser::validate_header(header, err));
    EXPECT_EQ(err, "Invalid load address 0x1F000000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)");
    // The load address is still wrong at this point, so the magic message shows that
    // validate_header keeps the same order as the parser.
    std::memcpy(header.magic, "PS-X EXX", 8);
    EXPECT_FALSE(PS1ExeParser::validate_header(header, err));
    EXPECT_EQ(err, "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXX'");

    // Only the payload changes, so validate must compare the code length with the header as well
    // as checking the header itself.
    exe->code.pop_back();
    EXPECT_FALSE(exe->validate(err));
    EXPECT_EQ(err, "Code data size mismatch: header specifies 8 bytes, got 7");
}

TEST(Ps1ExeParserBuffer, SmallestBuffers) {
    std::string err;
    // One instruction word is the least a program can hold: 2048 header bytes + 4 = 2052.
    auto bytes = make_image({.t_size = 4, .code = {0, 0, 0, 0}});
    ASSERT_EQ(bytes.size(), 2052u);
    EXPECT_TRUE(PS1ExeParser::parse_buffer(bytes, err)) << err;
    bytes.pop_back();
    EXPECT_FALSE(PS1ExeParser::parse_buffer(bytes, err));
    // The header still declares 4 code bytes, yet the minimum size is reported rather than a size
    // mismatch, so the length check comes first.
    EXPECT_EQ(err, "Buffer too small: 2051 bytes (minimum 2052 bytes)");
    EXPECT_FALSE(PS1ExeParser::parse_buffer({}, err));
    EXPECT_EQ(err, "Buffer too small: 0 bytes (minimum 2052 bytes)");
}

// Addresses below 0x00200000 gain 0x80000000, so 0x00010004 becomes 0x80010004. That has to happen
// before validation, or the load address would fail the KSEG0 check.
TEST(Ps1ExeParserBuffer, PhysicalAddressesBecomeKseg0) {
    auto bytes = make_image({.pc0 = 0x00010004, .t_addr = 0x00010000});
    put_le32(bytes, 0x14, 0x001FFFFF);  // gp0: the highest physical address still converted
    put_le32(bytes, 0x20, 0x00010000);  // d_addr: never converted
    put_le32(bytes, 0x24, 0x00000010);  // d_size
    // Once converted, this is the first byte after the 8 code bytes. Left as a physical address it
    // would be refused as lying below the code.
    put_le32(bytes, 0x28, 0x00010008);  // b_addr
    put_le32(bytes, 0x2C, 0x00000040);  // b_size: never converted
    put_le32(bytes, 0x30, 0x001FFF00);  // s_addr
    put_le32(bytes, 0x34, 0x00000100);  // s_size
    put_le32(bytes, 0x38, 0x00200000);  // saved_sp: just above physical RAM, unchanged
    bytes[0x08] = 0xAB;                 // carried unchanged
    bytes[0x100] = 0xCD;
    bytes[0x7FF] = 0xEF;
    std::string err;
    const auto exe = PS1ExeParser::parse_buffer(bytes, err);
    ASSERT_TRUE(exe) << err;
    const PS1ExeHeader& h = exe->header;
    EXPECT_EQ(h.pc0, 0x80010004u);
    EXPECT_EQ(h.gp0, 0x801FFFFFu);
    EXPECT_EQ(h.t_addr, 0x80010000u);
    EXPECT_EQ(h.t_size, 8u);
    EXPECT_EQ(h.d_addr, 0x00010000u);
    EXPECT_EQ(h.d_size, 0x10u);
    EXPECT_EQ(h.b_addr, 0x80010008u);
    EXPECT_EQ(h.b_size, 0x40u);
    EXPECT_EQ(h.s_addr, 0x801FFF00u);
    EXPECT_EQ(h.s_size, 0x80000100u);
    EXPECT_EQ(h.saved_sp, 0x00200000u);
    EXPECT_EQ(h.reserved0[0], 0xAB);
    // reserved1 starts at file offset 0x3C, so the subtraction turns the file offset 0x100 into an
    // index.
    EXPECT_EQ(h.reserved1[0x100 - 0x3C], 0xCD);
    // Index 19 is the last header byte, 0x7FF: the guard count ends at 0x7EC, and 20 bytes follow
    // it.
    EXPECT_EQ(h.reserved2[19], 0xEF);
}

TEST(Ps1ExeParserBuffer, EntryPointOutsideCodeLoadsWithWarning) {
    // A marker value, to show that a load without warnings leaves err as the caller passed it.
    // Callers must not take err as the sign of failure.
    std::string err = "untouched";
    ASSERT_TRUE(PS1ExeParser::parse_buffer(make_image({.pc0 = 0x80010004}), err));
    EXPECT_EQ(err, "untouched");

    // 0x80010008 is the exclusive end of the range, so the first address after the code already
    // counts as outside.
    const auto exe = PS1ExeParser::parse_buffer(make_image({.pc0 = 0x80010008}), err);
    ASSERT_TRUE(exe);
    EXPECT_EQ(err,
              "Warning: Entry point 0x80010008 is outside loaded range [0x80010000, 0x80010008). "
              "This may indicate overlay-based loading.");
    // validate accepts the same image, so an entry point outside the code is a warning and never a
    // reason to refuse it.
    EXPECT_TRUE(exe->validate(err));
    EXPECT_TRUE(PS1ExeParser::parse_buffer(make_image({.pc0 = 0x8000FFFC}), err));
    EXPECT_EQ(err,
              "Warning: Entry point 0x8000FFFC is outside loaded range [0x80010000, 0x80010008). "
              "This may indicate overlay-based loading.");
}

TEST(Ps1ExeParserBuffer, TrailingBytesAreIgnoredWithNotice) {
    // The file is 2048 + 108 = 2156 bytes, of which the header declares 2056, leaving 100 to
    // ignore.
    auto bytes = make_image({.t_size = 8, .code = counting_code(108)});
    std::string err;
    ::testing::internal::CaptureStderr();
    const auto exe = PS1ExeParser::parse_buffer(bytes, err);
    // Collected before the assertion, so the capture is closed even if the load failed. The notice
    // goes to stderr and not to err.
    const std::string notice = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exe) << err;
    // The declared first 8 bytes are kept, and the extra ones do not reach the program's code.
    EXPECT_EQ(exe->code, counting_code(8));
    EXPECT_EQ(notice,
              "quillfer: PS-X EXE is 2156 bytes on disc; header declares 2056 (2048 + 8). Using the "
              "header-declared program length and ignoring 100 trailing bytes.\n");
}

// ---------------------------------------------------------------------------------------------------
// Analysis guard and BSS placement.

TEST(Ps1ExeParserGuard, GuardRule) {
    struct Case {
        const char* name;
        const char* magic;
        std::uint32_t count;
        std::uint32_t t_size;
        std::uint32_t expected;
    };
    // The guard must leave at least one 4-byte word: 12 - 8 = 4 is enough, 11 - 8 = 3 is not. With
    // a count of 0xFFFFFFFC, adding 4 in 32 bits gives 0, so a careless sum would seem to fit.
    const Case kCases[] = {
        {"accepted", "QLFRGRD1", 8, 12, 8},
        {"leaves one word of code", "QLFRGRD1", 8, 11, 0},
        {"not a multiple of 4", "QLFRGRD1", 6, 12, 0},
        {"zero", "QLFRGRD1", 0, 12, 0},
        {"largest", "QLFRGRD1", 4096, 4100, 4096},
        {"too large", "QLFRGRD1", 4100, 0x2000, 0},
        {"count near 2^32", "QLFRGRD1", 0xFFFFFFFC, 0x200000, 0},
        {"wrong marker", "QLFRGRD2", 8, 12, 0},
        {"no marker", "\0\0\0\0\0\0\0\0", 8, 12, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PS1ExeHeader header;
        // Copies a fixed 8 bytes, so the all-NUL marker is copied in full and no terminator is
        // written.
        std::memcpy(header.guard_magic, c.magic, 8);
        header.guard_count = c.count;
        // A refused guard is reported as 0, the same as having none. There is no error to pass on.
        EXPECT_EQ(Quillfer::decode_analysis_guard_bytes(header, c.t_size), c.expected);
    }
}

TEST(Ps1ExeParserGuard, ParserAppliesGuardAndImageEnd) {
    std::string err;
    auto exe = PS1ExeParser::parse_buffer(
        make_image({.t_size = 12, .guard_count = 8, .code = counting_code(12)}), err);
    ASSERT_TRUE(exe) << err;
    EXPECT_EQ(exe->analysis_guard_bytes, 8u);
    // 12 code bytes less the 8 guard bytes leave one word, so the end is 0x80010000 + 4.
    EXPECT_EQ(Quillfer::image_end(*exe), 0x80010004u);

    exe = PS1ExeParser::parse_buffer(make_image({.t_size = 12, .guard_count = 6, .code = counting_code(12)}),
                                     err);
    ASSERT_TRUE(exe) << err;
    // 6 isn't a multiple of 4, so the guard is dropped while the image still loads and its end
    // returns to the full 12 bytes.
    EXPECT_EQ(exe->analysis_guard_bytes, 0u);
    EXPECT_EQ(Quillfer::image_end(*exe), 0x8001000Cu);

    // a guard as large as the program (only possible when set by hand) leaves the whole image
    exe->analysis_guard_bytes = 12;
    EXPECT_EQ(Quillfer::image_end(*exe), 0x8001000Cu);
}

TEST(Ps1ExeParserBss, Placement) {
    std::vector<std::uint8_t> zero_tail = counting_code(4);
    zero_tail.resize(16);  // code bytes 4..15 are zero
    std::vector<std::uint8_t> late_non_zero = zero_tail;
    // The case using this shows that the zero check runs from b_addr to the end of the code, not
    // just over the b_size bytes.
    late_non_zero[15] = 1;  // beyond b_addr + b_size but inside the code
    struct Case {
        const char* name;
        std::uint32_t b_addr;
        std::uint32_t b_size;
        // A reference, so the vectors above must outlive the table.
        const std::vector<std::uint8_t>& code;
        const char* error;  // nullptr: loads
    };
    // With b_size 0 the address isn't checked. In the last case 0x80000000 + 0xFFFFFFFF is
    // 0x17FFFFFFF, so the end has to be computed in more than 32 bits to be printed in full.
    const Case kCases[] = {
        {"no BSS even below the code", 0x80000000, 0, zero_tail, nullptr},
        {"right after the code", 0x80010010, 0x100, zero_tail, nullptr},
        {"inside the zero tail", 0x80010004, 4, zero_tail, nullptr},
        {"inside, non-zero byte after its end", 0x80010004, 4, late_non_zero,
         "BSS section [0x80010004, 0x80010008) overlaps non-zero code/data [0x80010000, 0x80010010)"},
        {"wholly below the code", 0x80001000, 0x10, zero_tail,
         "BSS section [0x80001000, 0x80001010) begins before code [0x80010000, 0x80010010)"},
        {"end past 32 bits", 0x80000000, 0xFFFFFFFF, zero_tail,
         "BSS section [0x80000000, 0x17FFFFFFF) begins before code [0x80010000, 0x80010010)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string err;
        const auto exe = PS1ExeParser::parse_buffer(
            make_image({.t_size = 16, .b_addr = c.b_addr, .b_size = c.b_size, .code = c.code}), err);
        // err is shown on a mismatch because it names the check that refused the image.
        EXPECT_EQ(exe.has_value(), c.error == nullptr) << err;
        if (c.error) {
            EXPECT_EQ(err, c.error);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// read_word and the static analysis bound.

TEST(Ps1ExecutableReadWord, BoundsAndByteOrder) {
    std::string err;
    const auto exe = PS1ExeParser::parse_buffer(make_image({.t_size = 12, .code = counting_code(12)}), err);
    ASSERT_TRUE(exe) << err;
    struct Case {
        const char* name;
        std::uint32_t address;
        std::optional<std::uint32_t> word;
    };
    // Words are little-endian and need no alignment: offset 3 holds 04 05 06 07, giving
    // 0x07060504. All four bytes must lie in the code, so of 12 bytes offset 8 is the last that
    // works. At 0xFFFFFFFF, address + 4 would wrap to a small number, which must not pass as in
    // range.
    const Case kCases[] = {
        {"first word", 0x80010000, 0x04030201},      {"odd address", 0x80010003, 0x07060504},
        {"last whole word", 0x80010008, 0x0C0B0A09}, {"two bytes left", 0x8001000A, std::nullopt},
        {"at the end", 0x8001000C, std::nullopt},    {"below t_addr", 0x8000FFFC, std::nullopt},
        {"far above", 0xFFFFFFFF, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exe->read_word(c.address), c.word);
    }
}

TEST(Ps1ExeStaticBound, AcceptsAdjustsOrRejects) {
    std::string err;
    // 0x1234 is a multiple of 4 but not of a page, so rounding up (0x2000) and cutting down
    // (0x1000) give different sizes. The entry at offset 0x100 stays inside the smaller cut.
    const auto loaded = PS1ExeParser::parse_buffer(
        make_image({.pc0 = 0x80010100, .t_size = 0x1234, .guard_count = 16, .code = counting_code(0x1234)}),
        err);
    ASSERT_TRUE(loaded) << err;
    ASSERT_EQ(loaded->analysis_guard_bytes, 16u);
    struct Case {
        const char* name;
        std::uint32_t text_size;
        // Alters the case's own copy before the call, to reach states that the loaded image
        // doesn't have.
        std::function<void(PS1Executable&)> prepare;
        const char* error;           // nullptr: accepted
        std::uint32_t t_size_after;  // when accepted
    };
    const auto nothing = [](PS1Executable&) {};
    // 0x2000 is 0x1234 rounded up to 4 KiB, so it is accepted and changes nothing. 0x80010000 +
    // 0x1F1000 is 0x80201000, past the end of RAM. Adding 0xFFFFF000 in 32 bits would wrap to
    // 0x8000F000 and look valid. An entry at 0x80011000 equals the exclusive end of a 0x1000 cut,
    // so it is excluded.
    const Case kCases[] = {
        {"page-rounded reservation", 0x2000, nothing, nullptr, 0x1234},
        {"equal size", 0x1234, nothing, nullptr, 0x1234},
        {"cut to a page", 0x1000, nothing, nullptr, 0x1000},
        {"beyond the reservation", 0x3000, nothing,
         "game.text_size 0x3000 exceeds PS-X EXE size 0x1234 and is not its canonical page-rounded "
         "reservation",
         0},
        {"cut not page-aligned", 0x1100, nothing,
         "truncated game.text_size 0x1100 must be 4 KiB page-aligned", 0},
        {"zero", 0, nothing, "game.text_size must be nonzero", 0},
        {"unaligned", 0x1002, nothing, "game.text_size 0x1002 is not instruction-aligned", 0},
        {"past RAM", 0x1F1000, nothing, "game.text_size 0x1F1000 extends past PS1 RAM", 0},
        {"past RAM without wrapping", 0xFFFFF000, nothing, "game.text_size 0xFFFFF000 extends past PS1 RAM",
         0},
        {"cut excludes entry", 0x1000, [](PS1Executable& e) { e.header.pc0 = 0x80011000; },
         "game.text_size 0x1000 excludes entry_pc 0x80011000", 0},
        {"entry below code", 0x1000, [](PS1Executable& e) { e.header.pc0 = 0x8000FFFC; },
         "game.text_size 0x1000 excludes entry_pc 0x8000FFFC", 0},
        {"payload differs from header", 0x1000, [](PS1Executable& e) { e.code.resize(0x1230); },
         "cannot apply analysis bound: EXE payload is 4656 bytes, header is 4660", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PS1Executable exe = *loaded;
        c.prepare(exe);
        // Taken after prepare, so the comparison sees only what the call itself changed.
        const PS1Executable before = exe;
        err.clear();
        const bool ok = Quillfer::apply_static_analysis_bound(exe, c.text_size, err);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, c.error);
            // A refused bound must leave the size, the code and the guard as they were, with no
            // partial cut.
            EXPECT_EQ(exe.header.t_size, before.header.t_size);
            EXPECT_EQ(exe.code, before.code);
            EXPECT_EQ(exe.analysis_guard_bytes, before.analysis_guard_bytes);
            continue;
        }
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ(exe.header.t_size, c.t_size_after);
        EXPECT_EQ(exe.code.size(), c.t_size_after);
        // A cut removes the end of the program, where the guard words lie, so the guard goes back
        // to 0. At full size it stays 16.
        EXPECT_EQ(exe.analysis_guard_bytes, c.t_size_after == 0x1234 ? 16u : 0u);
        // Cutting keeps the leading bytes exactly as loaded.
        EXPECT_EQ(exe.code,
                  std::vector<std::uint8_t>(loaded->code.begin(), loaded->code.begin() + c.t_size_after));
    }
}

// ---------------------------------------------------------------------------------------------------
// Files.

TEST(Ps1ExeParserFile, OpenAndSizeFailures) {
    TempDir dir;
    // All zeros, so the magic is wrong as well. The expected message shows that the size is judged
    // first.
    write_bytes(dir.path() / "short.exe", std::vector<std::uint8_t>(2051, 0));
    write_bytes(dir.path() / "smallest.exe", make_image({.t_size = 4, .code = {1, 2, 3, 4}}));
    struct Case {
        const char* name;
        fs::path path;
        std::string error;  // empty: loads
    };
    // A folder and a device are refused with the same message as a missing file. /dev/zero never
    // reaches an end, so reading it until end of file would not finish.
    const Case kCases[] = {
        {"2051 bytes", dir.path() / "short.exe", "File too small: 2051 bytes (minimum 2052 bytes)"},
        {"2052 bytes", dir.path() / "smallest.exe", ""},
        {"missing", dir.path() / "missing.exe",
         "Failed to open file: " + (dir.path() / "missing.exe").string()},
        {"folder", dir.path(), "Failed to open file: " + dir.path().string()},
        {"device", "/dev/zero", "Failed to open file: /dev/zero"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string err;
        const auto exe = PS1ExeParser::parse_file(c.path, err);
        EXPECT_EQ(exe.has_value(), c.error.empty());
        // For the image that loads, c.error is empty, so this also requires that no warning was
        // left behind.
        EXPECT_EQ(err, c.error);
    }
}

}  // namespace
