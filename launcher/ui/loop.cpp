// One iteration per shown frame. Pacing: vsync when the display gives it, otherwise a sleep to about 60
// frames a second. When nothing moves (no recent input, no fade or toast, no install running, no count
// of frames left) the loop waits for the next event instead of drawing the same frame again, looking
// every 100 ms for the release check's result and a dialog's pick. The input cooldown's frames are
// counted by the time that passes while frames are drawn.
#include "launcher/ui/loop.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <imgui.h>

#include "launcher/install/installer.h"
#include "launcher/ui/action.h"
#include "launcher/ui/app.h"
#include "launcher/ui/controls_section.h"
#include "launcher/ui/frame.h"
#include "launcher/ui/gui_setup.h"
#include "launcher/ui/image.h"
#include "launcher/ui/input.h"
#include "launcher/ui/library.h"
#include "launcher/ui/model/input_gate.h"
#include "launcher/ui/model/window_model.h"
#include "launcher/ui/saves.h"
#include "launcher/ui/ui_state.h"
#include "launcher/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFramePeriod = std::chrono::duration_cast<std::chrono::microseconds>(
    std::chrono::duration<double>(kNominalFrameSeconds));
constexpr int kIdleWaitMs = 100;

// Whether a dialog's pick or the release check's result waits to be shown.
bool results_arrived(UiState& ui) {
    if (take_release_check(ui)) return true;
    {
        std::lock_guard lock(ui.folder_mutex);
        if (!ui.folder_pick.empty()) return true;
    }
    std::lock_guard lock(ui.import_mutex);
    return !ui.import_pick.empty();
}

// The idle wait: true when an event or a result came. A wait that ends early without either (an error)
// sleeps out the frame period, so the loop never spins.
bool idle_wait_ended(UiState& ui) {
    const Clock::time_point start = Clock::now();
    if (wait_for_input(kIdleWaitMs) || results_arrived(ui)) return true;
    std::this_thread::sleep_until(start + kFramePeriod);
    return false;
}

}  // namespace

void run_loop(UiState& ui, App& app, Window& window) {
    const uint32_t id = window_id(window);
    int quiet_frames = 0;
    bool idle = false;
    Clock::time_point frame_start = Clock::now();
    Clock::time_point last_frame = frame_start;
    while (ui.running) {
        // an idle window is drawn again only for an event or for a result that arrived meanwhile
        if (idle && !idle_wait_ended(ui)) continue;
        const FrameInput input = poll_input(ui, id);
        if (input.captured) apply_captured(ui, *input.captured);
        if (input.quit) ui.running = false;
        if (!ui.running) break;
        if (window_minimized(window)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            last_frame = Clock::now();  // a minimised window's time does not count down the cooldown
            continue;
        }
        frame_start = Clock::now();
        ui.input_cooldown =
            tick_cooldown(ui.input_cooldown, std::chrono::duration<double>(frame_start - last_frame).count());
        last_frame = frame_start;
        take_import_pick(ui);
        take_folder_pick(ui, app);
        take_release_check(ui);  // the header draws what this frame starts with

        begin_gui_frame();
        const Installer::State install = app.installer.snapshot();
        std::vector<Action> actions;
        Frame frame{input, install, ImGui::GetIO().DeltaTime, false, actions};
        draw_frame(ui, frame);
        apply_actions(ui, app, actions);
        end_gui_frame(window);

        for (Texture& texture : ui.retired_textures) release_texture(texture);
        ui.retired_textures.clear();

        // the end of an install changes the screen as an event does: the keyboard frame put on the
        // finished view's button is drawn there in the frames after it
        quiet_frames = input.any || install.running ? 0 : quiet_frames + 1;
        idle = may_idle({quiet_frames, ui.input_cooldown.frames, animations_running(ui), install.running});
        if (!window.vsync) {
            const Clock::time_point next = frame_start + kFramePeriod;
            if (Clock::now() < next) std::this_thread::sleep_until(next);
        }
    }
}
