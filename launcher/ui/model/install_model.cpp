// Install view rules: marker table, caption, heading and the queue advance.
#include "launcher/ui/model/install_model.h"

#include <array>
#include <cmath>

#include "launcher/collection/i18n.h"

namespace {

// Rows: the run succeeded, still runs (or has not started), finished with a failure.
// Columns: a step before the current phase, the current phase, a step after it.
enum RunRow { kSucceeded, kRunning, kFailed, kRunRowCount };
constexpr std::array<std::array<StepMarker, 3>, kRunRowCount> kMarkers = {{
    {{{"[OK]", MarkerTone::kOk}, {"[OK]", MarkerTone::kOk}, {"[OK]", MarkerTone::kOk}}},
    {{{"[OK]", MarkerTone::kOk}, {"[..]", MarkerTone::kCurrent}, {"[  ]", MarkerTone::kPending}}},
    {{{"[OK]", MarkerTone::kOk}, {"[x]", MarkerTone::kFailed}, {"[  ]", MarkerTone::kPending}}},
}};

}  // namespace

StepMarker step_marker(const Installer::State& st, int step) {
    const RunRow row = !st.finished ? kRunning : st.succeeded ? kSucceeded : kFailed;
    const int column = step < st.phase ? 0 : step == st.phase ? 1 : 2;
    return kMarkers[row][static_cast<std::size_t>(column)];
}

std::string progress_caption(float progress) {
    // a progress outside 0..1 (or not a number) never reaches the integer conversion
    const float clamped = std::isnan(progress) ? 0.0f : std::fmin(std::fmax(progress, 0.0f), 1.0f);
    return std::to_string(static_cast<int>(clamped * 100.0f)) + " %";
}

std::string install_heading(const std::string& title, int number, int total) {
    std::string text = T("Instalando ") + title;
    if (total > 1) text += "  (" + std::to_string(number) + T(" de ") + std::to_string(total) + ")";
    return text;
}

int shown_install_game(const Installer::State& st, int selected_game) {
    return st.game_index >= 0 ? st.game_index : selected_game;
}

int install_number(int total, std::size_t queued, bool failed, int previous) {
    if (failed && queued == 0) return previous;
    return total - static_cast<int>(queued);
}

bool install_queue_due(const Installer::State& st, std::size_t queued) {
    return st.finished && queued > 0;
}

Installer::State advance_install_queue(InstallSteps& steps, InstallBatch batch) {
    Installer::State st = steps.snapshot();
    if (!install_queue_due(st, batch.queue.size())) return st;
    batch.number = install_number(batch.total, batch.queue.size(), false, batch.number);
    if (!st.succeeded) {
        batch.queue.clear();
        return st;
    }
    steps.refresh(shown_install_game(st, batch.selected_game));
    steps.clear();
    const int next = batch.queue.front();
    batch.queue.erase(batch.queue.begin());
    batch.selected_game = next;
    batch.number = install_number(batch.total, batch.queue.size(), false, batch.number);
    steps.start(next);
    st = steps.snapshot();
    if (st.finished && !st.succeeded) batch.queue.clear();
    return st;
}
