// The header on top of every screen and the library, the launcher's home screen: one card per game.
#pragma once

#include <string>

#include "launcher/ui/action.h"

struct UiState;
struct Frame;

// Draws the header: emblem, title, tagline, language, update check and the update banner.
void draw_header(UiState& ui, Frame& frame);

// Takes the release check's result while the header shows its controls (the library's header, the
// collection loaded); true when a newer release has just been found. The loop calls it before drawing.
bool take_release_check(UiState& ui);

// Draws the cards and the bottom bar.
void draw_library(UiState& ui, Frame& frame);

// The folder chooser's callback: hands the chosen folder to the loop (any thread).
void on_folder_picked(UiState& ui, const std::string& folder);

// Takes the chosen discs folder, if any: assigns its discs, saves, sets the toast and starts installing
// the games that became installable.
void take_folder_pick(UiState& ui, App& app);

// Actions of the library.
extern const ActionKind kInstallAction;          // installs action.game
extern const ActionKind kPickDiscsFolderAction;  // opens the folder chooser
