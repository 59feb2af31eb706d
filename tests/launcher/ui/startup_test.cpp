// Start-up data: the crash scan opens the first unseen report only, and a collection that does not load
// leaves the state file alone.
#include "launcher/ui/startup.h"

#include <ctime>

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::write_file;

// A built game: the build marker names the program, which exists.
void built_game(const fs::path& root, const std::string& id) {
    const fs::path build = root / "games" / id / "build-release";
    write_file(build / "quillfer_exe_name-psx-runtime.txt", id + "\n");
    write_file(build / id, "");
}

TEST(Startup, OpensOnlyTheFirstUnseenCrashAndMarksItSeen) {
    ScratchDir dir;
    const fs::path bin = dir / "bin";
    fs::copy_file(fs::path(QUILLFER_SOURCE_DIR) / "collection.toml", dir / "collection.toml");
    const int64_t start = static_cast<int64_t>(std::time(nullptr)) - 60;
    std::string state = "launcher.check_updates = 0\nlauncher.lang = es\n";
    for (const char* id : {"vm1", "vm2", "vm3"}) {
        built_game(dir.path(), id);
        state += std::string(id) + ".last_played = " + std::to_string(start) + "\n";
    }
    // vm1 ran cleanly; vm2 and vm3 left a crash file during their last run
    write_file(dir / "games/vm2/build-release/psx_crash.txt", "boom");
    write_file(dir / "games/vm3/build-release/psx_crash.txt", "boom");
    write_file(bin / "collection_state.ini", state);

    UiState ui;
    load_launcher_data(ui, bin);
    ASSERT_TRUE(ui.collection_loaded) << ui.load_error;
    EXPECT_EQ(ui.crash_index, 1);
    EXPECT_TRUE(ui.crash_info.crashed);
    EXPECT_EQ(ui.crash_info.crash_text, "boom");
    EXPECT_EQ(ui.collection.games[1].crash_seen, ui.crash_info.crash_time);
    EXPECT_GE(ui.crash_info.crash_time, start);
    EXPECT_EQ(ui.collection.games[2].crash_seen, 0);
    const std::string saved = test_support::read_file(bin / "collection_state.ini");
    EXPECT_NE(saved.find("vm2.crash_seen = " + std::to_string(ui.crash_info.crash_time)), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("vm3.crash_seen"), std::string::npos) << saved;

    // the next start has seen vm2's report: vm3's opens
    UiState again;
    load_launcher_data(again, bin);
    EXPECT_EQ(again.crash_index, 2);
    set_lang(Lang::Spanish);
}

// A collection.toml cut short after the second game, repeating the first one's id: one line on standard
// error names the id, and the start-up save keeps the history of the games it could not read.
TEST(Startup, DamagedCollectionKeepsTheOtherGamesHistory) {
    ScratchDir dir;
    write_file(dir / "collection.toml", "[[game]]\nid = \"vm1\"\n[[game]]\nid = \"vm1\"\n[[game]]\n");
    write_file(
        dir / "collection_state.ini",
        "launcher.check_updates = 0\nvm1.play_seconds = 60\nvm2.play_seconds = 5400\nvm3.disc1 = /d/c.cue\n");
    UiState ui;
    testing::internal::CaptureStderr();
    load_launcher_data(ui, dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "collection.toml: el id \"vm1\" se repite; solo se usa el primer juego con ese id.\n");
    ASSERT_TRUE(ui.collection_loaded) << ui.load_error;
    ASSERT_EQ(ui.collection.games.size(), 1u);
    EXPECT_EQ(ui.collection.games[0].play_seconds, 60);
    const std::string saved = test_support::read_file(dir / "collection_state.ini");
    EXPECT_NE(saved.find("vm1.play_seconds = 60\nvm2.play_seconds = 5400\nvm3.disc1 = /d/c.cue\n"),
              std::string::npos)
        << saved;
    set_lang(Lang::Spanish);
}

TEST(Startup, NoCollectionReadsAndWritesNoStateFile) {
    ScratchDir dir;
    write_file(dir / "collection_state.ini", "launcher.lang = en\n");
    UiState ui;
    load_launcher_data(ui, dir.path());
    EXPECT_FALSE(ui.collection_loaded);
    EXPECT_FALSE(ui.load_error.empty());
    EXPECT_EQ(ui.crash_index, -1);
    EXPECT_EQ(lang(), Lang::Spanish);
    save_launcher_data(ui);
    EXPECT_EQ(test_support::read_file(dir / "collection_state.ini"), "launcher.lang = en\n");
}

}  // namespace
