// The listing byte for byte over a small image: headers, block labels, the NOTE line, names at call
// targets, the choice of function for an address, and the failures.
#include "analyze/report/disasm_listing.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/ps1_exe_parser.h"
#include "tests/analyze/db/exe_builder.h"
#include "tests/analyze/report/sample_db.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

namespace fs = std::filesystem;
using analyze_test::read_bytes;
using Scratch = analyze_test::ScratchDir;
using report_test::record;

// The words are picked so that the listing can name a call target. A jal keeps its target as a
// word index, so 0x0C004006 gives 0x4006 << 2 = 0x10018, and with the top address bits 0x80010018,
// where callee starts. Moving or resizing caller means encoding this word again.
const std::vector<std::uint32_t> kWords = {
    0x27BDFFE8, 0x0C004006, 0x00000000, 0x00000000, 0x03E00008, 0x27BD0018,  // caller, 0x80010000
    0x03E00008, 0x00000000,                                                  // callee, 0x80010018
    0x12345678, 0x9ABCDEF0,                                                  // data, 0x80010020
};

// The records touch without overlapping: [0x80010000, 0x80010018), [0x80010018, 0x80010020) and
// [0x80010020, 0x80010028), then an empty one at the end. The section strings below repeat these
// numbers, so change both together.
AnalysisDb listing_db() {
    AnalysisDb db;
    FunctionRecord caller = record(0x80010000, 24, "caller", Confidence::high);
    // The block at the function's own start gets no label in the expected text, the one at
    // 0x80010010 gets a .L_ line, and 0x80010040 lies past the end at 0x80010018 and must leave no
    // trace.
    caller.blocks = {0x80010000, 0x80010010, 0x80010040};  // the last one is no listed line
    // This flag brings the NOTE line into caller's header; callee leaves it at its default and has
    // none.
    caller.confident = false;
    caller.out_degree = 1;
    caller.stack_frame = 24;
    // One bit per register number: bit 31 is $ra, so the header reads saved=ra.
    caller.saved = 0x80000000u;
    db.functions.push_back(caller);
    FunctionRecord callee = record(0x80010018, 8, "callee", Confidence::verified);
    callee.blocks = {0x80010018};
    callee.in_degree = 1;
    // A negative frame shows that the value is printed with its sign, as frame=-4.
    callee.stack_frame = -4;
    db.functions.push_back(callee);
    FunctionRecord data = record(0x80010020, 8, "func_80010020", Confidence::data);
    data.is_data = true;
    db.functions.push_back(data);
    // With size 0 the half-open range holds no address, so this record can be found by its start
    // alone.
    db.functions.push_back(record(0x80010028, 0, "empty", Confidence::low));
    return db;
}

// The leading line feed belongs to the rule, so sections join without a separator and the whole
// listing is their plain concatenation.
constexpr const char* kRule = "\n/* ------------------------------------------------------------ */\n";

const std::string kCallerSection = std::string(kRule) +
                                   "/* caller  [0x80010000..0x80010018)  24 bytes */\n"
                                   "/* void caller(void)  confidence=high (reason) */\n"
                                   "/* callers=0 callees=1 frame=24 saved=ra */\n"
                                   "/* NOTE: signature scan is approximate here (loop or partial decode) */\n"
                                   "    80010000  27BDFFE8  addiu   $sp, $sp, -24\n"
                                   "    80010004  0C004006  jal     0x80010018 <callee>\n"
                                   "    80010008  00000000  nop\n"
                                   "    8001000C  00000000  nop\n"
                                   "\n.L_80010010:\n"
                                   "    80010010  03E00008  jr      $ra\n"
                                   "    80010014  27BD0018  addiu   $sp, $sp, 24\n";

const std::string kCalleeSection = std::string(kRule) +
                                   "/* callee  [0x80010018..0x80010020)  8 bytes */\n"
                                   "/* void callee(void)  confidence=verified (reason) */\n"
                                   "/* callers=1 callees=0 frame=-4 saved= */\n"
                                   "    80010018  03E00008  jr      $ra\n"
                                   "    8001001C  00000000  nop\n";

const std::string kEmptySection = std::string(kRule) +
                                  "/* empty  [0x80010028..0x80010028)  0 bytes */\n"
                                  "/* void empty(void)  confidence=low (reason) */\n"
                                  "/* callers=0 callees=0 frame=0 saved= */\n";

// Each case compares the complete file, so a stray section before or after the chosen one fails
// too.
TEST(WriteDisasm, ChoosingTheFunctions) {
    auto exe = exe_builder::make_exe(kWords);
    ASSERT_TRUE(exe);
    const AnalysisDb db = listing_db();
    struct Case {
        const char* name;
        std::uint32_t at;
        std::string listing;
    };
    // Address 0 asks for the whole image. 0x8001000D is not even word-aligned, yet it lies in
    // [0x80010000, 0x80010018) and so selects caller. 0x80010028 is the excluded end of the data
    // record, so it must select the empty record and not the data.
    const Case cases[] = {
        {"whole image skips data", 0, kCallerSection + kCalleeSection + kEmptySection},
        {"function start", 0x80010018, kCalleeSection},
        {"inside a function lists it from its start", 0x8001000D, kCallerSection},
        {"size 0", 0x80010028, kEmptySection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::string message;
        // Nothing here creates the folder "d", so the writer has to make missing parent folders
        // itself.
        ASSERT_TRUE(write_disasm(db, *exe, c.at, scratch / "d" / "listing.s", message)) << message;
        EXPECT_EQ(read_bytes(scratch / "d" / "listing.s"), c.listing);
    }
}

// Data is left out of the whole listing but is still printed when an address in it is asked for;
// 0x80010024 is the record's second word, and the output still starts at 0x80010020.
TEST(WriteDisasm, InsideADataRecord) {
    auto exe = exe_builder::make_exe(kWords);
    ASSERT_TRUE(exe);
    Scratch scratch;
    std::string message;
    ASSERT_TRUE(write_disasm(listing_db(), *exe, 0x80010024, scratch / "listing.s", message)) << message;
    const std::string listing = read_bytes(scratch / "listing.s");
    EXPECT_TRUE(listing.starts_with(std::string(kRule) +
                                    "/* func_80010020  [0x80010020..0x80010028)  8 bytes */\n"
                                    "/* void func_80010020(void)  confidence=data (reason) */\n"))
        << listing;
    // Only the address and the raw word are pinned; the text decoded from a data word is left
    // open.
    EXPECT_NE(listing.find("\n    80010024  9ABCDEF0  "), std::string::npos);
    // The record has no blocks, so no label may appear.
    EXPECT_EQ(listing.find(".L_"), std::string::npos);
}

TEST(WriteDisasm, Failures) {
    auto exe = exe_builder::make_exe(kWords);
    ASSERT_TRUE(exe);
    Scratch scratch;
    std::string message;
    // no record holds the address: an error, and the listing file is there, empty
    for (std::uint32_t at : {0x80000000u, 0x80010030u}) {
        SCOPED_TRACE(at);
        // The old content makes the check below meaningful: an empty file afterwards proves that a
        // failed lookup still clears what was there.
        scratch.write("listing.s", "an earlier listing");
        EXPECT_FALSE(write_disasm(listing_db(), *exe, at, scratch / "listing.s", message));
        EXPECT_EQ(message, fmt::format("no function at or containing 0x{:08X}", at));
        EXPECT_EQ(read_bytes(scratch / "listing.s"), "");
    }
    scratch.write("file", "x");
    // The parent is a regular file, so no folder can be made and no file opened there, whatever
    // the user's permissions.
    std::vector<fs::path> paths = {scratch / "file" / "listing.s"};
    // On Linux /dev/full opens normally and refuses the data with a "no space" error, so this path
    // reaches failures seen only on writing or flushing. Systems without the device skip it.
    if (fs::exists("/dev/full")) paths.emplace_back("/dev/full");
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        // Address 0 needs no lookup of a single function, which leaves the output path as the
        // cause of the failure.
        EXPECT_FALSE(write_disasm(listing_db(), *exe, 0, path, message));
        EXPECT_EQ(message, "cannot write " + path.string());
    }
}

}  // namespace
}  // namespace Quillfer::Analysis
