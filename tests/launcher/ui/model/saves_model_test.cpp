// The saves section's pure rules: which saves belong to the open game, block and slot texts in both
// languages, grid columns, the two-step delete and the import chooser's command line.
#include "launcher/ui/model/saves_model.h"

#include <cmath>

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/settings/save_import.h"
#include "launcher/settings/savestates.h"

namespace {

// The language is global to the process. The destructor sets Spanish whatever was active before,
// which is the language the other tests here expect, so a scope must not be nested in another one
// whose language is still needed afterwards.
struct LangScope {
    explicit LangScope(Lang lang) { set_lang(lang); }
    ~LangScope() { set_lang(Lang::Spanish); }
};

// Only the serial matters to the ownership rules, so the other fields keep their defaults.
CardSave card_save(const char* serial) {
    CardSave save;
    save.serial = serial;
    return save;
}

TEST(SavesModel, SavesBelongToTheGameByItsDiscSerials) {
    struct Case {
        const char* name;
        const char* serial;
        std::vector<std::string> discs;
        bool belongs;
        const char* tag;  // the warning beside a save that does not belong
    };
    // Serials are compared exactly, case included. An empty one matches only if the game itself
    // lists an empty serial; otherwise the tag ends in a question mark, because a save without a
    // serial cannot be placed with certainty.
    const Case kCases[] = {
        {"first disc", "VXMR-20001", {"VXMR-20001", "VXMR-20002"}, true, nullptr},
        {"second disc", "VXMR-20002", {"VXMR-20001", "VXMR-20002"}, true, nullptr},
        {"other game", "VXMR-10001", {"VXMR-20001", "VXMR-20002"}, false, "de otro juego"},
        {"case matters", "vxmr-20001", {"VXMR-20001"}, false, "de otro juego"},
        {"empty serial", "", {"VXMR-20001"}, false, "de otro juego?"},
        {"empty serial, game lists one", "", {"VXMR-20001", ""}, true, nullptr},
        {"game without serials", "VXMR-20001", {}, false, "de otro juego"},
        {"game without serials, empty serial", "", {}, false, "de otro juego?"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save_belongs_to_game(c.serial, c.discs), c.belongs);
        const char* tag = other_game_tag(card_save(c.serial), c.discs);
        // A null tag means that the save belongs and no warning is shown; it is not the same as an
        // empty text.
        if (c.tag == nullptr)
            EXPECT_EQ(tag, nullptr);
        else
            EXPECT_STREQ(tag, c.tag);
    }
    // The table above ran in Spanish. From here to the end of the test the same rule is read in
    // English.
    const LangScope english(Lang::English);
    EXPECT_STREQ(other_game_tag(card_save(""), {}), "from another game?");
}

TEST(SavesModel, MarksFollowTheGameAndTheMarkedSavesKeepListOrder) {
    const std::vector<CardSave> saves = {card_save("VXMR-10001"), card_save(""), card_save("VXMR-30001"),
                                         card_save("VXMR-10001")};
    const std::vector<std::string> discs = {"VXMR-10001"};
    // Marks run parallel to the saves, one for each. Both VXMR-10001 entries are marked, so a
    // repeated serial is not folded into one, and the empty serial stays unmarked because discs
    // has no empty entry.
    const std::vector<bool> marks = import_marks_for(saves, discs);
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(any_marked(marks));
    EXPECT_FALSE(any_marked({false, false}));
    EXPECT_FALSE(any_marked({}));

    // The result points into saves instead of copying, as the address checks below show, so the
    // vector must outlive the pointers and must not be resized while they are in use.
    const std::vector<const CardSave*> chosen = marked_saves(saves, {false, true, true, false});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], &saves[1]);
    EXPECT_EQ(chosen[1], &saves[2]);
    // marks shorter than the list leave the rest unmarked
    EXPECT_EQ(marked_saves(saves, {true}).size(), 1u);
    EXPECT_TRUE(import_marks_for({}, discs).empty());
}

TEST(SavesModel, BlockTextsUseTheSingularForOneBlockOnly) {
    struct Case {
        Lang lang;
        int32_t blocks;
        const char* card_text;
        const char* import_text;
    };
    // Zero takes the plural just like 2 and 15; only exactly 1 is singular. The import text puts
    // the save's name after the count, inside the same brackets.
    const Case kCases[] = {
        {Lang::Spanish, 1, "(1 bloque)", "(1 bloque · BESLUS-01234ALPHA)"},
        {Lang::Spanish, 2, "(2 bloques)", "(2 bloques · BESLUS-01234ALPHA)"},
        {Lang::Spanish, 15, "(15 bloques)", "(15 bloques · BESLUS-01234ALPHA)"},
        {Lang::Spanish, 0, "(0 bloques)", "(0 bloques · BESLUS-01234ALPHA)"},
        {Lang::English, 1, "(1 block)", "(1 block · BESLUS-01234ALPHA)"},
        {Lang::English, 3, "(3 blocks)", "(3 blocks · BESLUS-01234ALPHA)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.card_text);
        const LangScope lang(c.lang);
        EXPECT_EQ(save_blocks_text(c.blocks), c.card_text);
        EXPECT_EQ(import_save_text(c.blocks, "BESLUS-01234ALPHA"), c.import_text);
    }
    // a name from a card file is a value, never a format
    EXPECT_EQ(import_save_text(1, "%s%n%d"), "(1 bloque · %s%n%d)");
    // The suffix is tested by itself too: -1 gets an "s", so the rule compares with 1 and not with
    // the absolute value.
    EXPECT_STREQ(blocks_plural(1), "");
    EXPECT_STREQ(blocks_plural(-1), "s");
}

TEST(SavesModel, CardFolderAndSlotTexts) {
    // The card's time is shown in local time, so the zone is fixed first; tzset makes the C
    // library take up the new value. In another zone 1772744400 would not read 21:00.
    setenv("TZ", "UTC", 1);
    tzset();
    MemoryCard card;
    card.exists = true;
    card.free_blocks = 12;
    card.mtime = 1772744400;  // 2026-03-05 21:00 UTC
    EXPECT_EQ(card_status_text(card), "12 de 15 bloques libres · modificada 05-03-2026 21:00");
    // The %s at the end of the folder must come out unchanged, so a path is inserted as a value
    // and is not read as a format.
    EXPECT_EQ(saves_folder_text("/c/games/vm1/saves %s"),
              "Las memory cards de este juego. Se guardan en /c/games/vm1/saves %s");

    struct Case {
        Lang lang;
        int32_t slot, disc;
        const char* text;
    };
    // Slots count from 0 and are shown plus one, so slot 11 reads "Ranura 12". Disc numbers are
    // shown as they are, and disc 0 leaves the disc part out.
    const Case kCases[] = {
        {Lang::Spanish, 0, 0, "Ranura 1"},
        {Lang::Spanish, 11, 2, "Ranura 12 · disco 2"},
        {Lang::Spanish, 999, 1, "Ranura 1000 · disco 1"},
        {Lang::English, 2, 0, "Slot 3"},
        {Lang::English, 2, 1, "Slot 3 · disc 1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const LangScope lang(c.lang);
        SaveState state;
        state.slot = c.slot;
        state.disc = c.disc;
        EXPECT_EQ(slot_text(state), c.text);
    }
    const LangScope english(Lang::English);
    EXPECT_EQ(card_status_text(card), "12 of 15 blocks free · modified 05-03-2026 21:00");
    // The zone belongs to the whole process, so it is put back for the tests that run after this
    // one. The checks above are EXPECTs, which do not return early, so these lines are reached
    // even when one fails.
    unsetenv("TZ");
    tzset();
}

TEST(SavesModel, GridHasAtLeastOneColumn) {
    struct Case {
        const char* name;
        float width, ui;
        int columns;
    };
    // A cell takes 170·ui, and only whole cells count: 339.9 / 170 is just under 2 and gives 1,
    // 1000 / 170 is about 5.9 and gives 5, and at scale 2 1000 / 340 is about 2.9 and gives 2.
    // Widths or scales that yield no usable quotient (zero, negative, not a number) still give 1,
    // so a caller can divide by the result.
    const Case kCases[] = {
        {"exactly one cell", 170, 1, 1},
        {"just under two", 339.9f, 1, 1},
        {"two", 340, 1, 2},
        {"wide pane", 1000, 1, 5},
        {"scaled", 1000, 2, 2},
        {"narrow pane", 40, 1, 1},
        {"no width", 0, 1, 1},
        {"negative width", -50, 1, 1},
        {"not a number", std::nanf(""), 1, 1},
        {"zero scale", 1000, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid_columns(c.width, c.ui), c.columns);
    }
}

TEST(SavesModel, DeleteNeedsTwoClicksOnTheSameCell) {
    // One click and what it must leave: the cell now waiting for its confirmation and the cell to
    // be deleted. -1 stands for none in both.
    struct Step {
        int cell;
        int confirm_after, marked;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the last case the clicks go 0, 1, 0. Each one moves the confirmation to the cell clicked,
    // so the second click on 0 starts over: the two clicks have to follow each other directly.
    const Case kCases[] = {
        {"two clicks delete", {{2, 2, -1}, {2, -1, 2}}},
        {"another cell moves the confirmation", {{0, 0, -1}, {1, 1, -1}, {1, -1, 1}}},
        {"back and forth deletes nothing", {{0, 0, -1}, {1, 1, -1}, {0, 0, -1}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // No cell is waiting at first. click_delete gets the waiting cell as an argument, so each
        // result is fed into the next step here, as a caller has to do.
        int confirm = -1;
        for (const Step& s : c.steps) {
            const DeleteClick click = click_delete(confirm, s.cell);
            EXPECT_EQ(click.confirm_del, s.confirm_after);
            EXPECT_EQ(click.marked, s.marked);
            confirm = click.confirm_del;
        }
    }
}

TEST(SavesModel, ImportChooserOffersCardFilesInBothCasesAndEveryFile) {
    struct Case {
        Lang lang;
        const char *cards, *all;
    };
    const Case kCases[] = {{Lang::Spanish, "Memory cards y partidas de PS1", "Todos los archivos"},
                           {Lang::English, "PS1 memory cards and saves", "All files"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cards);
        const LangScope lang(c.lang);
        const platform::DialogRequest request = import_dialog_request();
        EXPECT_FALSE(request.folder);
        const std::vector<std::string> argv = platform::dialog_command(request);
        // Each filter is one argument, a name and its patterns parted by " | ", so its blanks need
        // no quoting. Every extension is listed in lower and upper case, and the last filter lets
        // through a file with any other name. The language changes only the filter names, not the
        // patterns.
        const std::vector<std::string> expected = {"zenity", "--file-selection",
                                                   std::string("--file-filter=") + c.cards +
                                                       " | *.mcd *.MCD *.mcr *.MCR *.mc *.MC *.srm *.SRM "
                                                       "*.ps *.PS *.ddf *.DDF *.gme *.GME *.vgs *.VGS"
                                                       " *.mem *.MEM *.mcs *.MCS *.psv *.PSV *.bin *.BIN",
                                                   std::string("--file-filter=") + c.all + " | *"};
        EXPECT_EQ(argv, expected);
    }
}

}  // namespace
