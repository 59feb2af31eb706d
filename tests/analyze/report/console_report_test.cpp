// The console report byte for byte: hand-made databases for each rule, and the report_tour fixture built
// through the database build.
#include "analyze/report/console_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analyze/db/analysis_db.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {
namespace {

// Lines 1 to 13 of a report of an empty database named "empty.exe".
const char* const kEmptyHead =
    "\n=== empty.exe ===\n"
    "  load 0x00000000  entry 0x00000000  gp 0x00000000  size 0x0\n"
    "\nFunctions: 0  (0 instructions, 0.0% of image covered)\n"
    "  verified      0   high      0   medium      0   low      0   data      0\n"
    "  reachable from entry: 0   orphans: 0   named: 0\n"
    "\nControl flow:\n"
    "  direct calls               0\n"
    "  jump tables recovered      0 (0 targets)\n"
    "  indirect sites unresolved  0\n"
    "\nStatic coverage gap (NOT filled from any runtime source):\n"
    "  0 indirect transfer(s) have no proven target set.\n"
    "  0 bytes (0.0%) of the image belong to no code function.\n";

// Compares the text of report_text with expected reports, going from an empty database through a
// hand-made sample to a fixture executable. The helpers record and site fill the fields the report
// needs, and sample_db combines them with counters set by hand. Later tests change a copy of that
// sample to isolate one rule each. The last test takes the real path, from parsing the file
// through build_analysis_db to the printed text.
TEST(ConsoleReport, EmptyDatabase) {
    AnalysisDb db;
    db.image = "empty.exe";
    EXPECT_EQ(report_text(db, 15),
              std::string(kEmptyHead) + "\nMost-called functions (best first targets for naming):\n\n");
    for (int top : {0, -3}) {
        SCOPED_TRACE(top);
        // With a row limit of zero or less, the heading of the function list goes too; with a
        // positive limit it stays even above an empty list.
        EXPECT_EQ(report_text(db, top), std::string(kEmptyHead) + "\n");
    }
}

// Confidence and prototype keep their defaults, which the report shows as "low" and an empty
// prototype, unless the caller sets them.
FunctionRecord record(std::uint32_t addr, std::uint32_t size, const char* name, std::uint32_t in_degree) {
    FunctionRecord f;
    f.addr = addr;
    f.end = addr + size;
    f.size = size;
    f.name = name;
    f.in_degree = in_degree;
    return f;
}

IndirectSite site(std::uint32_t func, std::uint32_t pc, std::uint8_t reg, const char* kind, const char* how) {
    IndirectSite s;
    s.func = func;
    s.pc = pc;
    s.reg = reg;
    s.kind = kind;
    s.classification = how;
    return s;
}

// Counters and records are independent here: 37 direct calls are stated although no edges exist.
// The coverage figures use bytes_image and not image_size: 0x1000 of 0x1F000 bytes is 3.2%,
// leaving 126976 - 4096 = 122880 bytes.
AnalysisDb sample_db() {
    AnalysisDb db;
    db.image = "SLUS_000.01";
    db.load_address = 0x80010000;
    db.entry_point = 0x80010400;
    db.initial_gp = 0x80090000;
    db.image_size = 0x1F800;
    db.total_functions = 6;
    db.total_instructions = 1234;
    db.bytes_covered = 0x1000;
    db.bytes_image = 0x1F000;
    db.verified = 1;
    db.high = 2;
    db.medium = 1;
    db.low = 1;
    db.data = 1;
    db.reachable = 4;
    db.orphans = 2;
    db.named = 1;
    db.direct_edges = 37;
    db.jump_tables_resolved = 2;
    db.jump_table_targets = 11;
    db.indirect_unresolved = 5;
    db.partial_functions = 1;
    db.undecoded_words = 100;

    FunctionRecord a = record(0x80010000, 0x40, "short", 3);
    a.confidence = Confidence::high;
    a.prototype = "u32 short(u32 a0)";
    // This record ties with the first at 3 callers but is larger, 0x80 against 0x40 bytes, and is
    // expected ahead of it. Its name is wider than the 28-character column and must be printed
    // whole, pushing the rest of the row to the right.
    FunctionRecord b = record(0x80010040, 0x80, "a_function_name_longer_than_28_chars", 3);
    b.confidence = Confidence::verified;
    b.prototype = "void a_function_name_longer_than_28_chars(void)";
    FunctionRecord c = record(0x800100C0, 0x10, "rarely", 1);
    c.confidence = Confidence::medium;
    c.prototype = "void rarely(void)";
    // It has the most callers of all, so it would head the list if data records were ranked.
    FunctionRecord d = record(0x800100D0, 0x800, "table", 9);
    d.is_data = true;
    d.confidence = Confidence::data;
    FunctionRecord e = record(0x800108D0, 0x20, "never", 0);
    FunctionRecord f = record(0x800108F0, 0x20, "also_never", 0);
    for (FunctionRecord* r : {&a, &b, &c, &d, &e, &f}) db.functions.push_back(*r);

    // Five of the seven sites are unresolved, matching the counter above; the other two must not
    // reach the worklist. The site in 0x80012000 belongs to no record, so its function prints as
    // "?".
    db.indirect_sites = {
        site(0x80010000, 0x80010010, 2, "jalr", "unresolved"),
        site(0x80010040, 0x80010050, 25, "jr", "jump_table:proven"),
        site(0x80010040, 0x80010060, 3, "jr", "unresolved"),
        site(0x80010040, 0x80010070, 9, "jalr", "call_ptr:immediate"),
        site(0x80012000, 0x80012010, 31, "jalr", "unresolved"),
        site(0x800108D0, 0x800108D8, 10, "jr", "unresolved"),
        site(0x800108F0, 0x800108F8, 10, "jr", "unresolved"),
    };
    return db;
}

TEST(ConsoleReport, FullSample) {
    // The limit of 3 applies to both lists. Three of the five unresolved sites are shown in
    // database order, and the remaining two are summed up in the "2 more" line.
    const std::string expected =
        "\n=== SLUS_000.01 ===\n"
        "  load 0x80010000  entry 0x80010400  gp 0x80090000  size 0x1F800\n"
        "\nFunctions: 6  (1234 instructions, 3.2% of image covered)\n"
        "  verified      1   high      2   medium      1   low      1   data      1\n"
        "  reachable from entry: 4   orphans: 2   named: 1\n"
        "\nControl flow:\n"
        "  direct calls               37\n"
        "  jump tables recovered      2 (11 targets)\n"
        "  indirect sites unresolved  5\n"
        "  partial decodes            1 functions, 100 words\n"
        "\nStatic coverage gap (NOT filled from any runtime source):\n"
        "  5 indirect transfer(s) have no proven target set.\n"
        "  122880 bytes (96.8%) of the image belong to no code function.\n"
        "\nMost-called functions (best first targets for naming):\n"
        "     3 callers  0x80010040  a_function_name_longer_than_28_chars verified  "
        "void a_function_name_longer_than_28_chars(void)\n"
        "     3 callers  0x80010000  short                        high      u32 short(u32 a0)\n"
        "     1 callers  0x800100C0  rarely                       medium    void rarely(void)\n"
        "\nUnresolved indirect sites (the discovery worklist):\n"
        "  0x80010010  jalr $2   in short\n"
        "  0x80010060  jr $3   in a_function_name_longer_than_28_chars\n"
        "  0x80012010  jalr $31  in ?\n"
        "  \u2026 2 more\n"
        "\n";
    EXPECT_EQ(report_text(sample_db(), 3), expected);
}

TEST(ConsoleReport, ListLengthsAndGap) {
    AnalysisDb db = sample_db();
    // exactly as many unresolved sites as rows: no "more" line
    const std::string five = report_text(db, 5);
    EXPECT_EQ(five.find("more"), std::string::npos);
    EXPECT_NE(five.find("  0x800108F8  jr $10  in also_never\n"), std::string::npos);
    // the data record never ranks, however many callers it has
    EXPECT_EQ(report_text(db, 100).find("0x800100D0"), std::string::npos);

    // Coverage may exceed the image size. The gap must then stop at 0 and the share at 100.0%,
    // since an unsigned subtraction would wrap to a huge number.
    db.bytes_covered = db.bytes_image + 4;
    // The partial line depends on this counter: it disappears although undecoded_words is still
    // 100.
    db.partial_functions = 0;
    const std::string covered = report_text(db, 0);
    EXPECT_NE(covered.find("  0 bytes (0.0%) of the image belong to no code function.\n"), std::string::npos);
    EXPECT_NE(covered.find("100.0% of image covered"), std::string::npos);
    EXPECT_EQ(covered.find("partial decodes"), std::string::npos);
}

TEST(ConsoleReport, NoUnresolvedSitesLeavesTheListOut) {
    AnalysisDb db = sample_db();
    // Only the classifications change, while the unresolved counter stays at 5. The worklist is
    // therefore chosen from the sites themselves and not from the counter.
    for (IndirectSite& s : db.indirect_sites) s.classification = "jump_table:scanned";
    const std::string text = report_text(db, 15);
    EXPECT_EQ(text.find("Unresolved indirect sites"), std::string::npos);
    // The limit of 15 leaves room for functions without callers. Both have 0 callers and equal
    // size, and they appear in address order. Their empty prototypes leave the padding after "low"
    // at the end of the line.
    EXPECT_TRUE(
        text.ends_with("void rarely(void)\n"
                       "     0 callers  0x800108D0  never                        low       \n"
                       "     0 callers  0x800108F0  also_never                   low       \n"
                       "\n"));
}

// The whole report of the report_tour fixture, worked out by hand from its source: helper is called
// by _start and has its address taken by call_through (2 callers); call_through holds an undefined word
// (partial, low); the thunk is verified; the jalr through a built address is resolved, so no site stays
// unresolved; the 12 bytes after call_through belong to no function.
TEST(ConsoleReport, ReportTourFixture) {
    std::string err;
    const std::filesystem::path path = std::filesystem::path(QUILLFER_FIXTURES) / "exe" / "report_tour.exe";
    std::optional<PS1Executable> exe = PS1ExeParser::parse_file(path, err);
    ASSERT_TRUE(exe) << err;
    // The same string is handed to the database build, whose result carries no success flag, so an
    // empty message afterwards is the sign of success.
    err.clear();
    testing::internal::CaptureStdout();  // discovery announces its phases
    const AnalysisDb db = build_analysis_db(*exe, "report_tour.exe", Options{}, err);
    // Capturing ends before the next ASSERT, because a failed ASSERT returns from the test and
    // would leave standard output redirected.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, "");
    // The image is 0xB0 = 176 bytes. 41 instructions of 4 bytes cover 164 of them, or 93.2%, and
    // leave 12 bytes, or 6.8%. The three functions with one caller are ordered by falling size and
    // not by address: 48, 16 and 12 bytes.
    const std::string expected =
        "\n=== report_tour.exe ===\n"
        "  load 0x80010000  entry 0x80010000  gp 0x800180A0  size 0xB0\n"
        "\nFunctions: 5  (41 instructions, 93.2% of image covered)\n"
        "  verified      2   high      2   medium      0   low      1   data      0\n"
        "  reachable from entry: 5   orphans: 0   named: 0\n"
        "\nControl flow:\n"
        "  direct calls               5\n"
        "  jump tables recovered      0 (0 targets)\n"
        "  indirect sites unresolved  0\n"
        "  partial decodes            1 functions, 1 words\n"
        "\nStatic coverage gap (NOT filled from any runtime source):\n"
        "  0 indirect transfer(s) have no proven target set.\n"
        "  12 bytes (6.8%) of the image belong to no code function.\n"
        "\nMost-called functions (best first targets for naming):\n"
        "     2 callers  0x8001003C  func_8001003C                verified  u32 func_8001003C(u32 a0)\n"
        "     1 callers  0x80010074  func_80010074                low       void func_80010074(void)\n"
        "     1 callers  0x80010058  func_80010058                high      u32 func_80010058(void)\n"
        "     1 callers  0x80010068  bios_A0_3F_printf            verified  "
        "/* kernel A0(3Fh) */ bios_A0_3F_printf\n"
        "     0 callers  0x80010000  func_80010000                high      void func_80010000(void)\n"
        "\n";
    EXPECT_EQ(report_text(db, 15), expected);
}

}  // namespace
}  // namespace Quillfer::Analysis
