// The install run end to end with a fake toolchain and the recording framework script: the commands and
// their environment, the files a run leaves, every failure's text, cancel (also of grandchildren),
// start while running, and arguments that a command line would have split.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/platform/environment.h"

namespace fs = std::filesystem;
using test_support::ScratchDir;
using Clock = std::chrono::steady_clock;

namespace {

// One recorded run of the framework script: its arguments after the script, working folder and the
// three variables the toolchain step sets, one per line (read with Python's json).
std::vector<std::vector<std::string>> recorded(const fs::path& record) {
    // Each run is flattened to prefixed lines, so a run with eight arguments becomes eight "arg"
    // lines, one "cwd" line, three variable lines and "end". The index 0 entry of argv is dropped
    // because it is the script itself.
    const std::string out = test_support::python_output(
        "import json, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    r = json.loads(line)\n"
        "    for a in r['argv'][1:]: print('arg', a)\n"
        "    print('cwd', r['cwd'])\n"
        "    for k in ('PATH', 'FERROW_TOOLCHAIN_DIR', 'PYTHONUTF8'): print(k, r['env'][k])\n"
        "    print('end')\n",
        {record.string()});
    // One empty run is open from the beginning and each "end" opens the next, so two recorded runs
    // give three entries. The last one is empty and is dropped after the loop; an empty record
    // therefore gives no runs at all.
    std::vector<std::vector<std::string>> runs(1);
    size_t start = 0;
    for (size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1) {
        const std::string line = out.substr(start, lf - start);
        if (line == "end") {
            runs.emplace_back();
        } else {
            runs.back().push_back(line);
        }
    }
    runs.pop_back();
    return runs;
}

// The environment belongs to the whole test process, while gtest makes a new fixture for each
// test. SetUp therefore points every variable at the new scratch folder before the collection is
// built, and each run reads its settings through those variables.
class InstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        pack_ = dir_ / "pack";
        install_test::make_pack(pack_);
        install_test::isolate_toolchain_search(dir_.path(), pack_);
        platform::set_env("QUILLFER_FAKE_RECORD", record().string());
        // A test may leave a slow or failing mode behind, as InstallsTheGame does, so the mode has
        // to be emptied here for the next one.
        platform::set_env("QUILLFER_FAKE_MODE", "");
        collection_ = install_test::make_collection(dir_ / "repo");
    }

    fs::path record() const { return dir_ / "record.jsonl"; }
    // This refers into the first entry of games, so it must not be called while that vector is
    // empty, and the reference must not be kept across a change to the vector.
    const fs::path& project() const { return collection_.games[0].project; }

    Installer::State install(Installer& installer) {
        EXPECT_TRUE(installer.start(collection_, 0));
        return install_test::wait_finished(installer);
    }

    // Starts a run in the given mode and cancels it once the framework shows `shown`.
    void cancel_when_shown(const std::string& mode, const std::string& shown) {
        // The mode has to be in the environment before the start, because the run goes on in the
        // background from then on.
        platform::set_env("QUILLFER_FAKE_MODE", mode);
        Installer installer;
        ASSERT_TRUE(installer.start(collection_, 0));
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Waiting for the text proves that the script is already running, so the cancel has to
        // stop a live child and not merely prevent a start. The assertion after the loop tells a
        // text that was seen from a wait that ran out.
        while (installer.snapshot().message != shown && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(installer.snapshot().message, shown);
        // The clock starts only now, so the time needed to bring the framework up does not count
        // towards the five seconds.
        const auto start = Clock::now();
        installer.cancel();
        const Installer::State state = install_test::wait_finished(installer);
        // the framework would otherwise run for 30 s; the margin leaves room for a loaded machine
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(state.finished);
        EXPECT_FALSE(state.succeeded);
        EXPECT_EQ(state.error, T("Instalación cancelada."));
    }

    ScratchDir dir_;
    fs::path pack_;
    Collection collection_;
};

TEST_F(InstallRun, InstallsTheGame) {
    // The exact comparison of install.log further down would fail on this line, which is how the
    // test shows that a run replaces the log and does not append to it.
    test_support::write_file(project() / "install.log", "from an earlier run\n");
    Installer installer;
    installer.cancel();  // with no run this only sets the flag, which the start clears
    // The copy brings the games back after the run, since project() and the later checks need the
    // first entry.
    const Collection mine = collection_;
    ASSERT_TRUE(installer.start(collection_, 0));
    collection_.games.clear();  // the run has its own copy
    Installer::State state = install_test::wait_finished(installer);
    collection_ = mine;
    // The restored entry dates from before the run, so it is refreshed before its exe is compared
    // with the built program.
    refresh_game(collection_, collection_.games[0]);
    ASSERT_TRUE(state.succeeded) << state.error;
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.error.empty());
    EXPECT_EQ(state.progress, 1.0f);
    EXPECT_EQ(state.phase, 2);
    EXPECT_EQ(state.message, T("Listo para jugar"));
    EXPECT_EQ(state.game_index, 0);
    EXPECT_EQ(state.log_path, (project() / "install.log").string());

    const std::string disc = collection_.games[0].disc_status[0].path;
    const std::string toml = (project() / "game.toml").string();
    // Only the beginning of PATH is fixed: the pack's bin, then its python. The closing colon
    // shows that a further part follows, whose content depends on the machine and is not compared.
    const std::string path = "PATH " + (pack_ / "bin").string() + ":" + (pack_ / "python").string() + ":";
    const std::vector<std::string> common = {"cwd " + (dir_ / "repo").string()};
    const auto runs = recorded(record());
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<std::string> generate = {
        "arg generate", "arg --project-root",  "arg " + project().string(),
        "arg --config", "arg " + toml,         "arg --disc",
        "arg " + disc,  "arg --json-progress", "cwd " + (dir_ / "repo").string()};
    const std::vector<std::string> rebuild = {"arg rebuild",
                                              "arg --project-root",
                                              "arg " + project().string(),
                                              "arg --config",
                                              "arg " + toml,
                                              "arg --build-dir",
                                              "arg " + (project() / "build-release").string(),
                                              "arg --target",
                                              "arg psx-runtime",
                                              "arg --exe-basename",
                                              "arg Juego_de_Prueba_Recompiled",
                                              "arg --disc",
                                              "arg " + disc,
                                              "arg --no-pgo",
                                              "arg --json-progress",
                                              "cwd " + (dir_ / "repo").string()};
    // The last three entries of a run are the variables, checked in the loop below. Without them
    // the first run's 12 entries leave 9: eight arguments and the working folder.
    EXPECT_EQ(std::vector<std::string>(runs[0].begin(), runs[0].end() - 3), generate);
    EXPECT_EQ(std::vector<std::string>(runs[1].begin(), runs[1].end() - 3), rebuild);
    for (const auto& run : runs) {
        EXPECT_TRUE(run[run.size() - 3].starts_with(path)) << run[run.size() - 3];
        EXPECT_EQ(run[run.size() - 2], "FERROW_TOOLCHAIN_DIR " + pack_.string());
        EXPECT_EQ(run[run.size() - 1], "PYTHONUTF8 1");
    }

    EXPECT_EQ(test_support::read_file(toml),
              "[game]\nid = \"g1\"\n\ndisc = \"" + disc + "\"\n[controller.mouse_camera]\nenabled = true\n");
    // Plain readlink prints the stored target followed by a line feed, so this checks both that
    // the entry is a link and that it holds the full path into the repository.
    for (const char* name : {"quillfer", "corvel-ui"}) {
        EXPECT_EQ(test_support::run_to_end({"/usr/bin/readlink", (project() / name).string()}).output,
                  (dir_ / "repo" / name).string() + "\n");
    }
    // The blanks of the title "Juego de Prueba" become underscores and "_Recompiled" is added, the
    // same name that the rebuild command received as its basename.
    EXPECT_EQ(collection_.games[0].exe, project() / "build-release" / "Juego_de_Prueba_Recompiled");
    EXPECT_NE(test_support::read_file(project() / "build-release" / "settings.toml").find(disc),
              std::string::npos);

    const std::vector<std::string> log = install_test::read_lines(project() / "install.log");
    const std::vector<std::string> expected_log = {"Toolchain: " + pack_.string(),
                                                   "[generate] Trabajando en generate",
                                                   "compiler says hello",
                                                   "[generate] Hecho",
                                                   "[rebuild] Trabajando en rebuild",
                                                   "compiler says hello",
                                                   "[rebuild] Hecho"};
    EXPECT_EQ(log, expected_log);
    // The tail keeps ten lines and shortens those above 160 characters. These seven lines fit, so
    // it equals the file as long as the scratch path leaves the first line within that length.
    EXPECT_EQ(state.log_tail, expected_log);

    // the next start begins afresh
    platform::set_env("QUILLFER_FAKE_MODE", "generate:slow");
    ASSERT_TRUE(installer.start(collection_, 0));
    state = installer.snapshot();
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.message, "Preparando...");
    EXPECT_EQ(state.progress, 0.0f);
    EXPECT_TRUE(state.log_tail.empty());
    EXPECT_FALSE(installer.start(collection_, 5));  // already running: nothing changes
    EXPECT_EQ(installer.snapshot().game_index, 0);
    installer.clear();  // does nothing during a run
    EXPECT_TRUE(installer.snapshot().running);
    installer.cancel();
    EXPECT_EQ(install_test::wait_finished(installer).error, T("Instalación cancelada."));
}

TEST_F(InstallRun, FailuresEndTheRunWithTheirText) {
    // The messages are put together from separately translated pieces around the exit code, for
    // example "Falló la generación (código " + "3" + "). Revisa el log."
    const std::string gen = T("Falló la generación (código ");
    const std::string build = T("Falló la compilación (código ");
    const std::string tail = T("). Revisa el log.");
    struct Case {
        const char* name;
        const char* mode;
        // Called once the case's pack and collection exist and before the start, to spoil one of
        // them. It is null where the fake mode alone causes the failure.
        std::function<void(Collection&, const fs::path& pack)> prepare;
        std::string error;
        // Shows how far the run got: the disc check comes before game.toml is written, and the
        // toolchain is looked for only afterwards, so a missing toolchain still leaves a changed
        // file.
        bool game_toml_written;
    };
    const Case kCases[] = {
        {"no disc", "", [](Collection& c, const fs::path&) { c.games[0].disc_status.clear(); },
         T("Faltan los discos del juego o no son los correctos."), false},
        {"wrong disc", "",
         [](Collection& c, const fs::path&) { c.games[0].disc_status[0].expected = "VXMR-99999"; },
         T("Faltan los discos del juego o no son los correctos."), false},
        {"no game.toml", "",
         [](Collection& c, const fs::path&) { fs::remove(c.games[0].project / "game.toml"); }, "", false},
        {"no toolchain and none to download", "",
         [](Collection&, const fs::path& pack) {
             fs::remove_all(pack);
             platform::set_env("LOCALAPPDATA", (pack.parent_path() / "la").string());
         },
         "", true},
        {"generate fails", "generate:exit=3", nullptr, gen + "3" + tail, true},
        {"python cannot start", "",
         [](Collection&, const fs::path& pack) {
             // The file is still there but has no execute bit, so starting it fails, even for
             // root. There is no exit code to report then, and the text carries -1.
             fs::permissions(pack / "python" / "python", fs::perms::owner_read);
         },
         gen + "-1" + tail, true},
        {"build fails", "rebuild:exit=2", nullptr, build + "2" + tail, true},
        {"no program", "rebuild:no-program", nullptr,
         T("La compilación terminó pero no encontré el ejecutable."), true},
    };
    // Each case builds its own folder, pack and collection and points the environment at them, so
    // what one case removes or breaks cannot reach the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path pack = dir / "pack";
        install_test::make_pack(pack);
        install_test::isolate_toolchain_search(dir.path(), pack);
        platform::set_env("QUILLFER_FAKE_MODE", c.mode);
        Collection collection = install_test::make_collection(dir / "repo");
        if (c.prepare) c.prepare(collection, pack);
        std::string error = c.error;
        // These two texts are filled in here, since one contains the case's own project path. The
        // name is wrapped in a string_view because comparing two char pointers would compare
        // addresses, not text.
        if (std::string_view(c.name) == "no game.toml")
            error = T("No se pudo escribir game.toml en ") + collection.games[0].project.string();
        if (std::string_view(c.name) == "no toolchain and none to download")
            error = std::string(T("No se pudo descargar el toolchain (sin internet?). Código ")) + "-1.";
        // Read after prepare and before the start, so that only a change made by the run itself
        // counts as written.
        const std::string toml_before = test_support::read_file(collection.games[0].project / "game.toml");
        // The name and version match what make_pack writes into the descriptor by default. The
        // download address stays on the local machine, so the test does not depend on the
        // internet.
        Installer installer(
            ToolchainPin{"cmake-clang-v1", "1.0.14", "https://127.0.0.1:1/none.zip", "0", ""});
        // curl itself is missing from PATH for the download case, so it cannot start
        const std::string old_path = platform::get_env("PATH").value_or("");
        if (std::string_view(c.name) == "no toolchain and none to download")
            platform::set_env("PATH", "/nonexistent");
        ASSERT_TRUE(installer.start(collection, 0));
        const Installer::State state = install_test::wait_finished(installer);
        // PATH is put back only after the run has ended, because the run works in the background
        // and may look for a program until then.
        platform::set_env("PATH", old_path);
        EXPECT_TRUE(state.finished);
        EXPECT_FALSE(state.succeeded);
        EXPECT_EQ(state.error, error);
        EXPECT_EQ(test_support::read_file(collection.games[0].project / "game.toml") != toml_before,
                  c.game_toml_written);
    }
}

TEST_F(InstallRun, CancelDuringASlowGenerateEndsItAtOnce) {
    cancel_when_shown("generate:slow", "esperando");
}

TEST_F(InstallRun, CancelDuringABuildEndsItsGrandchildren) {
    cancel_when_shown("rebuild:grandchild", "compilador");
    // The fake script leaves the id of its grandchild in a file beside the record, named like the
    // record with ".grandchild" added.
    const int grandchild = std::stoi(test_support::read_file(record().string() + ".grandchild"));
    // A process that was told to end can stay visible for a moment, so this allows up to 100 waits
    // of 10 ms, about one second.
    for (int i = 0; i < 100 && install_test::process_alive(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(install_test::process_alive(grandchild));
}

TEST_F(InstallRun, ShutdownDuringARunEndsItsChild) {
    platform::set_env("QUILLFER_FAKE_MODE", "generate:slow");
    // The clock covers the start, the wait and the destructor at the end of the inner scope, where
    // the run is still going. If the text never appeared, the wait alone would take 20 seconds and
    // the limit below would fail too.
    const auto start = Clock::now();
    {
        Installer installer;
        ASSERT_TRUE(installer.start(collection_, 0));
        while (installer.snapshot().message != "esperando" && Clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(InstallRun, TextsACommandLineWouldSplitArriveWhole) {
    // a disc folder with quotes and a trailing backslash, a title with quotes and a tab; two discs
    const fs::path discs = dir_ / "mis \"discos\"\\";
    fs::create_directories(discs);
    // A cue sheet refers to its bin file by name, so both files of each disc have to be copied
    // together.
    for (const char* name : {"vm2_disc1.cue", "vm2_disc1.bin", "vm2_disc2.cue", "vm2_disc2.bin"})
        fs::copy_file(fs::path(QUILLFER_FIXTURES) / "disc" / name, discs / name);
    GameEntry& game = collection_.games[0];
    game.title = "Dos \"Discos\"\tII";
    game.discs = {"VXMR-20001", "VXMR-20002"};
    game.disc_paths = {(discs / "vm2_disc1.cue").string(), (discs / "vm2_disc2.cue").string()};
    // The disc status has to be worked out again from the new paths. Asserting it here keeps a
    // fixture problem from looking like a split argument later.
    refresh_game(collection_, game);
    ASSERT_TRUE(game.discs_ok());
    Installer installer;
    const Installer::State state = install(installer);
    ASSERT_TRUE(state.succeeded) << state.error << testing::PrintToString(state.log_tail);
    const auto runs = recorded(record());
    ASSERT_EQ(runs.size(), 2u);
    // Entry 6 is the value after --disc in the generate command. In the rebuild command, 10
    // follows --exe-basename and 12 follows --disc. Both commands receive only the first disc; the
    // full list goes into game.toml.
    EXPECT_EQ(runs[0][6], "arg " + game.disc_paths[0]);
    // Only the blank turns into an underscore; the quotes and the tab stay in the name.
    EXPECT_EQ(runs[1][10], "arg Dos_\"Discos\"\tII_Recompiled");
    EXPECT_EQ(runs[1][12], "arg " + game.disc_paths[0]);
    EXPECT_TRUE(fs::exists(project() / "build-release" / "Dos_\"Discos\"\tII_Recompiled"));
    const std::string out = test_support::python_output(
        "import sys, tomllib\n"
        "print('|'.join(tomllib.load(open(sys.argv[1], 'rb'))['game']['discs']))\n",
        {(project() / "game.toml").string()});
    // settings files write every backslash as '/', as on the system with '\' separators
    std::string expected = game.disc_paths[0] + "|" + game.disc_paths[1] + "\n";
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(out, expected);
}

}  // namespace
