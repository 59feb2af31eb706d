// The saves section headless: every state draws one balanced frame and acts on nothing by itself; the
// import hand-over reads the fixture cards; the import, the refresh and the quick-save delete carried
// out as the loop does after a frame; thumbnails are retired, not released, by a reload.
#include "launcher/ui/saves.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/platform/environment.h"
#include "launcher/platform/file_dialog.h"
#include "launcher/ui/app.h"
#include "launcher/ui/frame.h"
#include "launcher/ui/ui_state.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/ui/headless_gui_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// The folder comes from a macro set by the build, so the tests do not depend on the folder they
// are run from.
const fs::path kCards = fs::path(QUILLFER_FIXTURES) / "cards";

// Two games; the saves section of the second one, whose disc serial is the fixture saves' "SLUS-01234",
// is open.
void open_saves(UiState& ui, const fs::path& saves_dir = "/nowhere/saves") {
    open_page(ui, 6, 1, 2);
    ui.collection.games[1].discs = {"SLUS-01234"};
    // Both games get the same folder. The default path is one that should not exist, so tests that
    // only draw find no cards there.
    for (GameEntry& game : ui.collection.games) game.saves_dir = saves_dir;
}

CardSave card_save(const char* title, const char* name, const char* serial, int32_t blocks) {
    CardSave save;
    save.title = title;
    save.name = name;
    save.serial = serial;
    save.blocks = blocks;
    return save;
}

// The file name follows the slot, but nothing is written to disk: these entries are only for
// drawing. The fixed time keeps the drawn text the same on every run.
SaveState quick_save(int32_t slot, int32_t disc) {
    SaveState state;
    state.file = "/nowhere/state_x_slot" + std::to_string(slot) + ".pst";
    state.slot = slot;
    state.disc = disc;
    state.mtime = 1772744400;
    return state;
}

// setup is a plain function pointer, so the lambdas in the table cannot capture; each one works
// only on the state it is given.
struct SectionState {
    const char* name;
    void (*setup)(UiState& ui);
};

// Titles, names, the source and the report contain %s, %n and %d on purpose. If the section passed
// one of them to a printf-style call as the format, it would read arguments that are not there.
const SectionState kStates[] = {
    {"no cards read, no quick saves", [](UiState&) {}},
    {"both cards missing", [](UiState& ui) { ui.page_cards.assign(2, MemoryCard{}); }},
    {"an empty card and a card with saves of 1 and 2 blocks",
     [](UiState& ui) {
         MemoryCard empty;
         empty.exists = true;
         MemoryCard used;
         used.exists = true;
         used.mtime = 1772744400;
         // 15 blocks less the 2 and the 1 taken by the saves on the next line.
         used.free_blocks = 12;
         used.saves = {{"BESLUS-01234ALPHA", "ALPHA %s %n", 2}, {"BASLUS-00001OMEGA", "%d%%", 1}};
         ui.page_cards = {empty, used};
     }},
    {"import list of this game, another game and no serial, a report",
     [](UiState& ui) {
         // One save for each kind of owner: the open game's serial, another serial and none. The
         // marks below follow the same order.
         ui.import_list = {card_save("ALPHA %s", "BESLUS-01234ALPHA", "SLUS-01234", 2),
                           card_save("Omega", "BASLUS-00001OMEGA", "SLUS-00001", 1),
                           card_save("Mystery %n", "NOSERIAL%s", "", 3)};
         ui.import_marks = {true, false, false};
         ui.import_source = "raw %s.mcd";
         ui.import_report = "Respaldo: respaldos/card1.mcd %s\nImportada: ALPHA\n";
     }},
    {"import list with every mark cleared, card 2, replace",
     [](UiState& ui) {
         ui.import_list = {card_save("Omega", "BASLUS-00001OMEGA", "SLUS-00001", 1)};
         ui.import_marks = {false};
         // Cards count from 0 here, so 1 selects card 2.
         ui.import_target = 1;
         ui.import_replace = true;
     }},
    {"import list with fewer marks than saves",
     [](UiState& ui) { ui.import_list = {card_save("Omega", "BASLUS-00001OMEGA", "SLUS-00001", 1)}; }},
    {"an import error below the panel",
     [](UiState& ui) { ui.import_report = "No se importó ninguna partida."; }},
    {"quick saves without thumbnails, one asking to be deleted",
     [](UiState& ui) {
         // slot % 3 gives the discs 0, 1 and 2 in turn, so captions with and without a disc are
         // drawn, and twelve entries give the grid more than a cell or two to lay out.
         for (int slot = 0; slot < 12; ++slot) ui.quick_saves.push_back(quick_save(slot, slot % 3));
         // One empty texture per save keeps both lists the same length; an empty one has id 0 and
         // stands for a missing picture.
         ui.quick_thumbs.assign(ui.quick_saves.size(), Texture{});
         ui.confirm_del = 4;
     }},
    {"more quick saves than thumbnails", [](UiState& ui) { ui.quick_saves = {quick_save(0, 0)}; }},
    {"selected game out of range", [](UiState& ui) { ui.selected_game = 7; }},
};

TEST(SavesSection, EveryStateDrawsABalancedFrameAndDoesNothingWithoutInput) {
    for (Lang lang : {Lang::Spanish, Lang::English}) {
        set_lang(lang);
        for (const SectionState& c : kStates) {
            SCOPED_TRACE(c.name);
            // A new gui and a new state for each case, so nothing left by one case can hide or
            // cause a failure in the next.
            HeadlessGui gui;
            UiState ui;
            open_saves(ui);
            c.setup(ui);
            // Several frames on the same state also cover what shows up only after an earlier
            // frame has been drawn.
            for (int frame = 0; frame < 3; ++frame) {
                // What comes back are the actions the frame recorded. Without input there must be
                // none, or the loop would carry out an import or a delete that nobody asked for.
                EXPECT_TRUE(gui.draw_screen(ui, draw_saves_section).empty());
                EXPECT_TRUE(gui.draw_frame(ui).empty());  // inside the whole page as well
            }
        }
    }
    // The language is global, and the tests that follow compare Spanish texts.
    set_lang(Lang::Spanish);
}

TEST(SavesSection, ImportPickReadsTheChosenFileOnlyWhileThePageIsOpen) {
    struct Case {
        const char* name;
        std::string pick;
        bool loaded, page_open;
        std::vector<std::string> names;  // the import list afterwards
        std::vector<bool> marks;
        const char* source;
        const char* toast;
    };
    const std::string raw = (kCards / "raw.mcd").string();
    const std::vector<std::string> before = {"OLD"};
    // There are three outcomes. A readable file replaces the list, the marks and the source name.
    // A file that fails empties the list and the marks, keeps the old source name and gives the
    // reason in a toast. A pick that is dropped leaves everything as it was, without a toast.
    const Case kCases[] = {
        {"card: this game's save marked",
         raw,
         true,
         true,
         {"BESLUS-01234ALPHA", "BASLUS-00001OMEGA"},
         {true, false},
         "raw.mcd",
         ""},
        {"card behind a header",
         (kCards / "header3904.mcd").string(),
         true,
         true,
         {"BESLUS-01234ALPHA", "BASLUS-00001OMEGA"},
         {true, false},
         "header3904.mcd",
         ""},
        {"PSV save of another game",
         (kCards / "save.psv").string(),
         true,
         true,
         {"BESLES-05678PSV00"},
         {false},
         "save.psv",
         ""},
        {"not a card",
         (kCards / "sjis.tsv").string(),
         true,
         true,
         {},
         {},
         "old.mcd",
         "No reconozco este archivo como memory card ni como partida de PS1."},
        {"blank card",
         (kCards / "blank.mcd").string(),
         true,
         true,
         {},
         {},
         "old.mcd",
         "La memory card no tiene partidas."},
        {"missing file",
         (kCards / "none.mcd").string(),
         true,
         true,
         {},
         {},
         "old.mcd",
         "No se pudo abrir el archivo."},
        {"a folder", kCards.string(), true, true, {}, {}, "old.mcd", "No se pudo abrir el archivo."},
        {"not UTF-8", "/tmp/\xff\xfe.mcd", true, true, {}, {}, "old.mcd", "No se pudo abrir el archivo."},
        {"page closed: dropped", raw, true, false, before, {true}, "old.mcd", ""},
        {"collection not loaded: dropped", raw, false, true, before, {true}, "old.mcd", ""},
        {"nothing picked", "", true, true, before, {true}, "old.mcd", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UiState ui;
        open_saves(ui);
        ui.collection_loaded = c.loaded;
        ui.page_open = c.page_open;
        // Old contents in every field, so that each case shows which ones a pick replaces, clears
        // or leaves alone.
        ui.import_list = {card_save("old", "OLD", "", 1)};
        ui.import_marks = {true};
        ui.import_source = "old.mcd";
        ui.import_report = "old report";
        // The pick takes two steps: this call only stores the path, and take_import_pick, called
        // by the loop, reads the file and changes the lists.
        on_import_picked(ui, c.pick);
        take_import_pick(ui);
        // The path is used up even when the pick is dropped, so it cannot turn up later on another
        // page.
        EXPECT_TRUE(ui.import_pick.empty());
        std::vector<std::string> names;
        for (const CardSave& save : ui.import_list) names.push_back(save.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ui.import_marks, c.marks);
        EXPECT_EQ(ui.import_source, c.source);
        EXPECT_EQ(ui.toast.text, c.toast);
        // A pick that is taken clears the old report even if its file then fails to read, so a
        // stale report never stands beside the new toast.
        const bool taken = c.loaded && c.page_open && !c.pick.empty();
        EXPECT_EQ(ui.import_report, taken ? "" : "old report");
    }
}

// Applies one recorded action as the loop does after the frame.
void apply(UiState& ui, const Action& action) {
    Installer installer{ToolchainPin{}};
    // App gets nothing but the installer here, so actions that need a file chooser have none to
    // use.
    App app{installer};
    std::vector<Action> actions = {action};
    apply_actions(ui, app, actions);
}

TEST(SavesSection, ImportWritesTheTargetCardKeepsABackupAndRereadsTheCards) {
    ScratchDir dir;
    UiState ui;
    open_saves(ui, dir / "saves");

    // into a card that does not exist yet: created blank, no backup, the list goes away
    ASSERT_TRUE(read_save_source(kCards / "single.mcs", ui.import_list, ui.import_report));
    ui.import_marks = {true};
    // The argument is the index of the game. The card comes from ui.import_target, still at its
    // default, which is card 1.
    apply(ui, Action(kImportSavesAction, 1));
    // The whole file is compared with a fixture, so the blank card's layout and the directory
    // entries are checked along with the save's data.
    EXPECT_EQ(read_file(dir / "saves" / "card1.mcd"), read_file(kCards / "blank_single.mcd"));
    EXPECT_EQ(ui.toast.text, "Partidas importadas");
    EXPECT_NE(ui.import_report.find("Single save"), std::string::npos) << ui.import_report;
    EXPECT_TRUE(ui.import_list.empty());
    // Marks go together with the list they belong to; leftovers would apply to the next list by
    // position.
    EXPECT_TRUE(ui.import_marks.empty());
    ASSERT_EQ(ui.page_cards.size(), 2u);
    ASSERT_EQ(ui.page_cards[0].saves.size(), 1u);
    EXPECT_EQ(ui.page_cards[0].saves[0].blocks, 2);
    EXPECT_FALSE(ui.page_cards[1].exists);

    // the same save again without replace: nothing imported, the list stays for another try
    ASSERT_TRUE(read_save_source(kCards / "single.mcs", ui.import_list, ui.import_report));
    ui.import_marks = {true};
    // import_replace is still off, so a save already on the card is skipped instead of being
    // written over.
    apply(ui, Action(kImportSavesAction, 1));
    EXPECT_EQ(ui.toast.text, "No se importó ninguna partida");
    EXPECT_EQ(ui.import_report.rfind("No se importó ninguna partida.\n", 0), 0u) << ui.import_report;
    EXPECT_NE(ui.import_report.find("Saltada (ya estaba): Single save"), std::string::npos)
        << ui.import_report;
    // the card was there, so a copy of it went to the backups first
    ASSERT_TRUE(fs::is_directory(dir / "saves" / "respaldos"));
    // The first import had no card to copy, so this folder holds the backup of the second one
    // alone, and taking the first entry is enough. It equals the card because the skipped save
    // changed nothing.
    EXPECT_EQ(read_file(fs::directory_iterator(dir / "saves" / "respaldos")->path()),
              read_file(kCards / "blank_single.mcd"));
    EXPECT_EQ(ui.import_list.size(), 1u);
    EXPECT_EQ(read_file(dir / "saves" / "card1.mcd"), read_file(kCards / "blank_single.mcd"));

    // into card 2, only the marked save of a card; card 1 is untouched
    ASSERT_TRUE(read_save_source(kCards / "raw.mcd", ui.import_list, ui.import_report));
    // The marks go by position: the second save of raw.mcd, OMEGA, is the one chosen.
    ui.import_marks = {false, true};
    ui.import_target = 1;
    apply(ui, Action(kImportSavesAction, 1));
    EXPECT_EQ(ui.toast.text, "Partidas importadas");
    ASSERT_EQ(ui.page_cards[1].saves.size(), 1u);
    EXPECT_EQ(ui.page_cards[1].saves[0].name, "BASLUS-00001OMEGA");
    // Card 1 still has the bytes of the first import, so the target decides which file is written.
    EXPECT_EQ(read_file(dir / "saves" / "card1.mcd"), read_file(kCards / "blank_single.mcd"));

    // nothing marked: nothing happens
    ASSERT_TRUE(read_save_source(kCards / "raw.mcd", ui.import_list, ui.import_report));
    ui.import_marks = {false, false};
    // Emptied first, so that an empty text after the action proves that no toast was set.
    ui.toast = {};
    const std::string card2 = read_file(dir / "saves" / "card2.mcd");
    apply(ui, Action(kImportSavesAction, 1));
    EXPECT_EQ(ui.toast.text, "");
    EXPECT_EQ(read_file(dir / "saves" / "card2.mcd"), card2);

    // a game without a saves folder (its project path could not be made) gets no card in the working folder
    ui.import_marks = {true, true};
    // With an empty folder, joining it with "card2.mcd" would give a relative path, which lands in
    // the working folder.
    ui.collection.games[1].saves_dir.clear();
    const fs::path before = fs::current_path();
    // The working folder is moved into the scratch folder, so a stray card would be found there
    // and would not be left in the folder the tests run from.
    fs::current_path(dir.path());
    apply(ui, Action(kImportSavesAction, 1));
    // Put back before the checks, since it applies to the whole process and the scratch folder is
    // gone once the test ends.
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(dir / "card2.mcd"));
    EXPECT_EQ(ui.toast.text, "");
}

// "Actualizar" reads again what the section lists from the saves folder: the cards and the quick saves
TEST(SavesSection, RefreshRereadsTheCardsAndTheQuickSaves) {
    ScratchDir dir;
    UiState ui;
    open_saves(ui, dir / "saves");
    // Both lists start empty, so whatever is in them afterwards was read by the refresh.
    ui.page_cards.clear();
    ASSERT_TRUE(ui.quick_saves.empty());
    write_file(dir / "saves" / "card2.mcd", read_file(kCards / "raw.mcd"));
    write_file(dir / "saves" / "state_x_slot3.pst", "three");
    apply(ui, Action(kRefreshCardsAction, 1));
    // There is an entry for each card even though only card2.mcd exists; the missing one is listed
    // with exists false, so positions keep matching card numbers.
    ASSERT_EQ(ui.page_cards.size(), 2u);
    EXPECT_FALSE(ui.page_cards[0].exists);
    EXPECT_EQ(ui.page_cards[1].saves.size(), 2u);
    // The two saves on raw.mcd take 3 of the 15 blocks.
    EXPECT_EQ(ui.page_cards[1].free_blocks, 12);
    ASSERT_EQ(ui.quick_saves.size(), 1u) << "a quick save added while the page was open";
    // The thumbnails are reloaded together with the saves, so both lists keep the same length
    // although this save has no picture.
    EXPECT_EQ(ui.quick_thumbs.size(), 1u);
    // a game out of range changes nothing: the cards shown stay those read before
    fs::remove(dir / "saves" / "card2.mcd");
    apply(ui, Action(kRefreshCardsAction, 9));
    ASSERT_EQ(ui.page_cards.size(), 2u);
    // card2.mcd is already gone from disk, so two saves still listed mean that the folder was not
    // read again.
    EXPECT_EQ(ui.page_cards[1].saves.size(), 2u);
}

TEST(SavesSection, DeleteRemovesTheStateAndReloadsRetiringTheOldThumbnails) {
    ScratchDir dir;
    UiState ui;
    open_saves(ui, dir / "saves");
    write_file(dir / "saves" / "state_x_slot0.pst", "zero");
    write_file(dir / "saves" / "state_x_slot1.pst", "one");
    write_file(dir / "saves" / "state_x_slot1.thumb", "not a picture");  // unreadable: no texture
    reload_quick_saves(ui, ui.collection.games[1]);
    ASSERT_EQ(ui.quick_saves.size(), 2u);
    EXPECT_EQ(ui.quick_thumbs.size(), 2u);
    // A picture that cannot be read leaves an entry with id 0 instead of being left out, so an
    // index still names the same save in both lists.
    EXPECT_EQ(ui.quick_thumbs[1].id, 0u);
    EXPECT_TRUE(ui.retired_textures.empty());

    // textures the frame being drawn may still show are handed to the loop, never released here
    ui.quick_thumbs = {Texture{7, 160, 120}, Texture{}};
    ui.confirm_del = 1;
    // The first number is the game and the second is the position in quick_saves, which here
    // happens to equal the slot.
    apply(ui, Action(kDeleteQuickSaveAction, 1, 1));
    EXPECT_FALSE(fs::exists(dir / "saves" / "state_x_slot1.pst"));
    EXPECT_FALSE(fs::exists(dir / "saves" / "state_x_slot1.thumb"));
    EXPECT_TRUE(fs::exists(dir / "saves" / "state_x_slot0.pst"));
    EXPECT_EQ(ui.toast.text, "Guardado rápido borrado");
    ASSERT_EQ(ui.quick_saves.size(), 1u);
    EXPECT_EQ(ui.quick_saves[0].slot, 0);
    EXPECT_EQ(ui.quick_thumbs.size(), 1u);
    // The waiting confirmation is an index into the list. After the reload it could name another
    // save, so it is cleared.
    EXPECT_EQ(ui.confirm_del, -1);
    // Only the texture with a real id is handed over; the empty one has nothing to release.
    ASSERT_EQ(ui.retired_textures.size(), 1u);
    EXPECT_EQ(ui.retired_textures[0].id, 7u);

    // the state vanished behind the launcher's back: the failure is shown and the list read again
    fs::remove(dir / "saves" / "state_x_slot0.pst");
    // The list was not read again after the file went away, so index 0 is still valid and the
    // failure comes from the deletion itself.
    apply(ui, Action(kDeleteQuickSaveAction, 1, 0));
    EXPECT_EQ(ui.toast.text, "No se pudo borrar");
    EXPECT_TRUE(ui.quick_saves.empty());
    EXPECT_TRUE(ui.quick_thumbs.empty());

    // an index outside the list deletes nothing
    write_file(dir / "saves" / "state_x_slot2.pst", "two");
    reload_quick_saves(ui, ui.collection.games[1]);
    // The list has one entry, so 5 lies beyond it and the action must stop before it picks a file.
    apply(ui, Action(kDeleteQuickSaveAction, 1, 5));
    EXPECT_TRUE(fs::exists(dir / "saves" / "state_x_slot2.pst"));
    EXPECT_EQ(ui.quick_saves.size(), 1u);
}

TEST(SavesSection, ChooserAndFolderActionsNeedTheirAdapters) {
    UiState ui;
    open_saves(ui);
    apply(ui, Action(kPickImportFileAction, 1));  // headless: no chooser, nothing happens
    EXPECT_TRUE(ui.import_pick.empty());
    apply(ui, Action(kOpenSavesFolderAction, 9));  // a game out of range opens nothing

    // with a chooser (a fake zenity first on PATH) the pick is handed over for the loop to take
    ScratchDir bin;
    const std::string card = (kCards / "raw.mcd").string();
    // The script prints the chosen path and a line end, the way zenity answers on its standard
    // output. The path stands in single quotes, so it may contain blanks but no single quote.
    write_file(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' '" + card + "'\n");
    // The script needs the execute permission before it can be started as a program.
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string path = platform::get_env("PATH").value_or("");
    // The folder goes in front, so the fake is found before an installed zenity, and the rest of
    // PATH stays available.
    platform::set_env("PATH", bin.path().string() + ":" + path);
    Installer installer{ToolchainPin{}};
    // Declared before app, which is given a pointer to it, so the dialog is destroyed after app.
    platform::FileDialog dialog;
    App app{installer, nullptr, &dialog};
    std::vector<Action> actions = {Action(kPickImportFileAction, 1)};
    apply_actions(ui, app, actions);
    // The action returns while the chooser is still open. The wait ends when it closes, or after
    // 1000 × 10 ms, 10 seconds, so a chooser that hangs fails the check below instead of blocking
    // the loop.
    for (int i = 0; i < 1000 && dialog.is_open(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Put back only after the wait, because the fake has to be found through PATH when the chooser
    // starts.
    platform::set_env("PATH", path);
    // import_pick is shared with the chooser's hand-over, so it is read under its mutex. The pick
    // is still there because take_import_pick, which empties it, has not been called.
    std::lock_guard lock(ui.import_mutex);
    EXPECT_EQ(ui.import_pick, card);
}

}  // namespace
