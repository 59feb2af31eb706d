// The install job: one game of the collection made playable on a worker thread (discs, framework links,
// toolchain, generation, compilation, play preparation), its progress published in one record that the
// interface copies every frame, and the cancel, clear and shutdown the interface drives.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/collection/collection.h"
#include "launcher/install/toolchain.h"

// A path as log lines show it: UTF-8, or its raw bytes when they are not UTF-8 (a log line never ends
// a run).
std::string log_text(const std::filesystem::path& path);

class Installer {
public:
    // The three steps of a run; each fills its span of the overall progress.
    enum Phase : int32_t { Toolchain = 0, Generate = 1, Compile = 2 };

    struct State {
        bool running = false;
        bool finished = false;
        bool succeeded = false;
        int32_t game_index = -1;            // in Collection::games; -1 for none
        int32_t phase = 0;                  // the current Phase
        float progress = 0;                 // 0..1; never decreases within a run
        std::string message;                // the status text for the user
        std::string error;                  // the run's failure text; empty until a step fails
        std::vector<std::string> log_tail;  // the last non-empty log lines, oldest first
        std::string log_path;               // UTF-8 path of the run's install.log
    };

    // The pinned toolchain is the one this launcher was built for unless a caller names another.
    explicit Installer(ToolchainPin pin = default_toolchain_pin());
    // Cancels, ends a running child and waits for the worker.
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Starts installing collection.games[index] on the worker with a private copy of the collection;
    // false (nothing changes) while a run is active.
    bool start(const Collection& collection, int index);
    // A copy of the progress record.
    State snapshot() const;
    // Asks the run to stop and ends the running child's whole process group; returns at once.
    void cancel();
    // Back to the idle record, unless a run is active.
    void clear();

    // The body of the worker.
    void run(Collection collection, int index);
    // Enters phase (0..2) and moves the progress to fraction (clamped to 0..1) of its span, never
    // backwards; a non-empty text becomes the status text.
    void set_phase(int phase, float fraction, const std::string& text);
    // Appends line to install.log and, when not empty, to the on-screen tail.
    void log(const std::string& line);
    // Runs argv[0] with its arguments in working_dir, its output lines into the log and its progress
    // lines into phase's progress; the exit code, or -1 when it could not start.
    int run_process(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                    int phase);
    // Finds or downloads the pinned toolchain and sets the children's environment for it; on false the
    // failure text is already in the State.
    bool ensure_toolchain();
    // Links the collection's framework folders into the game's project; false at the first failure.
    bool link_framework(const Collection& collection, const GameEntry& game);

    // Progress where each phase starts; phase i spans kStepStart[i] to kStepStart[i + 1].
    static constexpr std::array<float, 4> kStepStart = {0.0f, 0.1f, 0.5f, 1.0f};
    static constexpr std::size_t kLogTailLines = 10;
    static constexpr std::size_t kLogTailBytes = 160;

private:
    // The failed end: keeps the first error, a requested cancel turns it into the cancel text.
    void fail(const std::string& text);
    void succeed();
    void set_error(const std::string& text);
    void handle_output_line(std::string line, int phase);
    bool fetch_toolchain(std::filesystem::path& pack);
    void monitor_download(const std::atomic<bool>& finished, const std::filesystem::path& part_file);

    mutable std::mutex mutex;  // guards state, child_process and child_killed
    State state;
    std::thread worker;
    std::atomic<bool> cancel_requested{false};
    int child_process = -1;     // id of the running child, -1 when none
    bool child_killed = false;  // the running child was ended by a cancel
    std::filesystem::path python_exe;
    std::filesystem::path toolchain_dir;
    const ToolchainPin pin;
};
