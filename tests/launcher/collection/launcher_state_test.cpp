// collection_state.ini (exact bytes, reading rules, round trip, a failed write) and the settling of open
// play sessions, with every calendar time checked against `date -u`.
#include "launcher/collection/launcher_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "tests/launcher/collection/disc_fixture_helpers.h"
#include "tests/launcher/support/failing_writes.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace fs = std::filesystem;
using namespace disc_test;

using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::run_python;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

namespace {

// Checks how a Collection's state is written by save_state and read back by load_state, and how
// settle_sessions turns an open session into play time. Loading fills in games that are already in
// the collection, so tests first create entries with game(), which sets just the id. Settling
// takes the exit time that report_exit_time reads from the report in a game's build folder,
// compares it with session_start, then credits the run, drops it or leaves it open. Expected times
// come from the external date program, independently of the code under test.
GameEntry game(const char* id) {
    GameEntry g;
    g.id = id;
    return g;
}

// Seconds since 1970 of each UTC date-time, as `date -u` reads it.
std::vector<int64_t> date_u(const std::vector<std::string>& times) {
    ScratchDir dir;
    std::string out;
    // check=True makes the script fail on a date that cannot be read, so a bad date does not yield
    // a missing line unnoticed.
    const std::string script =
        "import subprocess, sys\n"
        "for t in sys.argv[1:]:\n"
        "    r = subprocess.run(['date', '-u', '-d', t, '+%s'], capture_output=True, text=True, check=True)\n"
        "    print(r.stdout.strip())\n";
    // ASSERT macros need a function returning void, so failures here are recorded and the function
    // carries on.
    EXPECT_TRUE(run_python(dir, script, times, out));
    std::vector<int64_t> seconds;
    std::istringstream in(out);
    for (int64_t s; in >> s;) seconds.push_back(s);
    EXPECT_EQ(seconds.size(), times.size());
    // After a failed run the list is padded with zeros, so callers that index it stay in bounds.
    seconds.resize(times.size());
    return seconds;
}

void write_report(const fs::path& build_dir, const std::string& json) {
    write_file(build_dir / "psx_last_run_report.json", json);
}

TEST(LauncherState, SavedBytes) {
    Collection c;
    c.lang = "en";
    c.close_on_play = true;
    c.check_updates = false;
    c.discs_dir = "/home/p/Discos PS1";
    // The flags are stored by position, in the order of the share lines in the file: video, audio,
    // controls, mouse, comfort.
    c.share = {true, false, true, false, true};
    c.games = {game("vm1"), game("vm2")};
    c.games[0].last_played = 1700000000;
    c.games[0].play_seconds = 5400;
    c.games[0].session_start = 1700000000;
    c.games[0].crash_seen = 1700000500;
    // The empty middle entry is a gap: no vm1.disc2 line is written, and reading disc3 recreates
    // the empty second entry. Positions must survive because they say which disc a path belongs
    // to.
    c.games[0].disc_paths = {"/d/a.cue", "", "/d/c.cue"};
    // A negative total is written and read back unchanged. vm2 also shows which zeros are written:
    // last_played appears as 0, while session_start and crash_seen are left out.
    c.games[1].play_seconds = -3;

    ScratchDir dir;
    save_state(dir / "collection_state.ini", c);
    EXPECT_EQ(read_file(dir / "collection_state.ini"),
              "# Estado del launcher de la colección (local, no va al repo)\n"
              "launcher.close_on_play = 1\n"
              "launcher.lang = en\n"
              "launcher.check_updates = 0\n"
              "launcher.discs_dir = /home/p/Discos PS1\n"
              "share.video = 1\nshare.audio = 0\nshare.controls = 1\nshare.mouse = 0\nshare.comfort = 1\n"
              "vm1.last_played = 1700000000\n"
              "vm1.play_seconds = 5400\n"
              "vm1.session_start = 1700000000\n"
              "vm1.crash_seen = 1700000500\n"
              "vm1.disc1 = /d/a.cue\n"
              "vm1.disc3 = /d/c.cue\n"
              "vm2.last_played = 0\n"
              "vm2.play_seconds = -3\n");
    EXPECT_TRUE(temporary_files(dir.path()).empty());

    Collection back;
    // The ids must be present before loading, since keys are matched to existing games and do not
    // create new ones.
    back.games = {game("vm1"), game("vm2")};
    load_state(dir / "collection_state.ini", back);
    EXPECT_EQ(back.lang, c.lang);
    EXPECT_EQ(back.close_on_play, c.close_on_play);
    EXPECT_EQ(back.check_updates, c.check_updates);
    EXPECT_EQ(back.discs_dir, c.discs_dir);
    EXPECT_EQ(back.share, c.share);
    for (std::size_t i = 0; i < c.games.size(); ++i) {
        SCOPED_TRACE(c.games[i].id);
        EXPECT_EQ(back.games[i].last_played, c.games[i].last_played);
        EXPECT_EQ(back.games[i].play_seconds, c.games[i].play_seconds);
        EXPECT_EQ(back.games[i].session_start, c.games[i].session_start);
        EXPECT_EQ(back.games[i].crash_seen, c.games[i].crash_seen);
        EXPECT_EQ(back.games[i].disc_paths, c.games[i].disc_paths);
    }
}

TEST(LauncherState, DefaultsAndEmptyFolderAreNotWritten) {
    Collection c;
    ScratchDir dir;
    save_state(dir / "state.ini", c);
    const std::string text = read_file(dir / "state.ini");
    EXPECT_EQ(text.find("discs_dir"), std::string::npos);
    EXPECT_NE(text.find("launcher.lang = auto\n"), std::string::npos);
    EXPECT_NE(text.find("launcher.check_updates = 1\n"), std::string::npos);
}

TEST(LauncherState, ReadingRules) {
    struct Case {
        const char* name;
        std::string lines;
        // Lambdas without captures convert to this plain function pointer, so a check sees nothing
        // but the loaded collection.
        void (*check)(const Collection&);
    };
    // Unusable values are handled in two ways. Languages and numbers keep the previous value, as
    // with "abc" or 9223372036854775808, which is one past the int64 maximum. Flags do change: the
    // update check is off only for "0", while a share flag is on only for "1". Disc keys outside 1
    // to 8 are ignored.
    const Case kCases[] = {
        {"an unknown language is ignored", "launcher.lang = fr\n",
         [](const Collection& c) { EXPECT_EQ(c.lang, "es"); }},
        {"the language is case-sensitive", "launcher.lang = ES\n",
         [](const Collection& c) { EXPECT_EQ(c.lang, "es"); }},
        {"only 0 turns the update check off", "launcher.check_updates = false\n",
         [](const Collection& c) { EXPECT_TRUE(c.check_updates); }},
        {"only 1 turns close on play on", "launcher.close_on_play = true\n",
         [](const Collection& c) { EXPECT_FALSE(c.close_on_play); }},
        {"blanks around key and value", "   share.video   =    1   \r\nshare.audio=1\n",
         [](const Collection& c) {
             EXPECT_TRUE(c.share[0]);
             EXPECT_TRUE(c.share[1]);
         }},
        {"a share flag other than 1 is off", "share.mouse = yes\n",
         [](const Collection& c) { EXPECT_FALSE(c.share[3]); }},
        {"a number followed by letters", "vm1.play_seconds = 12abc\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].play_seconds, 12); }},
        {"letters only keep the old value", "vm1.play_seconds = abc\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].play_seconds, 77); }},
        {"a number past int64 keeps the old value", "vm1.play_seconds = 9223372036854775808\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].play_seconds, 77); }},
        {"signed numbers", "vm1.last_played = -5\nvm1.crash_seen = +9\n",
         [](const Collection& c) {
             EXPECT_EQ(c.games[0].last_played, -5);
             EXPECT_EQ(c.games[0].crash_seen, 9);
         }},
        {"a later line wins", "vm1.session_start = 1\nvm1.session_start = 2\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].session_start, 2); }},
        {"disc3 grows the list with empty entries", "vm1.disc3 = /c.cue\n",
         [](const Collection& c) {
             EXPECT_EQ(c.games[0].disc_paths, (std::vector<std::string>{"", "", "/c.cue"}));
         }},
        {"disc0, disc9 and a disc key without number are ignored",
         "vm1.disc0 = a\nvm1.disc9 = b\nvm1.discx = c\nvm1.disc99999999999999999999 = d\n",
         [](const Collection& c) { EXPECT_TRUE(c.games[0].disc_paths.empty()); }},
        {"a value may hold '='", "vm1.disc1 = /a=b.cue\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].disc_paths.at(0), "/a=b.cue"); }},
        {"both games with one id take the value", "vm1.play_seconds = 5\n",
         [](const Collection& c) { EXPECT_EQ(c.games[2].play_seconds, 5); }},
        {"an empty folder line sets it empty", "launcher.discs_dir =\n",
         [](const Collection& c) { EXPECT_EQ(c.discs_dir, ""); }},
        {"lines without '=' and other games' keys are skipped", "vm1.play_seconds\nvm9.play_seconds = 4\n\n",
         [](const Collection& c) { EXPECT_EQ(c.games[0].play_seconds, 77); }},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // Each row starts from a fresh collection whose values differ from what a wrong reading
        // would leave, such as 77 seconds, or the mouse flag on so that "yes" has something to
        // turn off. The third game repeats the first id on purpose.
        Collection c;
        c.lang = "es";
        c.discs_dir = "/before";
        c.share = {false, false, false, true, false};
        c.games = {game("vm1"), game("vm2"), game("vm1")};
        c.games[0].play_seconds = 77;
        ScratchDir dir;
        write_file(dir / "state.ini", k.lines);
        load_state(dir / "state.ini", c);
        k.check(c);
    }
}

TEST(LauncherState, MissingFileChangesNothingAndMoreThanEightDiscsReadBackEight) {
    Collection c;
    c.games = {game("g")};
    // Saving writes all ten paths, but loading accepts disc numbers up to 8, so the round trip
    // keeps the first eight.
    for (int i = 1; i <= 10; ++i) c.games[0].disc_paths.push_back("/d" + std::to_string(i) + ".cue");
    ScratchDir dir;
    load_state(dir / "missing.ini", c);
    EXPECT_EQ(c.games[0].disc_paths.size(), 10u);
    save_state(dir / "state.ini", c);
    EXPECT_NE(read_file(dir / "state.ini").find("g.disc10 = /d10.cue\n"), std::string::npos);
    Collection back;
    back.games = {game("g")};
    load_state(dir / "state.ini", back);
    EXPECT_EQ(back.games[0].disc_paths,
              std::vector<std::string>(c.games[0].disc_paths.begin(), c.games[0].disc_paths.begin() + 8));
}

// The state file as Python's strict configparser reads it (a key written twice is an error there):
// "key=value" lines in file order.
std::string configparser_view(const fs::path& file) {
    ScratchDir dir;
    std::string out;
    // The state file has no section header, so "[s]" is put in front to make it readable for
    // configparser. Setting optionxform to str keeps the case of keys, which configparser would
    // otherwise turn to lower case.
    const std::string script =
        "import configparser, sys\n"
        "p = configparser.ConfigParser(strict=True, interpolation=None, delimiters=('=',))\n"
        "p.optionxform = str\n"
        "p.read_string('[s]\\n' + open(sys.argv[1], encoding='utf-8').read())\n"
        "for k, v in p['s'].items():\n"
        "    print(k + '=' + v)\n";
    EXPECT_TRUE(run_python(dir, script, {file.string()}, out)) << out;
    return out;
}

// A collection.toml cut short loads fewer games: the rewrite keeps the other games' lines as they were,
// replaces those of the loaded games, and writes nothing for a game without an id.
TEST(LauncherState, RewriteKeepsTheLinesOfGamesNotLoaded) {
    const std::string kHead =
        "# Estado del launcher de la colección (local, no va al repo)\n"
        "launcher.close_on_play = 0\n"
        "launcher.lang = es\n"
        "launcher.check_updates = 1\n"
        "launcher.discs_dir = /discos\n"
        "share.video = 1\nshare.audio = 1\nshare.controls = 1\nshare.mouse = 1\nshare.comfort = 1\n";
    // The two pieces surround vm1's old lines in the input, and come out joined. The odd spacing
    // around "7200" must survive, which shows that the lines are copied and not parsed and
    // rewritten. vm3.disc9 is kept too, though loading would ignore that number.
    const std::string kOtherGames[] = {
        "vm2.last_played = 1700000000\nvm2.play_seconds   =  7200\n",
        "vm2.session_start = 1700000100\nvm2.crash_seen = 1700000200\nvm2.disc1 = /d/vm2 a.cue\n"
        "vm3.disc9 = /d/x.cue\n",
    };
    ScratchDir dir;
    const fs::path path = dir / "collection_state.ini";
    // vm1's old lines among the others, a line that names no game, one of a game without an id
    write_file(path, kHead + kOtherGames[0] + "vm1.last_played = 100\nvm1.play_seconds = 50\n" +
                         "vm1.disc2 = /old/b.cue\nstray = 1\n.last_played = 5\n" + kOtherGames[1]);

    Collection c;
    c.lang = "es";
    c.discs_dir = "/discos";
    // The game without an id has a last_played of 300, which must not appear in the output.
    c.games = {game("vm1"), game("")};
    c.games[0].last_played = 200;
    c.games[0].play_seconds = 60;
    c.games[1].last_played = 300;
    // The order is the settings, the loaded games, then the kept lines in their old order.
    // vm1.disc2 disappears because the loaded vm1 has no disc paths, and the stray line and the
    // line with an empty id are dropped.
    const std::string kExpected =
        kHead + "vm1.last_played = 200\nvm1.play_seconds = 60\n" + kOtherGames[0] + kOtherGames[1];
    for (int start = 0; start < 2; ++start) {  // and again at the next start-up: nothing piles up
        SCOPED_TRACE(start);
        // The second pass reads the output of the first, so equal bytes show that kept lines are
        // not duplicated.
        save_state(path, c);
        EXPECT_EQ(read_file(path), kExpected);
    }
    EXPECT_EQ(
        configparser_view(path),
        "launcher.close_on_play=0\nlauncher.lang=es\nlauncher.check_updates=1\nlauncher.discs_dir=/discos\n"
        "share.video=1\nshare.audio=1\nshare.controls=1\nshare.mouse=1\nshare.comfort=1\n"
        "vm1.last_played=200\nvm1.play_seconds=60\n"
        "vm2.last_played=1700000000\nvm2.play_seconds=7200\nvm2.session_start=1700000100\n"
        "vm2.crash_seen=1700000200\nvm2.disc1=/d/vm2 a.cue\nvm3.disc9=/d/x.cue\n");

    // the mended collection.toml brings vm2 back with all of its history
    Collection mended;
    mended.games = {game("vm1"), game("vm2")};
    load_state(path, mended);
    EXPECT_EQ(mended.games[1].last_played, 1700000000);
    EXPECT_EQ(mended.games[1].play_seconds, 7200);
    EXPECT_EQ(mended.games[1].session_start, 1700000100);
    EXPECT_EQ(mended.games[1].crash_seen, 1700000200);
    EXPECT_EQ(mended.games[1].disc_paths, std::vector<std::string>{"/d/vm2 a.cue"});
}

TEST(LauncherState, FailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    const fs::path path = dir / "collection_state.ini";
    Collection before;
    before.lang = "en";
    save_state(path, before);
    const std::string old = read_file(path);

    Collection after;
    after.lang = "es";
    {
        // The block ends the limit before the file is read back and before later tests write
        // anything. The first save happened outside it, so there is a complete old file to
        // preserve.
        FileSizeLimit no_writes(0);  // the new file cannot be written
        save_state(path, after);
    }
    // The old bytes must be intact, so a save cannot truncate or overwrite the existing file
    // before the new content is fully written.
    EXPECT_EQ(read_file(path), old);
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

// Run by tests/cli/durable_write_test.sh under strace, in a folder of its own: two saves of the state
// file into "saves", whose system calls the script reads.
TEST(LauncherState, DISABLED_TwoSavesUnderTrace) {
    // The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are asked for.
    // The relative path depends on the working folder.
    fs::create_directory("saves");
    Collection state;
    state.lang = "en";
    // The first save creates the file and the second replaces it, so the trace covers both
    // situations when it starts in an empty folder.
    save_state("saves/collection_state.ini", state);
    state.lang = "es";
    save_state("saves/collection_state.ini", state);
    EXPECT_NE(read_file("saves/collection_state.ini").find("launcher.lang = es\n"), std::string::npos);
}

TEST(LauncherState, ReportExitTimeMatchesDate) {
    // The dates sit on edges of the calendar arithmetic: 2000 is a leap year while 1900 and 2100
    // are not, 1969-12-31T23:59:59 is -1, and 2038-01-19T03:14:08 is 2147483648, one more than a
    // signed 32-bit value holds.
    const std::vector<std::string> times = {
        "1970-01-01T00:00:00", "2024-03-01T00:00:00", "2000-02-29T23:59:59", "1900-03-01T12:00:00",
        "2038-01-19T03:14:08", "2100-03-01T00:00:01", "1969-12-31T23:59:59", "9999-12-31T23:59:59"};
    const std::vector<int64_t> expect = date_u(times);
    ScratchDir dir;
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(times[i]);
        write_report(dir.path(), "{\n  \"crashed\": false,\n  \"timestamp\": \"" + times[i] + "\"\n}\n");
        EXPECT_EQ(report_exit_time(dir.path()), expect[i]);
    }
}

TEST(LauncherState, ReportExitTimeForms) {
    const int64_t midnight = date_u({"2024-03-01T00:00:00"}).at(0);
    struct Case {
        const char* name;
        std::string report;
        int64_t expect;
    };
    // The report is searched as text rather than parsed as JSON: the key must be followed by a
    // colon, exactly one space and a quote, and the first match is used. Time zones are not
    // applied, so "+02:00" still gives midnight UTC. Failures return 0, the same value as a real
    // time of 1970-01-01T00:00:00.
    const Case kCases[] = {
        {"zone suffix Z ignored", R"({"timestamp": "2024-03-01T00:00:00Z"})", midnight},
        {"offset ignored", R"({"timestamp": "2024-03-01T00:00:00+02:00"})", midnight},
        {"fraction ignored", R"({"timestamp": "2024-03-01T00:00:00.250"})", midnight},
        {"first of two keys", R"({"timestamp": "2024-03-01T00:00:00", "timestamp": "2030-01-01T00:00:00"})",
         midnight},
        {"compact form without the space", R"({"timestamp":"2024-03-01T00:00:00"})", 0},
        {"two spaces", R"({"timestamp":  "2024-03-01T00:00:00"})", 0},
        {"five fields only", R"({"timestamp": "2024-03-01T00:00"})", 0},
        {"not a time", R"({"timestamp": "yesterday"})", 0},
        {"key beyond the first 4096 bytes", std::string(4096, ' ') + R"("timestamp": "2024-03-01T00:00:00")",
         0},
        {"key at the very end of the head",
         std::string(4096 - 14, ' ') + R"("timestamp": "2024-03-01T00:00:00")", 0},
        {"empty file", "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_report(dir.path(), c.report);
        EXPECT_EQ(report_exit_time(dir.path()), c.expect);
    }
    ScratchDir dir;
    EXPECT_EQ(report_exit_time(dir.path()), 0) << "no report";
    // A folder with the report's name exists as a path but cannot be read as a file, so it counts
    // as no report.
    fs::create_directories(dir / "psx_last_run_report.json");
    EXPECT_EQ(report_exit_time(dir.path()), 0) << "a folder named like the report";
}

TEST(LauncherState, SettleSessions) {
    // start 2024-03-01 10:00 UTC; every other time is given as text and read by `date -u`
    const std::vector<int64_t> t =
        date_u({"2024-03-01T10:00:00", "2024-03-01T11:30:00", "2024-03-01T09:00:00", "2024-03-02T09:59:59",
                "2024-03-02T10:00:00", "2024-03-03T10:00:00", "2024-03-03T10:00:01"});
    const int64_t start = t[0];
    struct Case {
        const char* name;
        const char* report;  // timestamp text, or nullptr for no build folder
        int64_t now;
        int64_t credited;  // added to play_seconds
        bool stays_open;
    };
    // An exit from 0 to 86399 seconds after the start closes the session and credits the
    // difference; at zero it closes with no credit. Any other exit here is not credited, and the
    // session stays open until more than 172800 seconds have passed. At exactly 48 hours it is
    // still open, and one second later it closes with nothing added.
    const Case kCases[] = {
        {"run of 1 h 30 min", "2024-03-01T11:30:00", t[1], t[1] - start, false},
        {"run of 86399 s is credited", "2024-03-02T09:59:59", t[4], 86399, false},
        {"run of 86400 s is not", "2024-03-02T10:00:00", t[4], 0, true},
        {"report from an earlier run", "2024-03-01T09:00:00", t[1], 0, true},
        {"earlier report, exactly 48 h later", "2024-03-01T09:00:00", t[5], 0, true},
        {"earlier report, 48 h and 1 s later", "2024-03-01T09:00:00", t[6], 0, false},
        {"no build folder, 48 h", nullptr, t[5], 0, true},
        {"no build folder, 48 h and 1 s", nullptr, t[6], 0, false},
        {"run ending at its start", "2024-03-01T10:00:00", t[1], 0, false},
    };
    // The limits in the table rest on these two differences, so a wrong list of times stops the
    // test here instead of producing misleading row failures.
    ASSERT_EQ(t[4] - start, 86400);
    ASSERT_EQ(t[5] - start, 172800);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Collection collection;
        collection.games = {game("vm1"), game("vm2")};
        GameEntry& g = collection.games[0];
        g.session_start = start;
        g.play_seconds = 1000;
        // An arbitrary value that settling must leave alone.
        g.last_played = 42;
        // Without a report the build folder stays empty, so age alone decides whether the session
        // closes.
        if (c.report) {
            g.build_dir = dir.path();
            write_report(dir.path(), std::string("{\"timestamp\": \"") + c.report + "\"}");
        }
        // This game has the same usable report but a session_start of 0, which means no open
        // session, so it must gain no time.
        collection.games[1].build_dir = dir.path();  // no open session: never looked at
        settle_sessions(collection, c.now);
        EXPECT_EQ(g.play_seconds, 1000 + c.credited);
        EXPECT_EQ(g.session_start, c.stays_open ? start : 0);
        EXPECT_EQ(g.last_played, 42);
        EXPECT_EQ(collection.games[1].play_seconds, 0);
    }
}

TEST(LauncherState, SettleSessionsAtTheCurrentTime) {
    Collection collection;
    collection.games = {game("old"), game("recent")};
    collection.games[0].session_start = 1;          // 1970: long past 48 hours
    // A start far beyond the current time gives a negative age, which must not count as more than
    // 48 hours. Play time is at its maximum as well, so a wrongly credited run would have no room
    // to be added.
    collection.games[1].session_start = INT64_MAX;  // in the future: stays open
    collection.games[1].play_seconds = INT64_MAX;
    settle_sessions(collection);
    EXPECT_EQ(collection.games[0].session_start, 0);
    EXPECT_EQ(collection.games[1].session_start, INT64_MAX);
}

TEST(LauncherState, CreditSaturatesInsteadOfOverflowing) {
    ScratchDir dir;
    write_report(dir.path(), R"({"timestamp": "2024-03-01T00:00:00"})");
    Collection collection;
    collection.games = {game("full")};
    GameEntry& g = collection.games[0];
    g.build_dir = dir.path();
    // The run lasts 100 seconds, from 100 seconds before midnight to the reported exit.
    g.session_start = date_u({"2024-03-01T00:00:00"}).at(0) - 100;
    // There is room for 10 more seconds but 100 are due. The sum would overflow int64, so the
    // total stops at INT64_MAX.
    g.play_seconds = INT64_MAX - 10;  // as a damaged state file may say
    settle_sessions(collection, g.session_start + 200);
    EXPECT_EQ(g.play_seconds, INT64_MAX);
    // The session is closed even though part of the credit was cut off, so the same run is not
    // credited again.
    EXPECT_EQ(g.session_start, 0);
}

}  // namespace
