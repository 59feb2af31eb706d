#include "launcher/settings/crash_report.h"

#include <gtest/gtest.h>

#include <optional>

#include "launcher/collection/collection.h"
#include "tests/launcher/settings/saves_test_helpers.h"

using namespace saves_test;

namespace {

constexpr int64_t kStart = 1700000000;
const char kReport[] =
    "{\"reason\": \"segfault\",\"exit_origin\":\"signal\", \"frame\":1234,\"last_func_addr\":\"0x80012345\","
    "\"build\":\"r42\"}";

struct Files {
    std::optional<int64_t> crash_age =
        std::nullopt;  // seconds the crash file was written before the run started
    std::optional<int64_t> report_age = std::nullopt;  // the same for the run report
    std::string crash_text = "boom\r\n";
    std::string report = kReport;
};

GameEntry game_with(const ScratchDir& dir, const Files& files) {
    GameEntry game;
    game.build_dir = dir.path() / "build-release";
    std::filesystem::create_directories(game.build_dir);
    if (files.crash_age) {
        write_file(game.build_dir / "psx_crash.txt", files.crash_text);
        set_write_time(game.build_dir / "psx_crash.txt", kStart - *files.crash_age);
    }
    if (files.report_age) {
        write_file(game.build_dir / "psx_last_run_report.json", files.report);
        set_write_time(game.build_dir / "psx_last_run_report.json", kStart - *files.report_age);
    }
    return game;
}

TEST(CrashReport, DecidesWhetherTheRunCrashed) {
    struct Case {
        const char* name;
        Files files;
        int64_t since;
        int64_t exit_code;
        bool crashed;
        int64_t crash_time;
        const char* crash_text;
        const char* reason;
    };
    const Case cases[] = {
        {"a crash file 3 s before the start counts", {3, 0}, kStart, 0, true, kStart - 3, "boom", "segfault"},
        {"5 s before still counts", {5, 0}, kStart, 0, true, kStart - 5, "boom", "segfault"},
        {"6 s before does not", {6, 0}, kStart, 0, false, 0, "", ""},
        {"a crash during the run", {-30, -30}, kStart, 0, true, kStart + 30, "boom", "segfault"},
        {"an old crash file and a non-zero exit", {600, -10}, kStart, 3, true, 0, "", "segfault"},
        {"killed by a signal (128 + 11)", {std::nullopt, -10}, kStart, 139, true, 0, "", "segfault"},
        {"a negative exit code", {std::nullopt, std::nullopt}, kStart, -11, true, 0, "", ""},
        {"no fresh crash file, exit 0: the report is not read", {600, -10}, kStart, 0, false, 0, "", ""},
        {"never played (since 0) at start-up", {-5, -5}, 0, 0, false, 0, "", ""},
        {"a stale report is not taken", {std::nullopt, 6}, kStart, 1, true, 0, "", ""},
        {"a report 5 s old is taken", {std::nullopt, 5}, kStart, 1, true, 0, "", "segfault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const GameEntry game = game_with(dir, c.files);
        const CrashInfo info = read_crash(game, c.since, c.exit_code);
        EXPECT_EQ(info.crashed, c.crashed);
        EXPECT_EQ(info.crash_time, c.crash_time);
        EXPECT_EQ(info.exit_code, c.exit_code);
        EXPECT_EQ(info.crash_text, c.crash_text);
        EXPECT_EQ(info.reason, c.reason);
        EXPECT_EQ(info.folder, game.build_dir.string());
    }
}

TEST(CrashReport, NoBuildFolderNeverCrashed) {
    const CrashInfo info = read_crash(GameEntry{}, kStart, 5);
    EXPECT_FALSE(info.crashed);
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_TRUE(info.folder.empty());
}

TEST(CrashReport, CrashTextHead) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    };
    const std::string long_text = std::string(16383, 'a') + "bc\n";
    const Case cases[] = {
        {"trailing CR LF CR LF go", "line one\r\nline two\r\n\r\n", "line one\r\nline two"},
        {"only line breaks", "\n\r\n", ""},
        {"cut at 16384 bytes", long_text, std::string(16383, 'a') + "b"},
        {"a NUL and bytes that are no UTF-8 read as '?'", std::string("a\0b\xFF\xC3(\xC3\xB1\xE2\x82\n", 11),
         "a?b?"
         "?(\xC3\xB1?"},  // split: "??(" would read as a trigraph
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const CrashInfo info = read_crash(game_with(dir, {.crash_age = 0, .crash_text = c.file}), kStart, 0);
        EXPECT_TRUE(info.crashed);
        EXPECT_EQ(info.crash_text, c.text);
    }
}

TEST(CrashReport, ReadsReportFieldsAsText) {
    struct Case {
        const char* name;
        std::string report;
        const char* field;  // reason, or frame when the name says so
        bool frame;
    };
    const Case cases[] = {
        {"a blank after the colon", "{\"reason\": \"bad opcode\"}", "bad opcode", false},
        {"a blank before the colon finds nothing", "{\"reason\" : \"bad opcode\"}", "", false},
        {"tabs are not skipped", "{\"reason\":\t\"x\"}", "\t\"x\"", false},
        {"a bare value ends at a comma", "{\"frame\":1234,\"x\":1}", "1234", true},
        {"a bare value ends at a brace", "{\"frame\": 77 }", "77 ", true},
        {"a bare value keeps a CR before the line end", "{\"frame\":9\r\n}", "9\r", true},
        {"a bare value runs to the end", "{\"frame\":12", "12", true},
        {"no escapes: a backslash quote ends the value", "{\"reason\":\"a\\\"b\"}", "a\\", false},
        {"no closing quote", "{\"reason\":\"open", "", false},
        {"nothing after the colon", "{\"reason\":   ", "", false},
        {"the first occurrence wins", "{\"reason\":\"one\",\"reason\":\"two\"}", "one", false},
        {"beyond the first 4096 bytes", std::string(4090, ' ') + "{\"reason\":\"late\"}", "", false},
        {"a NUL and bytes that are no UTF-8 read as '?'",
         std::string("{\"reason\":\"x\0y\x80z\xF0\x9F\"}", 20), "x?y?z?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const CrashInfo info = read_crash(game_with(dir, {.report_age = 0, .report = c.report}), kStart, 1);
        EXPECT_EQ(c.frame ? info.frame : info.reason, c.field);
    }
    ScratchDir dir;
    const CrashInfo info = read_crash(game_with(dir, {.report_age = 0}), kStart, 1);
    EXPECT_EQ(info.reason, "segfault");
    EXPECT_EQ(info.exit_origin, "signal");
    EXPECT_EQ(info.frame, "1234");
    EXPECT_EQ(info.last_func_addr, "0x80012345");
    EXPECT_EQ(info.build, "r42");
}

TEST(CrashReport, Summary) {
    CrashInfo only_folder;
    only_folder.folder = "/games/vm1/build-release";
    EXPECT_EQ(only_folder.summary(),
              "Vexmoor Ashcrown - reporte de error\n\nCarpeta: /games/vm1/build-release\n");

    CrashInfo full;
    full.exit_code = 0x1C0000005LL;  // only the low 32 bits are printed
    full.reason = "segfault";
    full.exit_origin = "signal";
    full.frame = "1234";
    full.last_func_addr = "0x80012345";
    full.build = "r42";
    full.crash_text = "line 1\nline 2";
    full.folder = "/b";
    EXPECT_EQ(full.summary(),
              "Vexmoor Ashcrown - reporte de error\n"
              "Código de salida: 0xC0000005\n"
              "Motivo: segfault\n"
              "Origen: signal\n"
              "Cuadro: 1234\n"
              "Última función: 0x80012345\n"
              "Build: r42\n"
              "\npsx_crash.txt:\nline 1\nline 2\n"
              "\nCarpeta: /b\n");

    CrashInfo codes;
    for (const auto& [code, text] : {std::pair<int64_t, const char*>{1, "0x00000001"}, {-11, "0xFFFFFFF5"}}) {
        codes.exit_code = code;
        EXPECT_EQ(codes.summary(), std::string("Vexmoor Ashcrown - reporte de error\nCódigo de salida: ") +
                                       text + "\n\nCarpeta: \n");
    }
}

}  // namespace
