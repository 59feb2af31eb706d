// Pure rules of the install view: the step markers, the progress caption, the heading with the batch
// counter, and how the view moves through a queue of games.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/install/installer.h"

// The colour a step marker is drawn in.
enum class MarkerTone { kOk, kCurrent, kFailed, kPending };

struct StepMarker {
    const char* text;  // "[OK]", "[..]", "[x]" or "[  ]"
    MarkerTone tone;
};

// The marker of step (0..2) for the run in st.
StepMarker step_marker(const Installer::State& st, int step);

// "99 %": the progress (0..1) times 100, truncated.
std::string progress_caption(float progress);

// "Instalando <title>", with "  (k de total)" when the batch holds more than one game.
std::string install_heading(const std::string& title, int number, int total);

// The game the view is about: the run's game, or the selected game when the installer names none.
int shown_install_game(const Installer::State& st, int selected_game);

// The shown game's place in its batch: total - queued while the queue is intact; once a failure
// dropped the queue (failed and nothing queued), the number the game had when it ran.
int install_number(int total, std::size_t queued, bool failed, int previous);

// What the queue advance needs of the installer and the interface's collection; tests pass a fake.
class InstallSteps {
public:
    virtual ~InstallSteps() = default;
    virtual Installer::State snapshot() = 0;
    virtual void start(int game) = 0;
    virtual void clear() = 0;
    // Reads the game's files again into the interface's collection.
    virtual void refresh(int game) = 0;
};

// The batch the view works through; references into the interface state.
struct InstallBatch {
    std::vector<int>& queue;  // games still to install, next first
    int total;                // games in the batch
    int& number;              // place of the game being installed, kept from its start
    int& selected_game;
};

// Once a run finished: a failure drops the rest of the queue; a success with games left refreshes the
// finished game and starts the next one (whose immediate failure drops the queue too). Returns the
// installer's state afterwards.
Installer::State advance_install_queue(InstallSteps& steps, InstallBatch batch);

// Whether the view has something to advance this frame.
bool install_queue_due(const Installer::State& st, std::size_t queued);
