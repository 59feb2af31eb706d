// The report lines of a game run and the played time.
#include "launcher/ui/model/play_model.h"

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"

namespace {

TEST(PlayLines, ResultAndStartFailureInBothLanguages) {
    // A lambda, because each line's text is fixed in the language current when it is built;
    // calling it once per language gives both sets from the same inputs.
    const auto cases = [] {
        return std::vector<std::pair<const char*, std::string>>{
            {"clean exit", play_result_line("Vexmoor", 0, "/g/vm1/build-release")},
            {"exit 3", play_result_line("Vexmoor", 3, "/g/vm1/build-release")},
            {"high bit set, unsigned", play_result_line("Vexmoor", 0xC0000005u, "/b")},
            {"no execute right", play_start_failure_line("vm1", 13)},
        };
    };
    // Matched to the cases by position, as is the English list. The code 0xC0000005 must print as
    // 3221225477; read as a signed 32-bit number it would be -1073741819.
    const char* kSpanish[] = {
        "Vexmoor se cerró.",
        "Vexmoor terminó con código 3. Si fue un crash, el reporte queda en /g/vm1/build-release "
        "(psx_crash.txt / psx_last_run_report.json).",
        "Vexmoor terminó con código 3221225477. Si fue un crash, el reporte queda en /b "
        "(psx_crash.txt / psx_last_run_report.json).",
        "No se pudo iniciar vm1 (error 13)",
    };
    const char* kEnglish[] = {
        "Vexmoor closed.",
        "Vexmoor ended with code 3. If it was a crash, the report is in /g/vm1/build-release "
        "(psx_crash.txt / psx_last_run_report.json).",
        "Vexmoor ended with code 3221225477. If it was a crash, the report is in /b "
        "(psx_crash.txt / psx_last_run_report.json).",
        "Could not start vm1 (error 13)",
    };
    // Built before any set_lang call, so this relies on Spanish being the current language when
    // the test starts.
    const auto spanish = cases();
    set_lang(Lang::English);
    const auto english = cases();
    // The language is shared state, so Spanish is put back before the checks for the tests that
    // follow.
    set_lang(Lang::Spanish);
    for (std::size_t i = 0; i < spanish.size(); ++i) {
        SCOPED_TRACE(spanish[i].first);
        EXPECT_EQ(spanish[i].second, kSpanish[i]);
        EXPECT_EQ(english[i].second, kEnglish[i]);
    }
}

// An end before the start counts as 0, so 1000 to 900 does not take 100 seconds off the total.
// Otherwise it is the plain difference: 4720 - 1000 = 3720.
TEST(PlayedSeconds, ClampsAClockThatWentBack) {
    EXPECT_EQ(played_seconds(1000, 1000), 0);
    EXPECT_EQ(played_seconds(1000, 1001), 1);
    EXPECT_EQ(played_seconds(1000, 4720), 3720);
    EXPECT_EQ(played_seconds(1000, 900), 0);
}

}  // namespace
