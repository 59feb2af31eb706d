// The library's pure rules: start-up selection, navigation, card texts and layout, the discs-folder
// notice and the install queue.
#include "launcher/ui/model/library_model.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/i18n.h"

namespace {

// The expected serials are copied out before the list is moved, as the move leaves nothing to rely
// on in it. An installed game is one whose exe is not empty.
GameEntry game_with_discs(std::vector<DiscStatus> discs, bool installed = false) {
    GameEntry game;
    for (const DiscStatus& d : discs) game.discs.push_back(d.expected);
    game.disc_status = std::move(discs);
    if (installed) game.exe = "/games/vm1/build-release/vm1";
    return game;
}

// Reading and matching are separate facts: ok says that the disc was read, and a disc that was
// read can still carry a serial other than the expected one.
DiscStatus disc(const char* expected, bool ok, const char* serial, const char* message = "") {
    DiscStatus d;
    d.expected = expected;
    d.ok = ok;
    d.serial = serial;
    d.message = message;
    return d;
}

// Sets the language for one test and back to Spanish after it.
struct LangScope {
    // Explicit, so that a Lang does not turn into a scope by accident. It must be a named local: a
    // temporary would set Spanish back at the end of its own statement.
    explicit LangScope(Lang lang) { set_lang(lang); }
    // Runs on every way out of the scope, a failed ASSERT included, so the Spanish texts of later
    // tests hold.
    ~LangScope() { set_lang(Lang::Spanish); }
};

// A time must be above 0 to count and strictly above the best so far to replace it. That is why
// {4, 9, 9} gives 1, and why {-5, 0, -1} gives 0, where a plain maximum would give 1. With no
// games the result is 0 as well, so it is not proof that a game exists.
TEST(FirstSelectedGame, PicksTheGamePlayedLastAndTheEarlierOneOnTies) {
    struct Case {
        const char* name;
        std::vector<int64_t> last_played;
        int expected;
    };
    const Case kCases[] = {
        {"none played", {0, 0, 0}, 0},
        {"last one played", {0, 0, 5}, 2},
        {"largest wins", {7, 9, 3}, 1},
        {"tie: earlier wins", {4, 9, 9}, 1},
        {"negative times count as never", {-5, 0, -1}, 0},
        {"no games", {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<GameEntry> games(c.last_played.size());
        for (std::size_t i = 0; i < games.size(); ++i) games[i].last_played = c.last_played[i];
        EXPECT_EQ(first_selected_game(games), c.expected);
    }
}

// Each blocker is switched on alone, which shows that one is enough. A capture on the keyboard
// blocks as much as one on the pad.
TEST(NavAllowed, AnyBlockerStopsNavigation) {
    struct Case {
        const char* name;
        int cooldown;
        CaptureMode capture;
        bool text, popup, expected;
    };
    using enum CaptureMode;
    const Case kCases[] = {
        {"nothing in the way", 0, kNone, false, false, true},
        {"cooldown", 1, kNone, false, false, false},
        {"keyboard capture", 0, kKeyboard, false, false, false},
        {"gamepad capture", 0, kPad, false, false, false},
        {"text input", 0, kNone, true, false, false},
        {"pop-up open", 0, kNone, false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nav_allowed(c.cooldown, c.capture, c.text, c.popup), c.expected);
    }
}

// From card 0 of 3, Left goes to 2: the index has to wrap and not turn negative, as -1 % 3 is -1
// in C++. With no games the step must be skipped, since a remainder by zero is undefined.
TEST(StepSelection, WrapsAroundAndBothKeysCancel) {
    struct Case {
        const char* name;
        int selected, n;
        bool left, right;
        int expected;
    };
    const Case kCases[] = {
        {"right", 0, 3, false, true, 1},          {"right wraps", 2, 3, false, true, 0},
        {"left wraps", 0, 3, true, false, 2},     {"both in one frame", 1, 3, true, true, 1},
        {"one game stays", 0, 1, true, false, 0}, {"one game stays (right)", 0, 1, false, true, 0},
        {"no games", 0, 0, true, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_selection(c.selected, c.n, c.left, c.right), c.expected);
    }
}

// The selection follows the frame when the frame moved and no Left/Right step happened in the same
// frame. The step has priority: with card 1 just selected and the frame still on card 0, following
// the frame would undo the key press.
TEST(FollowKeyboardFrame, TheFrameSelectsOnlyWhenItMovedByItself) {
    struct Case {
        const char* name;
        int selected;
        bool stepped, moved;
        // The card that holds the frame, or -1 when the frame is on none; then the selection is
        // kept.
        int framed;
        int expected;
    };
    const Case kCases[] = {
        {"moved onto another card", 0, false, true, 2, 2},
        {"moved within the selected card", 1, false, true, 1, 1},
        {"moved off the cards", 1, false, true, -1, 1},
        {"resting on another card (mouse or keys changed the selection)", 0, false, false, 2, 0},
        {"Left/Right stepped: the frame follows the selection", 1, true, true, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(follow_keyboard_frame(c.selected, c.stepped, c.moved, c.framed), c.expected);
    }
}

TEST(LibrarySpot, FindsTheItemAmongTheCardsAndTheBottomBar) {
    using Kind = LibrarySpot::Kind;
    // Three ids for each card, the main button first and then the two of its lower row, followed
    // by the two of the bottom bar. An id of 0 means that no item is framed, so no real item may
    // use it.
    const LibraryItems items{{{11, 12, 13}, {21, 22, 23}}, {90, 91}};
    struct Case {
        const char* name;
        // The id to look up. One that belongs to neither the cards nor the bar, such as 5, gives
        // the default spot.
        unsigned focus;
        LibrarySpot expected;
    };
    const Case kCases[] = {
        {"no item framed", 0, {}},
        {"first card's JUGAR", 11, {Kind::kCardMain, 0}},
        {"second card's Configurar", 22, {Kind::kCardRow, 1, 0}},
        {"second card's Partidas", 23, {Kind::kCardRow, 1, 1}},
        {"the bottom bar's button", 90, {Kind::kBottomBar, -1}},
        {"the bottom bar's check", 91, {Kind::kBottomBar, -1}},
        {"the header's check", 5, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library_spot(items, c.focus), c.expected);
    }
}

// Three cards drawn; the second one (not selected: the selection is card 2) is not installed.
const CardRows kRows = {true, false, true};

// The result is where the frame must be put, and the default spot means that the step is left to
// Dear ImGui. Without a visible frame the first key goes to the main button of the selected card,
// wherever the frame was. From there Down goes through the card's lower row to the bottom bar, and
// Up from the bar returns to the selected card.
TEST(LibraryFrameStep, TheFirstKeyShowsTheFrameOnTheSelectedCardAndUpDownNeverLeaveIt) {
    using Kind = LibrarySpot::Kind;
    const LibrarySpot main0{Kind::kCardMain, 0};
    const LibrarySpot row0{Kind::kCardRow, 0};
    // The third value is the place within the lower row, 0 when left out, as in row0 above.
    const LibrarySpot partidas0{Kind::kCardRow, 0, 1};
    const LibrarySpot main1{Kind::kCardMain, 1};
    const LibrarySpot bottom{Kind::kBottomBar, -1};
    struct Case {
        const char* name;
        LibrarySpot at;
        bool shown;
        int selected;
        bool up, down;
        // One flag for each card drawn, true when the card has a lower row. For card 1 it is
        // false, so Down from its main button goes straight to the bar and Up from the bar lands
        // on the main button. Empty when no card is drawn, and then no index into it is valid.
        CardRows rows;
        LibrarySpot expected;
    };
    const Case kCases[] = {
        {"Down on a library just opened", {}, false, 2, false, true, kRows, {Kind::kCardMain, 2}},
        {"Up on a library just opened", {}, false, 2, true, false, kRows, {Kind::kCardMain, 2}},
        {"Down with the frame hidden by a click", row0, false, 2, false, true, kRows, {Kind::kCardMain, 2}},
        {"Down from the main button", main0, true, 0, false, true, kRows, row0},
        {"Down from the main button of a card not installed", main1, true, 1, false, true, kRows, bottom},
        {"Down from the card's Configurar", row0, true, 0, false, true, kRows, bottom},
        {"Down from the card's Partidas", partidas0, true, 0, false, true, kRows, bottom},
        {"Up from the card's Configurar", row0, true, 0, true, false, kRows, main0},
        {"Up from the card's Partidas", partidas0, true, 0, true, false, kRows, main0},
        {"Up from the main button: Dear ImGui's step", main0, true, 0, true, false, kRows, {}},
        {"Up from the bottom bar: the selected card's Configurar, not the card above",
         bottom,
         true,
         2,
         true,
         false,
         kRows,
         {Kind::kCardRow, 2, 0}},
        {"Up from the bottom bar, the selected card not installed: its main button", bottom, true, 1, true,
         false, kRows, main1},
        {"Down from the bottom bar: Dear ImGui's step", bottom, true, 2, false, true, kRows, {}},
        {"from the header: Dear ImGui's step", {}, true, 2, false, true, kRows, {}},
        {"no card drawn, frame not shown: Dear ImGui frames the header", {}, false, 0, false, true, {}, {}},
        {"no card drawn, Up from the bottom bar: Dear ImGui's step", bottom, true, 0, true, false, {}, {}},
        {"no key", main0, true, 0, false, false, kRows, {}},
        {"both keys cancel", main0, false, 0, true, true, kRows, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library_frame_step(c.at, c.shown, c.selected, c.up, c.down, c.rows), c.expected);
    }
}

// With the frame visible on a lower row, the keys walk through the rows of all the cards as if
// they were one line. Leaving a card to the right enters the next at its first button, and leaving
// to the left enters the previous at its last. From anywhere else the selection steps and the
// frame goes to the new card's main button. The ends wrap: Right from card 2 of 3 gives (2 + 1) %
// 3 = 0.
TEST(LibrarySideStep, AlongTheCardsRowsOtherwiseTheSelectionsMainButton) {
    using Kind = LibrarySpot::Kind;
    const LibrarySpot row0{Kind::kCardRow, 0, 0};
    const LibrarySpot partidas0{Kind::kCardRow, 0, 1};
    const LibrarySpot row2{Kind::kCardRow, 2, 0};
    const LibrarySpot partidas2{Kind::kCardRow, 2, 1};
    struct Case {
        const char* name;
        LibrarySpot at;
        // A hidden frame does not count as being on the row, even if the spot says so: the user
        // cannot see where it is, so the key steps the selection.
        bool shown;
        int selected;
        bool left, right;
        CardRows rows;
        // The new selection and the spot to frame. They change together when the frame enters
        // another card, so the two cannot point to different cards. A default spot leaves the
        // frame to Dear ImGui, and the selection in it must still be the old one.
        LibraryMove expected;
    };
    const Case kCases[] = {
        {"Right on Configurar: the same card's Partidas", row0, true, 0, false, true, kRows, {0, partidas0}},
        {"Left on Partidas: the same card's Configurar", partidas0, true, 0, true, false, kRows, {0, row0}},
        {"Right on Partidas: the next card's Configurar, selected",
         partidas2,
         true,
         2,
         false,
         true,
         {true, true, true},
         {0, row0}},
        {"Left on Configurar: the previous card's Partidas, selected",
         row0,
         true,
         0,
         true,
         false,
         kRows,
         {2, partidas2}},
        {"Right on Partidas, the next card not installed: its main button",
         partidas0,
         true,
         0,
         false,
         true,
         kRows,
         {1, {Kind::kCardMain, 1}}},
        {"Left on Configurar, the previous card not installed: its main button",
         row2,
         true,
         2,
         true,
         false,
         kRows,
         {1, {Kind::kCardMain, 1}}},
        {"Right on a hidden frame on the row: the selection steps",
         partidas0,
         false,
         0,
         false,
         true,
         kRows,
         {1, {Kind::kCardMain, 1}}},
        {"Right on the main button",
         {Kind::kCardMain, 0},
         true,
         0,
         false,
         true,
         kRows,
         {1, {Kind::kCardMain, 1}}},
        {"Left from the bottom bar wraps",
         {Kind::kBottomBar},
         true,
         0,
         true,
         false,
         kRows,
         {2, {Kind::kCardMain, 2}}},
        {"Left and Right together", row0, true, 0, true, true, kRows, {0, {}}},
        {"one card: Dear ImGui's step", {Kind::kCardMain, 0}, true, 0, false, true, {true}, {0, {}}},
        {"no card drawn: Dear ImGui's step, the selection kept", {}, true, 1, false, true, {}, {1, {}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library_side_step(c.at, c.shown, c.selected, c.left, c.right, c.rows), c.expected);
    }
}

// An empty exe means not installed, whatever the other fields hold. Once there is an exe, the
// build folder picks the text.
TEST(CardTexts, InstallStatus) {
    GameEntry game;
    EXPECT_EQ(install_status(game).text, "No instalado");
    EXPECT_FALSE(install_status(game).ok);
    game.exe = "/g/build-release/vm1";
    game.build_dir = "/g/build-release";
    EXPECT_EQ(install_status(game).text, "Listo para jugar");
    EXPECT_TRUE(install_status(game).ok);
    // Just the folder changes here and exe keeps its old path, which shows that the text is chosen
    // by build_dir.
    game.build_dir = "/g/build-debugtools";
    EXPECT_EQ(install_status(game).text, "Listo (build de diagnóstico)");
}

// A line is good when the disc was read and its serial is the expected one. A disc that was read
// with the wrong serial names both serials, and one that was not read shows its message, or a
// general text when the message is empty.
TEST(CardTexts, DiscLines) {
    struct Case {
        const char* name;
        DiscStatus disc;
        // The disc's number, counted from 1, and how many discs the game has. The number is left
        // out of the label when there is just one: 1 of 1 reads "Disco: ", and 1 of 3 reads "Disco
        // 1: ".
        int k, m;
        bool ok;
        const char* label;
        const char* text;
    };
    const Case kCases[] = {
        {"one disc read", disc("VXMR-10001", true, "VXMR-10001"), 1, 1, true, "Disco: ", "VXMR-10001"},
        {"second of two, wrong serial", disc("VXMR-20002", true, "VXMR-20001"), 2, 2, false,
         "Disco 2: ", "serial VXMR-20001 (esperado VXMR-20002)"},
        {"not read, with message", disc("VXMR-30001", false, "", "falta el .bin"), 1, 1, false,
         "Disco: ", "falta el .bin"},
        {"not read, no message", disc("VXMR-30001", false, ""), 1, 3, false, "Disco 1: ", "no verificado"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const StatusLine line = disc_line(c.disc, c.k, c.m);
        EXPECT_EQ(line.ok, c.ok);
        EXPECT_EQ(line.label, c.label);
        EXPECT_EQ(line.text, c.text);
    }
    // Lasts to the end of the test, so both checks below see English texts.
    LangScope english(Lang::English);
    const StatusLine line = disc_line(disc("A", true, "B"), 2, 2);
    // The expected line is put together from the same translated parts, so rewording a translation
    // does not break the test. The spaces belong to the keys: "Disco " without its space would be
    // another key.
    EXPECT_EQ(line.label + line.text,
              std::string(T("Disco ")) + "2: " + T("serial ") + "B" + T(" (esperado ") + "A)");
    // The comparison above would also pass if nothing were translated; this one makes sure that
    // the label did change.
    EXPECT_NE(line.label, "Disco 2: ");
}

// The revision and the disc count are optional parts. A missing revision must leave no stray
// space, and the count appears from two discs on, so the single disc below adds nothing.
TEST(CardTexts, MetaLine) {
    GameEntry game;
    game.year = 1999;
    game.region = "NTSC-U";
    EXPECT_EQ(meta_line(game), "1999 · NTSC-U");
    game.revision = "1.1";
    game.discs = {"A"};
    EXPECT_EQ(meta_line(game), "1999 · NTSC-U 1.1");
    game.discs = {"A", "B"};
    EXPECT_EQ(meta_line(game), "1999 · NTSC-U 1.1 · 2 discos");
}

TEST(CardTexts, PlayTime) {
    // The date is written in local time, so the zone is fixed to make 1700000000 read 22:13 on any
    // machine.
    setenv("TZ", "UTC0", 1);
    // The C library keeps its own copy of the zone, and not every conversion function reads TZ
    // again by itself.
    tzset();
    struct Case {
        const char* name;
        int64_t last_played, seconds;
        const char* text;
    };
    // Minutes are truncated and hours split off: 3720 s is 3600 + 120, or 1 h 2 min, and 7200 s
    // still shows its 0 min. Under a minute there is a text of its own, while 0 s shows no played
    // part at all. The two parts are independent: time that was counted is shown even if the date
    // is lost.
    const Case kCases[] = {
        {"never", 0, 0, "Nunca jugado"},
        {"never, negative time", -3, 0, "Nunca jugado"},
        {"played, nothing counted", 1700000000, 0, "Último: 14-11-2023 22:13"},
        {"59 s", 1700000000, 59, "Último: 14-11-2023 22:13 · Jugado: menos de 1 min"},
        {"60 s", 1700000000, 60, "Último: 14-11-2023 22:13 · Jugado: 1 min"},
        {"3720 s", 1700000000, 3720, "Último: 14-11-2023 22:13 · Jugado: 1 h 2 min"},
        {"exactly 2 h", 1700000000, 7200, "Último: 14-11-2023 22:13 · Jugado: 2 h 0 min"},
        {"time counted, date lost", 0, 90, "Nunca jugado · Jugado: 1 min"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play_time_text(c.last_played, c.seconds), c.text);
    }
    // the parts a narrow card shows one under the other
    const PlayTimeParts parts = play_time_parts(1700000000, 3720);
    EXPECT_EQ(parts.last, "Último: 14-11-2023 22:13");
    EXPECT_EQ(parts.played, "Jugado: 1 h 2 min");
    // An empty part tells the card that there is no second line to draw.
    EXPECT_EQ(play_time_parts(1700000000, 0).played, "");
    // The environment is shared by the whole process, so the fixed zone is taken away again and
    // the C library is told once more.
    unsetenv("TZ");
    tzset();
}

// The cards share the width less the gaps between them: (1124 - 2 · 18) / 3 = 362.67. The height
// stops at 500 times the scale. The cover is 9/16 of the card's width, but at most 0.48 of its
// height, which is what gives 240 for the single wide card. With no cards all sizes are 0, and
// nothing may be divided by their number.
TEST(CardGeometry, SplitsTheWidthAndCapsTheCover) {
    struct Case {
        const char* name;
        float w, h;
        int n;
        float ui, width, height, cover;
    };
    const Case kCases[] = {
        {"one card takes the width", 1000, 584, 1, 1, 1000, 500, 240},  // 1000*9/16 = 562.5 > 500*0.48
        {"three cards", 1124, 584, 3, 1, 362.6667f, 500, 204},          // 362.67*9/16 = 204
        {"scaled", 2248, 1168, 3, 2, 725.3333f, 1000, 408},
        {"no cards", 1000, 500, 0, 1, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CardGeometry g = card_geometry(c.w, c.h, c.n, c.ui);
        EXPECT_NEAR(g.width, c.width, 0.01);
        EXPECT_NEAR(g.height, c.height, 0.01);
        EXPECT_NEAR(g.cover_height, c.cover, 0.01);
        if (c.n > 0) {
            // Measured from the card's bottom edge and not from the cover, so the buttons stay in
            // place when the cover shrinks: 500 - 116 = 384 at scale 1.
            EXPECT_NEAR(g.buttons_y, c.height - 116 * c.ui, 0.01);  // 18 + 44 + 10 + 44 above the foot
        }
    }
    EXPECT_EQ(cover_grey(true, true), 255);
    EXPECT_EQ(cover_grey(false, true), 215);
    EXPECT_EQ(cover_grey(false, false), 150);
}

// The text is the status lines plus one line of play time, or two when that is split. For two
// status lines, too wide, in 92: four lines take 68 and the 24 left make three gaps of 8. For
// three, a split would need 5 · 17 + 4 · 4 = 101, over 92, so the play time stays on one line. If
// even the least spacing does not fit, the last line is dropped.
TEST(CardTextFit, SplitsThePlayTimeWhenThereIsRoomAndNeverReachesTheButtons) {
    struct Case {
        const char* name;
        int status_lines;
        bool too_wide;
        float room;
        CardTextFit expected;
    };
    // lines 17 high, spacing 10, at least 4
    const Case kCases[] = {
        {"fits the width", 2, false, 150, {false, 3, 10}},
        {"too wide, room for the extra line", 2, true, 150, {true, 4, 10}},
        {"too wide, one disc at the smallest window", 2, true, 92, {true, 4, 8}},
        {"too wide, two discs at the smallest window: one line, tighter", 3, true, 92, {false, 4, 8}},
        {"no room for the last line", 3, false, 60, {false, 3, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CardTextFit fit = fit_card_text(c.status_lines, c.too_wide, c.room, 17, 10, 4);
        EXPECT_EQ(fit.split_play_time, c.expected.split_play_time);
        EXPECT_EQ(fit.lines, c.expected.lines);
        EXPECT_NEAR(fit.spacing, c.expected.spacing, 0.001);
        // There is one gap fewer than lines. Whatever was chosen, the block must end within the
        // room, since the buttons begin below it.
        EXPECT_LE(fit.lines * 17 + (fit.lines - 1) * fit.spacing, c.room);
    }
}

// The cover gives up height only when the text needs more than it has. With lines of 19, one disc
// needs 4 · 19 + 3 · 4 = 88 and the smallest window has that; two discs need 5 · 19 + 4 · 4 = 111,
// which it has not. The cover stops at 96, and then the play time stays on one line. A cover that
// is already lower, such as 39, must not be raised to that limit.
TEST(CardTextRoom, TheCoverGivesWayUntilThePlayTimeReadsWhole) {
    struct Case {
        const char* name;
        float w, h;  // the cards' room: the window less 56 x 126
        int status_lines;
        bool too_wide;
        float cover;  // expected
        bool split;   // the play-time line in its two parts
    };
    // lines 19 high, spacing 10, at least 4
    const Case kCases[] = {
        {"the smallest window, one disc: the cover as it was", 904, 474, 2, true, 162.75f, true},
        {"the smallest window, two discs: 21.75 off the cover", 904, 474, 3, true, 141, true},
        {"the smallest window, a play time that fits: the cover as it was", 904, 474, 3, false, 162.75f,
         false},
        {"the first size, two discs: the cover as it was", 1124, 574, 3, true, 204, true},
        {"a low window: the cover down to its least height", 904, 380, 3, true, 96, false},
        {"a cover already below its least height stays", 244, 300, 3, true, 39, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CardGeometry before = card_geometry(c.w, c.h, 3, 1);
        // The need is worked out at the least spacing, so the cover loses no more than it must.
        // The same minimum goes into the fit below; with a larger one there, the room made here
        // would not be enough.
        const CardGeometry geo = make_text_room(before, card_text_need(c.status_lines, c.too_wide, 19, 1), 1);
        EXPECT_NEAR(geo.cover_height, c.cover, 0.01);
        // The room comes from the cover alone: the buttons must not move.
        EXPECT_FLOAT_EQ(geo.buttons_y, before.buttons_y);
        const float room = card_text_bottom(geo, 1) - card_text_top(geo, 1);
        const CardTextFit fit = fit_card_text(c.status_lines, c.too_wide, room, 19, 10, kCardMinSpacing);
        EXPECT_EQ(fit.split_play_time, c.split);
        if (c.split) {
            // Splitting must not cost a status line: all of them are there, plus the two parts of
            // the play time.
            EXPECT_EQ(fit.lines, c.status_lines + 2);
        }
    }
    // At scale 2 the least spacing doubles as well, to 8. The line height is passed already
    // scaled, so it is not multiplied again.
    EXPECT_FLOAT_EQ(card_text_need(3, true, 38, 2), 5 * 38 + 4 * 8);
}

// A count of -1 gets the same text as 0, so no negative number reaches the message.
TEST(DiscsFolder, ToastQueueAndNeedsDiscs) {
    EXPECT_EQ(discs_toast(0), "No encontré discos de Vexmoor en esa carpeta");
    EXPECT_EQ(discs_toast(-1), "No encontré discos de Vexmoor en esa carpeta");
    EXPECT_EQ(discs_toast(4), "Encontré 4 disco(s) de la colección");

    const std::vector<GameEntry> games = {
        game_with_discs({disc("A", true, "A")}),                        // installable
        game_with_discs({disc("B", true, "B")}, true),                  // already installed
        game_with_discs({disc("C", true, "C"), disc("D", false, "")}),  // one disc missing
        game_with_discs({}),                                            // no discs at all
        game_with_discs({disc("E", true, "E"), disc("F", true, "F")}),  // installable
        game_with_discs({disc("G", true, "X")}),                        // wrong serial
    };
    // A game is queued when it is not installed, has discs, and all of them were read with the
    // right serial. The game with no discs needs its own check, because "all discs match" is true
    // of an empty list. The result holds positions in the full list, in its order, not in a
    // filtered one.
    EXPECT_EQ(install_queue_for(games), (std::vector<int>{0, 4}));
    EXPECT_TRUE(needs_discs(games));
    // The first two games have their discs complete, so no notice is due for them, and an empty
    // collection asks for none either.
    EXPECT_FALSE(needs_discs(std::span(games).first(2)));
    EXPECT_FALSE(needs_discs({}));
}

// An unknown setting falls back to item 0, the same as "auto", so a hand-edited or outdated value
// still gives a valid item.
TEST(LanguageCombo, ItemsAndSettingsRoundTrip) {
    EXPECT_EQ(lang_item("es"), 1);
    EXPECT_EQ(lang_item("en"), 2);
    EXPECT_EQ(lang_item("auto"), 0);
    EXPECT_EQ(lang_item("fr"), 0);
    // Both functions must agree on the order of the items: if just one of them were changed,
    // choosing a language would save one setting and show another when read back.
    for (int item = 0; item < 3; ++item) EXPECT_EQ(lang_item(lang_setting(item)), item);
}

}  // namespace
