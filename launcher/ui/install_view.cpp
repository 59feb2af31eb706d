// The install view.
//   queue       the batch's place and its advance once a run ended
//   steps       heading, the three step lines, progress bar, status and log lines
//   buttons     cancel while running; play, show log and back once ended
//   actions     what the buttons and the advance do to the installer and the collection
#include "launcher/ui/install_view.h"

#include <string>

#include <imgui.h>

#include "launcher/collection/collection.h"
#include "launcher/collection/game_refresh.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/ui/app.h"
#include "launcher/ui/keyboard_frame.h"
#include "launcher/ui/model/install_model.h"
#include "launcher/ui/panel.h"
#include "launcher/ui/play.h"
#include "launcher/ui/screen.h"
#include "launcher/ui/theme.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/widgets.h"

namespace {

// ---------------------------------------------------------------- actions

// The installer and the interface's own collection, as the queue advance drives them.
class AppInstallSteps : public InstallSteps {
public:
    // Only the references are kept, so the caller's UiState and Installer must outlive this
    // object; each action here builds one as a local and drops it when it returns.
    AppInstallSteps(UiState& ui, Installer& installer) : ui_(ui), installer_(installer) {}
    Installer::State snapshot() override { return installer_.snapshot(); }
    void start(int game) override { installer_.start(ui_.collection, game); }
    void clear() override { installer_.clear(); }
    // Acts only on an index inside the collection. -1 or an index past the end is ignored, so
    // close_view can pass on the game number from an action without checking it first.
    void refresh(int game) override {
        if (game >= 0 && static_cast<std::size_t>(game) < ui_.collection.games.size())
            refresh_game(ui_.collection, ui_.collection.games[static_cast<std::size_t>(game)]);
    }

private:
    UiState& ui_;
    Installer& installer_;
};

// Leaving the view: the card shows what the run left, and the installer forgets the run.
void close_view(UiState& ui, App& app, int game) {
    AppInstallSteps steps(ui, app.installer);
    steps.refresh(game);
    steps.clear();
    ui.install_view_open = false;
}

// The game in the action is not read: the advance gets its state from the installer through the
// steps object and from the batch fields of UiState.
const ActionKind kAdvanceInstallQueueAction = {
    "advance_install_queue", [](UiState& ui, App& app, const Action&) {
        AppInstallSteps steps(ui, app.installer);
        advance_install_queue(steps,
                              {ui.install_queue, ui.install_total, ui.install_number, ui.selected_game});
    }};

// Only tells the installer to cancel. The view stays open and the queue is not touched here; the
// buttons change once a later frame's state says the run has finished.
const ActionKind kCancelInstallAction = {"cancel_install",
                                         [](UiState&, App& app, const Action&) { app.installer.cancel(); }};

const ActionKind kCloseInstallViewAction = {
    "close_install_view",
    [](UiState& ui, App& app, const Action& action) { close_view(ui, app, action.game); }};

// The view is closed first, so the game's entry is refreshed, the installer cleared and
// install_view_open already false when play_game runs.
const ActionKind kPlayInstalledAction = {"play_installed", [](UiState& ui, App& app, const Action& action) {
                                             close_view(ui, app, action.game);
                                             play_game(ui, app, action.game);
                                         }};

// ---------------------------------------------------------------- steps

ImVec4 tone_colour(MarkerTone tone) {
    switch (tone) {
        case MarkerTone::kOk:
            return theme::kOk;
        case MarkerTone::kCurrent:
            return theme::kTextTitle;
        case MarkerTone::kFailed:
            return theme::kWarn;
        case MarkerTone::kPending:
            // Pending leaves the switch and shares the plain return below, which also gives a tone
            // without a case of its own a colour.
            break;
    }
    return theme::kTextMeta;
}

void draw_steps(const Installer::State& st) {
    // The order must match the step indices step_marker takes, and the loop's 3 must match the
    // number of names.
    const char* names[] = {T("Herramientas de compilación"), T("Generar desde tu disco"),
                           T("Compilar el juego")};
    for (int i = 0; i < 3; ++i) {
        const StepMarker marker = step_marker(st, i);
        text_coloured(tone_colour(marker.tone), (std::string(marker.text) + "  " + names[i]).c_str());
    }
}

// ---------------------------------------------------------------- buttons

void draw_buttons(UiState& ui, const Installer::State& st, Frame& frame, int game, const theme::Palette& pal,
                  bool advancing) {
    const float s = g_ui();
    // Rearms the one-time keyboard frame for the next run's end. In a batch of two, a first run
    // that ends with the advance due resets the flag and returns before the frame is taken; the
    // last run's end takes it once and sets the flag, so later frames leave the user's own
    // position alone.
    if (!st.finished || advancing) ui.install_end_framed = false;
    if (!st.finished) {
        if (ImGui::Button(T("Cancelar"), ImVec2(200 * s, 44 * s)))
            frame.actions.emplace_back(kCancelInstallAction, game);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", T("Puedes dejarlo corriendo: tarda varios minutos."));
        return;
    }
    if (advancing) return;  // the next game of the batch starts after this frame
    if (st.succeeded) {
        ImGui::PushStyleColor(ImGuiCol_Button, pal.top);
        if (ImGui::Button(T("JUGAR"), ImVec2(240 * s, 44 * s)))
            frame.actions.emplace_back(kPlayInstalledAction, game);
        ImGui::PopStyleColor();
    } else if (ImGui::Button(T("Ver log"), ImVec2(160 * s, 44 * s)) && !st.log_path.empty()) {
        // The button stands before the path test in the condition, so it is drawn after every
        // failed run; with an empty log path a click adds no action.
        frame.actions.emplace_back(kShellOpenAction, game, 0, st.log_path);
    }
    // the ended run's first button takes the keyboard frame once, shown or hidden as it was: the item
    // it was on (INSTALAR, Cancelar) is gone, and Dear ImGui would put it on the header's first item
    if (!ui.install_end_framed) take_keyboard_frame();
    ui.install_end_framed = true;
    // The frame has to be taken before this point: take_keyboard_frame acts on the item drawn
    // last, which is still the first button here and would be the back button further down.
    ImGui::SameLine();
    if (ImGui::Button(T("Volver a la biblioteca"), ImVec2(260 * s, 44 * s)))
        frame.actions.emplace_back(kCloseInstallViewAction, game);
}

}  // namespace

void draw_install_view(UiState& ui, Frame& frame) {
    const float s = g_ui();
    const Installer::State& st = frame.install;
    const bool failed = st.finished && !st.succeeded;
    // The previous number goes in and the result is stored back, so this runs on each draw and
    // before the heading reads it.
    ui.install_number = install_number(ui.install_total, ui.install_queue.size(), failed, ui.install_number);
    const bool advancing = install_queue_due(st, ui.install_queue.size());
    // The advance is only queued here, so the rest of this frame still draws the ended run from
    // the same state.
    if (advancing) frame.actions.emplace_back(kAdvanceInstallQueueAction);

    const int game = shown_install_game(st, ui.selected_game);
    // With no valid index the title stays empty and the palette falls back to entry 0, so the
    // collection is never read out of range.
    const bool known = game >= 0 && static_cast<std::size_t>(game) < ui.collection.games.size();
    const std::string title =
        known ? ui.collection.games[static_cast<std::size_t>(game)].title : std::string();
    const theme::Palette pal = theme::palette_for(known ? game : 0);

    if (begin_screen_panel("install")) {
        section_heading(theme::fonts().title,
                        install_heading(title, ui.install_number, ui.install_total).c_str(), pal.accent);
        disabled_text_wrapped(
            T("El juego se genera desde tu propio disco y se compila en tu PC (nada del juego "
              "viene en la descarga). Se hace una sola vez."));
        ImGui::Spacing();
        draw_steps(st);

        ImGui::Spacing();
        // Dear ImGui fills a progress bar with the PlotHistogram colour, hence the push under that
        // name.
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ImGui::ColorConvertU32ToFloat4(pal.accent));
        ImGui::ProgressBar(st.progress, ImVec2(-1.0f, 28 * s), progress_caption(st.progress).c_str());
        ImGui::PopStyleColor();
        // A wrap position of 0 wraps at the right edge of the content region, so a long error
        // stays readable.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(failed ? st.error.c_str() : st.message.c_str());
        ImGui::PopTextWrapPos();

        ImGui::Spacing();
        // A negative height leaves that much free below the log: 44 for the button row plus 20 for
        // spacing, so 64 pixels at scale 1 and 96 at 1.5. A taller button row needs a larger
        // reserve.
        if (ImGui::BeginChild("log", ImVec2(0, -(44 * s + 20 * s)), true)) {
            // The disabled colour is pushed by hand so that log lines can go through
            // TextUnformatted, where a percent sign is plain text.
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            for (const std::string& line : st.log_tail) ImGui::TextUnformatted(line.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::EndChild();

        draw_buttons(ui, st, frame, game, pal, advancing);
    }
    // Outside the if on purpose: Dear ImGui wants EndChild after BeginChild even when that
    // returned false, as for the log child above.
    ImGui::EndChild();
}
