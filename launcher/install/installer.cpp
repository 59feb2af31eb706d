// The install job's object: its progress record and the rules by which it moves, the log and its tail,
// and the operations the interface drives (start, snapshot, cancel, clear, shutdown).
#include "launcher/install/installer.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "launcher/collection/i18n.h"
#include "launcher/platform/child_process.h"

std::string log_text(const std::filesystem::path& path) {
    return try_path_to_utf8(path).value_or(path.native());
}

Installer::Installer(ToolchainPin toolchain) : pin(std::move(toolchain)) {}

Installer::~Installer() {
    cancel();
    if (worker.joinable()) worker.join();
}

bool Installer::start(const Collection& collection, int index) {
    {
        std::lock_guard lock(mutex);
        if (state.running) return false;
    }
    // the earlier run has reported its end; its thread only has to finish returning
    if (worker.joinable()) worker.join();
    cancel_requested = false;
    {
        std::lock_guard lock(mutex);
        state = State{};
        state.running = true;
        state.game_index = index;
        state.message = "Preparando...";
    }
    try {
        worker = std::thread([this, copy = collection, index]() mutable { run(std::move(copy), index); });
    } catch (const std::exception&) {
        fail({});  // no thread (or no memory for the copy): the run ends before it began
    }
    return true;
}

Installer::State Installer::snapshot() const {
    std::lock_guard lock(mutex);
    return state;
}

void Installer::cancel() {
    cancel_requested = true;
    std::lock_guard lock(mutex);
    if (child_process > 0) {
        platform::kill_child_group(child_process);
        child_killed = true;
    }
}

void Installer::clear() {
    std::lock_guard lock(mutex);
    if (!state.running) state = State{};
}

void Installer::set_phase(int phase, float fraction, const std::string& text) {
    phase = std::clamp(phase, 0, 2);
    // NaN compares false both ways and would pass a clamp: it counts as the phase's start
    const float c = fraction > 1.0f ? 1.0f : (fraction > 0.0f ? fraction : 0.0f);
    const float p = kStepStart[phase] + (kStepStart[phase + 1] - kStepStart[phase]) * c;
    std::lock_guard lock(mutex);
    state.phase = phase;
    if (p > state.progress) state.progress = p;
    if (!text.empty()) state.message = text;
}

void Installer::log(const std::string& line) {
    std::lock_guard lock(mutex);
    if (!state.log_path.empty()) {
        // a log path that is not a path loses the line; the tail still gets it
        if (const std::optional<std::filesystem::path> path = try_utf8_to_path(state.log_path)) {
            std::ofstream out(*path, std::ios::binary | std::ios::app);
            if (out) {
                out.write(line.data(), static_cast<std::streamsize>(line.size()));
                out.put('\n');
            }
        }
    }
    if (line.empty()) return;
    if (line.size() > kLogTailBytes) {
        state.log_tail.push_back(line.substr(0, kLogTailBytes - 3) + "...");
    } else {
        state.log_tail.push_back(line);
    }
    if (state.log_tail.size() > kLogTailLines) state.log_tail.erase(state.log_tail.begin());
}

void Installer::set_error(const std::string& text) {
    std::lock_guard lock(mutex);
    state.error = text;
}

void Installer::fail(const std::string& text) {
    std::lock_guard lock(mutex);
    if (state.error.empty()) state.error = text;
    if (cancel_requested) state.error = T("Instalación cancelada.");
    state.running = false;
    state.finished = true;
    state.succeeded = false;
}

void Installer::succeed() {
    std::lock_guard lock(mutex);
    state.progress = 1.0f;
    state.running = false;
    state.finished = true;
    state.succeeded = true;
}
