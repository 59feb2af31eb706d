// Children's output: the progress-line field reader, the pct number, what each line becomes, and real
// children run through the installer (line cutting, CR handling, start failures, cancel).
#include "launcher/install/child_runner.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"

namespace fs = std::filesystem;
using test_support::ScratchDir;

namespace {

TEST(ChildRunner, JsonStr) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;  // what `out` holds afterwards; it starts as "untouched"
    };
    const Case kCases[] = {
        {R"({"message":"hola"})", "message", "hola"},
        {R"({"message": "hola"})", "message",
         "untouched"},  // a blank after the colon is not the compact form
        {R"({"phase":"gen"})", "message", "untouched"},
        {R"({"message":"a\"b"})", "message", "a\"b"},
        {R"({"message":"a\\b"})", "message", "a\\b"},
        {R"({"message":"a\tb"})", "message", "atb"},
        {R"({"message":"uno\ndos"})", "message", "uno dos"},
        {R"({"message":"caf\u00e9!"})", "message", "caf.!"},
        {R"({"message":"x\u00e"})", "message", "x.}"},  // the four bytes are not checked: the quote goes too
        {R"({"message":"x\u00)", "message", "xu00"},    // too short for an escape: the u stays
        {R"({"message":"sin cierre)", "message", "sin cierre"},
        {R"({"message":"fin\)", "message", "fin\\"},
        {R"({"message":""})", "message", ""},
        {R"({"x":"\"message\":\"inner"})", "message", "untouched"},  // escaped quotes do not form the pattern
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // Set anew for each case, so a key that is not found (out keeps "untouched") differs from
        // a value found empty (out becomes "").
        std::string out = "untouched";
        json_str(c.line, c.key, out);
        EXPECT_EQ(out, c.value);
    }
}

// -1 stands for no usable number: key absent, blank before the colon, quoted, empty, or too large
// for a double. A real negative comes back as it is, -0.5 for instance, so clamping is left to the
// caller.
TEST(ChildRunner, ProgressFraction) {
    struct Case {
        const char* line;
        double fraction;
    };
    const Case kCases[] = {
        {R"({"pct":0.5})", 0.5},  {R"({"pct": 0.25,"x":1})", 0.25},  // leading blanks are skipped
        {R"({"pct":1e-1})", 0.1}, {R"({"pct":"0.5"})", -1},          // a quoted number is no number
        {R"({"pct":})", -1},      {R"({"pct":1e999})", -1},          // out of range
        {R"({"pct" :0.5})", -1},  {R"({"message":"no pct"})", -1},  {R"({"pct":-0.5})", -0.5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_DOUBLE_EQ(progress_fraction(c.line), c.fraction);
    }
}

// A line counts as a phase event only if it starts with the brace; one blank before it makes it
// plain text, logged unchanged. One trailing carriage return is dropped before anything else is
// decided, so a progress line ending in CR LF is still recognised.
TEST(ChildRunner, WhatEachLineBecomes) {
    struct Case {
        const char* name;
        std::string line;
        bool is_phase;
        // Never below 0 for a phase event: pct -2, nan or no pct at all each give 0.
        float fraction;
        // The message, or the phase name when there is no message; empty for lines that are not
        // phase events.
        const char* status;
        const char* log_line;
    };
    const Case kCases[] = {
        {"phase event", R"({"event":"phase","phase":"gen","pct":0.5,"message":"Mitad"})", true, 0.5f, "Mitad",
         "[gen] Mitad"},
        {"phase event without message", R"({"event":"phase","phase":"gen","pct":0.5})", true, 0.5f, "gen",
         "[gen] "},
        {"phase event with nothing", R"({"event":"phase"})", true, 0.0f, "", "[] "},
        {"negative pct", R"({"event":"phase","phase":"p","pct":-2,"message":"m"})", true, 0.0f, "m", "[p] m"},
        {"nan pct", R"({"event":"phase","phase":"p","pct":nan,"message":"m"})", true, 0.0f, "m", "[p] m"},
        {"other event with message", R"({"event":"log","message":"hola"})", false, 0, "", "hola"},
        {"other event without message", R"({"event":"log","x":1})", false, 0, "", R"({"event":"log","x":1})"},
        {"blank before brace", R"( {"event":"phase","message":"m"})", false, 0, "",
         R"( {"event":"phase","message":"m"})"},
        {"plain line", "compiling a.c", false, 0, "", "compiling a.c"},
        {"one carriage return goes", "texto\r", false, 0, "", "texto"},
        {"only one carriage return goes", "texto\r\r", false, 0, "", "texto\r"},
        {"empty line", "", false, 0, "", ""},
        {"progress line with CR", "{\"event\":\"phase\",\"phase\":\"p\",\"message\":\"m\"}\r", true, 0, "m",
         "[p] m"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const OutputLine out = read_output_line(c.line);
        EXPECT_EQ(out.is_phase, c.is_phase);
        EXPECT_FLOAT_EQ(out.fraction, c.fraction);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.log_line, c.log_line);
    }
}

TEST(ChildRunner, RunsAChildIntoTheLogAndProgress) {
    ScratchDir dir;
    // The progress line goes to standard error and the others to standard output; both must end up
    // in the same log.
    Installer installer;
    // the empty line and the unterminated tail reach no shown line
    const std::string script =
        "printf 'one\\r\\ntwo\\r\\r\\n\\n'; "
        "printf '{\"event\":\"phase\",\"phase\":\"gen\",\"pct\":0.5,\"message\":\"Mitad\"}\\n' >&2; "
        "printf 'tail without line feed'; exit 7";
    // The message starts as "start", so "Mitad" at the end can only have come from the child's
    // line.
    installer.set_phase(1, 0.0f, "start");
    // The child's own exit code comes back unchanged, here 7.
    EXPECT_EQ(installer.run_process({"/bin/sh", "-c", script}, dir.path(), 1), 7);
    const Installer::State state = installer.snapshot();
    EXPECT_EQ(state.log_tail, (std::vector<std::string>{"one", "two\r", "[gen] Mitad"}));
    // The child's 0.5 is a fraction of phase 1 alone; placed within the whole installation it
    // gives 0.3.
    EXPECT_FLOAT_EQ(state.progress, 0.3f);
    EXPECT_EQ(state.message, "Mitad");
}

// A child that never started returns -1, and the reason goes to the log as a line of its own.
TEST(ChildRunner, StartFailureIsLoggedWithTheSystemsCode) {
    ScratchDir dir;
    Installer installer;
    EXPECT_EQ(installer.run_process({(dir / "missing-program").string()}, {}, 0), -1);
    // The program is named correctly here, so the error comes from the working folder. Both
    // failures carry code 2, no such file or directory.
    EXPECT_EQ(installer.run_process({"/bin/true"}, dir / "missing-folder", 0), -1);
    const Installer::State state = installer.snapshot();
    EXPECT_EQ(state.log_tail,
              (std::vector<std::string>{std::string(T("No se pudo iniciar el proceso (error ")) + "2)",
                                        std::string(T("No se pudo iniciar el proceso (error ")) + "2)"}));
}

TEST(ChildRunner, CancelEndsTheChildAndItsGroupWithCodeOne) {
    ScratchDir dir;
    Installer installer;
    const fs::path pid_file = dir / "grandchild";
    int code = 0;
    // run_process blocks until the child ends, so it needs its own thread for cancel to be called
    // meanwhile. The worker writes code, which is read only after join.
    std::thread worker([&] {
        // The order in the script matters: the pid is written before "started" is printed, so once
        // the log has a line the pid file is complete. The final wait keeps the shell alive as the
        // direct child while sleep runs as the grandchild.
        code = installer.run_process(
            {"/bin/sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo started; wait"}, {}, 0);
    });
    while (installer.snapshot().log_tail.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int grandchild = std::stoi(test_support::read_file(pid_file));
    const auto start = std::chrono::steady_clock::now();
    installer.cancel();
    worker.join();
    // the group would otherwise run for 30 s; the margin leaves room for a loaded machine
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(code, 1);
    // The grandchild is not this process's own child and cannot be waited for, so its end is
    // polled: 100 tries of 10 ms, about one second.
    for (int i = 0; i < 100 && install_test::process_alive(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(install_test::process_alive(grandchild));
}

}  // namespace
