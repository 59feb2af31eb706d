// The function table byte for byte, the reading rules of an earlier table, and the comparison lines.
#include "analyze/report/function_table.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "tests/analyze/report/sample_db.h"
#include "tests/analyze/support/scratch.h"

namespace Quillfer::Analysis {
namespace {

using analyze_test::read_bytes;
using Scratch = analyze_test::ScratchDir;
using report_test::record;
using report_test::sample_db;

// Eleven columns. The reader tests use this same line, once as the header to be dropped and once
// as a row that must not count.
constexpr const char* kHeader =
    "addr\tsize\tname\tconfidence\targs\tret\tcallers\tcallees\tframe\tsaved\ttags\n";

// Sizes and frames are decimal and frames keep their sign: 0x1C is written as 28, and a frame of
// -8 stays -8. The return column is u32 when either v0 or v1 is returned, as main and
// func_80010028 show. Names go out raw, so the quotes and the backslash of the low record are not
// escaped.
TEST(WriteTsv, RowsByteForByte) {
    Scratch scratch;
    std::string message;
    ASSERT_TRUE(write_tsv(sample_db(), scratch / "sub" / "funcs.tsv", message)) << message;
    EXPECT_EQ(read_bytes(scratch / "sub" / "funcs.tsv"),
              std::string(kHeader) +
                  "0x80010000\t32\tmain\tverified\t2\tu32\t3\t2\t24\ts0|ra\tgp\n"
                  "0x80010020\t8\tbios_printf\tverified\t0\tvoid\t12\t0\t0\t\tbios|leaf\n"
                  "0x80010028\t28\tfunc_80010028\thigh\t1\tu32\t1\t0\t0\t\tleaf|gte|mmio|partial|indirect\n"
                  "0x80010044\t0\tfunc_80010044\tmedium\t0\tvoid\t0\t0\t-8\t\tleaf|syscall|break|addr_taken|"
                  "orphan|alias\n"
                  "0x80010048\t16\tsay \"hi\"\\now\tlow\t0\tvoid\t0\t0\t0\t\tleaf\n"
                  "0x80010058\t8\tfunc_80010058\tdata\t0\tvoid\t0\t0\t0\t\tleaf|orphan\n");

    // Without records the table is still a valid file holding the header alone, which the reader
    // accepts as zero rows.
    ASSERT_TRUE(write_tsv(AnalysisDb{}, scratch / "empty.tsv", message)) << message;
    EXPECT_EQ(read_bytes(scratch / "empty.tsv"), kHeader);
}

TEST(WriteTsv, FailuresAreReported) {
    Scratch scratch;
    scratch.write("file", "x");
    // A regular file stands where the parent folder should be, so the table cannot be created.
    std::vector<std::filesystem::path> paths = {scratch / "file" / "funcs.tsv"};
    // This device accepts the open and fails the write, which catches a writer that checks only
    // whether the file opened.
    if (std::filesystem::exists("/dev/full")) paths.emplace_back("/dev/full");
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.string());
        std::string message;
        EXPECT_FALSE(write_tsv(sample_db(), path, message));
        EXPECT_EQ(message, "cannot write " + path.string());
    }
}

TEST(ReadPrevTable, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string rows;  // "ADDR size name confidence;" per row kept
    };
    // A row needs four fields, and an empty last one does not count: "0x80010000\t4\ta\t" yields
    // three fields and is dropped, while the same row with "\tx" after it is kept with an empty
    // confidence. Numbers may have leading white space and trailing text, but a value without
    // digits, out of range or negative drops its row. The repeated header shows both rules: "addr"
    // starts with the hexadecimal digits add, so it is the size field, without a digit, that rules
    // the row out. The noise string is given its length, 10, because it contains a zero byte.
    const Case cases[] = {
        {"header only", kHeader, ""},
        {"first line dropped whatever it holds", "0x80010000\t4\ta\thigh\n0x80010004\t8\tb\tlow\n",
         "80010004 8 b low;"},
        {"fields after the fourth ignored", "h\n0x80010000\t4\ta\thigh\t1\tu32\n", "80010000 4 a high;"},
        {"fewer than four fields", "h\n0x80010000\t4\ta\n0x80010004\t4\n", ""},
        {"fourth field empty and last", "h\n0x80010000\t4\ta\t\n", ""},
        {"fourth field empty, more follow", "h\n0x80010000\t4\ta\t\tx\n", "80010000 4 a ;"},
        {"empty name kept", "h\n0x80010000\t4\t\thigh\n", "80010000 4  high;"},
        {"address without prefix is hexadecimal", "h\n80010010\t4\ta\thigh\n", "80010010 4 a high;"},
        {"leading white space and trailing text", "h\n  0x80010010zz\t 12 bytes\ta\thigh\n",
         "80010010 12 a high;"},
        {"address with no hexadecimal digit", "h\nzz\t4\ta\thigh\n", ""},
        {"size with no digit", "h\n0x80010000\tfour\ta\thigh\n", ""},
        {"address past 32 bits", "h\n0x100000000\t4\ta\thigh\n", ""},
        {"negative size", "h\n0x80010000\t-4\ta\thigh\n", ""},
        {"header given again", std::string(kHeader) + kHeader, ""},
        {"later row for an address wins", "h\n0x80010000\t4\ta\thigh\n0x80010000\t8\tb\tlow\n",
         "80010000 8 b low;"},
        {"no line feed at the end", "h\n0x80010000\t4\ta\thigh", "80010000 4 a high;"},
        {"binary noise", std::string("h\n\0\t\xff\t\x01\t\x80\n", 10), ""},
    };
    Scratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrevTable rows;
        std::string message;
        // A bad row is no error: reading succeeds and the row is just missing from the result.
        ASSERT_TRUE(read_prev_table(scratch.write("t.tsv", c.text), rows, message));
        std::string seen;
        // The rows are joined in the table's own order; each case keeps at most one, so that order
        // does not matter here.
        for (const auto& [addr, prev] : rows) {
            seen += fmt::format("{:08X} {} {} {};", addr, prev.size, prev.name, prev.confidence);
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_TRUE(message.empty());
    }
}

// A folder is its own case because on Linux it can be opened like a file and fails only when read.
TEST(ReadPrevTable, WhatIsNoReadableFileFails) {
    Scratch scratch;
    std::filesystem::create_directory(scratch / "folder");
    for (const std::filesystem::path& path : {scratch / "missing.tsv", scratch / "folder"}) {
        SCOPED_TRACE(path.string());
        PrevTable rows;
        std::string message;
        EXPECT_FALSE(read_prev_table(path, rows, message));
        EXPECT_EQ(message, "cannot read " + path.string());
        testing::internal::CaptureStdout();
        // The comparison reads the table before it prints, so a failure must not leave a lone
        // heading on standard output.
        EXPECT_FALSE(print_diff(sample_db(), path, message));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// Rows are matched by address, not by name. Current functions come first in database order, then
// the removed ones by ascending address, although gone_b is listed before gone_a here. A function
// can count twice: func_80010028 is both the one resize (20 to 28) and one of the three confidence
// changes, next to 0x80010044 and 0x80010058.
TEST(DiffText, EditedTable) {
    AnalysisDb db = sample_db();
    // The name has 30 characters and the column is 28 wide, so it must be printed whole, followed
    // by a single space.
    db.functions.push_back(record(0x80010060, 0x10, "a_function_name_longer_than_28", Confidence::verified));
    PrevTable rows = {
        {0x80010000, {32, "main", "verified"}},
        {0x80010020, {8, "old_name", "verified"}},      // renamed only: no line
        {0x80010028, {20, "func_80010028", "medium"}},  // grew and regraded: two lines, size first
        {0x80010044, {0, "func_80010044", "low"}},
        {0x80010058, {8, "func_80010058", "high"}},  // now data
        {0x80000100, {12, "gone_b", "high"}},
        {0x80000000, {4, "gone_a", "low"}},
    };
    // The second argument is only text for the heading; no file called old.tsv exists.
    EXPECT_EQ(diff_text(db, "old.tsv", rows),
              "\n=== diff vs old.tsv ===\n"
              "  ~ 0x80010028  func_80010028                size 20 -> 28\n"
              "  ~ 0x80010028  func_80010028                medium -> high\n"
              "  ~ 0x80010044  func_80010044                low -> medium\n"
              "  + 0x80010048  say \"hi\"\\now                 low (16 bytes)\n"
              "  ~ 0x80010058  func_80010058                high -> data\n"
              "  + 0x80010060  a_function_name_longer_than_28 verified (16 bytes)\n"
              "  - 0x80000000  gone_a                       low (no longer discovered)\n"
              "  - 0x80000100  gone_b                       high (no longer discovered)\n"
              "\n  2 added, 2 removed, 1 resized, 3 confidence changes\n\n");
}

// Writing and reading back must lose nothing the comparison looks at, including the zero size and
// the name with quotes, or the summary would not be all zeros.
TEST(PrintDiff, AgainstItsOwnTableAndAnEmptyOne) {
    Scratch scratch;
    std::string message;
    ASSERT_TRUE(write_tsv(sample_db(), scratch / "same.tsv", message));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(print_diff(sample_db(), scratch / "same.tsv", message)) << message;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n=== diff vs " + (scratch / "same.tsv").string() +
                  " ===\n\n  0 added, 0 removed, 0 resized, 0 confidence changes\n\n");

    ASSERT_TRUE(write_tsv(AnalysisDb{}, scratch / "empty.tsv", message));
    PrevTable rows;
    ASSERT_TRUE(read_prev_table(scratch / "empty.tsv", rows, message));
    // Against a table with no rows all six sample records count as added, the data record among
    // them.
    EXPECT_TRUE(diff_text(sample_db(), "e", rows)
                    .ends_with("\n  6 added, 0 removed, 0 resized, 0 confidence changes\n\n"));
}

}  // namespace
}  // namespace Quillfer::Analysis
