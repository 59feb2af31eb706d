// Everything the launcher's interface remembers between frames, in one record that the program's main
// function owns and hands to every screen by reference. Screens keep no state of their own.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/install/update_check.h"
#include "launcher/settings/crash_report.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/memcard_io.h"
#include "launcher/settings/save_import.h"
#include "launcher/settings/savestates.h"
#include "launcher/ui/model/capture_hold.h"
#include "launcher/ui/model/capture_mode.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/model/library_model.h"
#include "launcher/ui/model/picture.h"

// A running binding capture: what it waits for, and the row of the pad button table or -1.
struct Capture {
    CaptureMode mode = CaptureMode::kNone;
    int row = -1;
};

// The short notice in the bottom-right corner; shown while seconds > 0.
struct Toast {
    std::string text;
    float seconds = 0;
};

// How long every screen shows its notice.
inline constexpr float kToastSeconds = 2.5f;

struct UiState {
    // ---- the collection and the launcher's own files
    Collection collection;
    bool collection_loaded = false;
    std::string load_error;
    std::filesystem::path launcher_dir;
    std::filesystem::path state_path;
    bool running = true;

    // ---- selection and navigation
    int selected_game = 0;
    CooldownClock input_cooldown;     // frames in which keys and pad buttons do not navigate
    std::vector<int> gui_held_keys;   // scancodes whose press reached Dear ImGui and whose release has not
    unsigned library_frame_item = 0;  // Dear ImGui's keyboard-frame item after the last library frame
    LibraryItems library_items;       // the items the arrow keys move between, as the last frame drew them
    bool library_left = false;        // another screen or a game run came after the library's last frame

    // ---- crash screen
    int crash_index = -1;  // game whose crash screen is shown, -1 none
    CrashInfo crash_info;

    // ---- install view
    bool install_view_open = false;
    std::vector<int> install_queue;   // games still to install after a discs-folder pick, next first
    int install_total = 0;            // games in the batch
    int install_number = 0;           // place of the shown game in the batch, kept after a failure
    bool install_end_framed = false;  // the keyboard frame was put on the ended run's first button

    // ---- notices
    Toast toast;
    std::string play_message;  // result line of the last game run

    // ---- pictures (textures live until the GL context ends, except the quick-save thumbnails)
    std::vector<Texture> covers;        // one per game, id 0 = none
    std::vector<float> backdrop_alpha;  // one per game, 0..1
    Texture emblem_texture;
    std::vector<Texture> retired_textures;  // released after the frame that stopped drawing them

    // ---- header: the release check's result
    UpdateInfo update;
    bool has_update = false;

    // ---- game page
    bool page_open = false;
    int page_section = 0;
    int content_section = -1;  // section the content pane showed last; -1 after opening
    Capture capture;
    GameSettings page_settings;
    std::vector<MemoryCard> page_cards;
    std::vector<SaveState> quick_saves;
    std::vector<Texture> quick_thumbs;  // one per quick_saves entry, id 0 = none
    int table_hover = -1;               // controls table row under the mouse in the previous frame
    CaptureHold capture_hold;           // the input that ended a capture, until it is let go

    // ---- saves section
    int confirm_del = -1;  // quick save whose delete asks for confirmation
    std::vector<CardSave> import_list;
    std::vector<bool> import_marks;  // one per import_list entry
    std::string import_source;       // file name of the chosen file, no folder
    int import_target = 0;           // 0 card 1, 1 card 2
    bool import_replace = false;
    std::string import_report;

    // ---- dialog hand-overs: written by the dialog's thread, taken once per frame by the loop
    std::mutex folder_mutex;
    std::string folder_pick;
    std::mutex import_mutex;
    std::string import_pick;
};
