// The release check: version rules and response reading as tables; the network path against a local
// HTTPS release server with its own certificate authority. The check runs once per process, so each
// network scenario runs in a child process of its own (a death test that exits with its result).
#include "launcher/install/update_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;

namespace {

TEST(UpdateCheck, VersionNewer) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case kCases[] = {
        {"v1.2.10", "1.2.9", true},
        {"v2", "1.9.9.9", true},
        {"V1.0.1", "1.0.0", true},
        {"1.2", "1.2.0", false},          // equal once filled up to four numbers
        {"1.2.3.4.5", "1.2.3.4", false},  // only four numbers count
        {"1.2.3.5", "1.2.3.4", true},
        {"release", "1.0", false},  // no leading number
        {"vv2.0", "1.0", false},
        {"2.0", "", false},
        {"1.3-beta", "1.2", true},  // text after the numbers is ignored
        {"1.2-beta", "1.2", false},
        {"1.", "0.9", true},
        {"1.0", "1.0", false},
        {"0.9", "1.0", false},
        {"99999999999.0", "4294967294.9", true},  // saturates instead of wrapping
        {"4294967295", "99999999999", false},
    };
    // In the saturating rows 99999999999 becomes 4294967295, which is above 4294967294. Wrapped to
    // 32 bits it would be 1215752191 and would lose. Against "4294967295" it saturates to the same
    // value, so neither side is newer.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(version_newer(c.a, c.b), c.newer);
    }
}

TEST(UpdateCheck, Parts) {
    EXPECT_EQ(parts(""), (std::vector<uint32_t>{}));
    EXPECT_EQ(parts("v1.2.3"), (std::vector<uint32_t>{1, 2, 3}));
    // Reading stops where a number is missing, so the 2 behind the double dot is not taken as the
    // second part.
    EXPECT_EQ(parts("1..2"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(parts("7.8.9.10.11"), (std::vector<uint32_t>{7, 8, 9, 10}));
    EXPECT_EQ(parts("123456789012345678901234567890"), (std::vector<uint32_t>{4294967295u}));
}

TEST(UpdateCheck, JsonString) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* value;
    };
    // The reader takes the next quoted text after the key and does not parse JSON. A number as the
    // value is therefore passed over, and the following key "x" is returned. The value needs both
    // its quotes: an opening quote alone is "not found", while two quotes in a row are a found,
    // empty value.
    const Case kCases[] = {
        {R"({"tag_name":"v1.0"})", "tag_name", true, "v1.0"},
        {R"({"tag_name" :  "v1.0"})", "tag_name", true, "v1.0"},
        {R"({"tag_name": 5, "x": "after"})", "tag_name", true, "x"},  // the next quoted text
        {R"({"tag_name": "a\"b"})", "tag_name", true, "a\\"},         // escapes end the value
        {R"({"name": "v1.0"})", "tag_name", false, ""},
        {R"({"tag_name"})", "tag_name", false, ""},
        {R"({"tag_name": ")", "tag_name", false, ""},
        {R"({"tag_name": "open)", "tag_name", false, ""},
        {R"({"tag_name": "")", "tag_name", true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(json_string(c.text, c.key, out), c.found);
        // The output is compared only on success; the test asks nothing of it after a failure.
        if (c.found) {
            EXPECT_EQ(out, c.value);
        }
    }
}

TEST(UpdateCheck, ParseLatestRelease) {
    UpdateInfo info;
    // html_url stands before tag_name here, so the two keys must be found whatever their order.
    EXPECT_TRUE(
        parse_latest_release(R"({"html_url": "https://h/o/r/releases/tag/v2", "tag_name": "v2"})", info));
    EXPECT_EQ(info.tag_name, "v2");
    EXPECT_EQ(info.html_url, "https://h/o/r/releases/tag/v2");
    // A fresh object, so that the values read above cannot stand in for the missing html_url.
    UpdateInfo none;
    EXPECT_FALSE(parse_latest_release(R"({"tag_name": "v2"})", none));
}

// ---- against a local release server -------------------------------------------------------------

class ReleaseServer : public ::testing::Test {
protected:
    // Starts one server for the suite. The log path is fixed before the command is built, because
    // the server writes its requests there and the tests read them back from the same file.
    static void SetUpTestSuite() {
        scratch_ = new test_support::ScratchDir;
        dir_ = scratch_->path();
        const std::string fixtures = QUILLFER_FIXTURES "/release";
        const test_support::ChildRun certs =
            test_support::run_to_end({"/bin/bash", fixtures + "/make_certs.sh", dir_.string()});
        ASSERT_EQ(certs.code, 0) << certs.output;
        log_ = dir_ / "requests.log";
        const std::string cmd = "/usr/bin/python3 " + fixtures + "/release_server.py --cert " +
                                (dir_ / "server.pem").string() + " --key " + (dir_ / "server.key").string() +
                                " --log " + log_.string() + " --stop-file " + (dir_ / "stop").string();
        server_ = popen(cmd.c_str(), "r");
        ASSERT_NE(server_, nullptr);
        // Blocks until the server has printed its port, which origin() needs for every address it
        // builds.
        ASSERT_EQ(std::fscanf(server_, "%d", &port_), 1);
    }
    static void TearDownTestSuite() {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before pclose starts to wait for the server.
        std::ofstream(dir_ / "stop").put('\n');  // the server polls for it and ends
        if (server_) pclose(server_);
        delete scratch_;
        scratch_ = nullptr;
    }

    static std::string origin() { return "https://127.0.0.1:" + std::to_string(port_); }
    // Both addresses lead to the same local server. The last field is the certificate authority
    // that signed its certificate, without which the connection is refused.
    static UpdateEndpoints endpoints() { return {origin(), origin(), (dir_ / "ca.pem").string()}; }

    static std::string read_log() { return test_support::read_file(log_); }

    // Runs in the child: starts the check, polls like the interface does, and reports by exit code
    // (0 found, 3 not found) with the release on standard error.
    [[noreturn]] static void run_check(const std::string& slug, const std::string& version, int wait_ms) {
        // The endpoints must be set before the start, since the check begins at once and a process
        // gets only one.
        set_update_endpoints(endpoints());
        start_update_check(slug, version);
        UpdateInfo info;
        // Polls every 50 ms, so a wait of 2000 allows 40 polls. A child that finds nothing lives
        // for the whole wait, while one that finds a release ends early.
        for (int waited = 0; waited < wait_ms; waited += 50) {
            if (poll_update(info)) {
                UpdateInfo again;
                // Asks again straight away: the first successful poll uses up the result, so this
                // one must return false and print twice=0.
                const bool twice = poll_update(again);
                std::fprintf(stderr, "tag=%s url=%s twice=%d\n", info.tag_name.c_str(), info.html_url.c_str(),
                             twice);
                // _Exit leaves without running destructors of static objects or exit handlers,
                // even if the check is still busy. It does not flush streams either, which is
                // harmless here because standard error is unbuffered.
                std::_Exit(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::_Exit(3);
    }

    static inline test_support::ScratchDir* scratch_ = nullptr;
    static inline fs::path dir_;
    static inline fs::path log_;
    static inline FILE* server_ = nullptr;
    static inline int port_ = 0;
};

TEST_F(ReleaseServer, NewerReleaseIsReportedOnce) {
    // The "fast" style forks the child from this process, so it inherits the port and paths set up
    // for the suite. The "threadsafe" style would run the test program anew, including the suite's
    // setup.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string page = origin() + "/owner/newer/releases/tag/v9.1.0";
    // The last argument is a regular expression that is searched for in the child's standard
    // error.
    EXPECT_EXIT(run_check("owner/newer", "1.2.3", 10000), ::testing::ExitedWithCode(0),
                "tag=v9.1.0 url=" + page + " twice=0");
    const std::string log = read_log();
    EXPECT_NE(log.find(R"("request": "GET /repos/owner/newer/releases/latest HTTP/1.1")"), std::string::npos)
        << log;
    EXPECT_NE(log.find(R"("user_agent": "VexmoorAshcrown-launcher")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("accept": "application/vnd.github+json")"), std::string::npos) << log;
}

TEST_F(ReleaseServer, NothingIsReportedWhenTheReleaseIsNotNewerOrNotOurs) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const char* scenario : {"older", "equal", "missing", "other-repo", "other-site", "huge"}) {
        SCOPED_TRACE(scenario);
        EXPECT_EXIT(run_check(std::string("owner/") + scenario, "1.2.3", 2000), ::testing::ExitedWithCode(3),
                    "");
        // Exit code 3 alone would also fit a check that never sent anything. The log shows that
        // the request arrived and that the answer was what got turned down.
        EXPECT_NE(read_log().find(std::string("/repos/owner/") + scenario + "/"), std::string::npos);
    }
}

TEST_F(ReleaseServer, ASilentServerIsGivenUpAfterTheStageLimit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // the child lives 12 s; the server must see the client hang up well before that, after about 5 s
    EXPECT_EXIT(run_check("owner/silent", "1.2.3", 12000), ::testing::ExitedWithCode(3), "");
    const std::string log = read_log();
    const size_t at = log.find("\"closed_after\": ");
    ASSERT_NE(at, std::string::npos) << log;
    // The searched text is 16 characters long, so the number starts right behind it; strtod stops
    // at the first character that is not part of it.
    const double seconds = std::strtod(log.c_str() + at + 16, nullptr);
    EXPECT_GT(seconds, 4.0);
    // Well below the child's 12 s, so the connection was closed by the check's own limit and not
    // by the end of the process.
    EXPECT_LT(seconds, 10.0);
}

TEST_F(ReleaseServer, OnlyTheFirstStartCounts) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // The statement runs in the child. The start with an empty slug comes first and the valid one
    // second, so a release or a request could only come from the second call. The sleep gives such
    // a request time to reach the server before the log is read.
    EXPECT_EXIT(
        {
            set_update_endpoints(endpoints());
            start_update_check("", "1.2.3");  // uses up the one chance
            start_update_check("owner/first-only", "1.2.3");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            UpdateInfo info;
            std::_Exit(poll_update(info) ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_log().find("first-only"), std::string::npos);
}

TEST_F(ReleaseServer, UntrustedCertificateIsRefused) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_update_endpoints({origin(), origin(), ""});  // the system's authorities do not know ours
            start_update_check("owner/untrusted", "1.2.3");
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            UpdateInfo info;
            std::_Exit(poll_update(info) ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "");
    // The certificate is refused during the TLS handshake, before any HTTP request is sent, so the
    // server has no path to log.
    EXPECT_EQ(read_log().find("untrusted"), std::string::npos);
}

}  // namespace
