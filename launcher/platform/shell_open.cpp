// The desktop's opener is xdg-open, started from an argument vector by the child runner, so the launcher's
// environment changes reach it too.
#include "launcher/platform/shell_open.h"

#include <thread>
#include <vector>

#include "launcher/platform/child_process.h"

namespace platform {

bool open_in_shell(const std::string& target) {
    if (target.empty()) return false;
    Child child;
    // "--" is not understood by xdg-open; a leading '-' would be read as an option, so refuse it
    if (target.front() == '-') return false;
    if (start_child({"xdg-open", target}, {}, child) != 0) return false;
    std::thread([child]() mutable {
        char buffer[4096];
        while (read_child_output(child, buffer, sizeof buffer) > 0) {
        }
        close_child_output(child);
        wait_child(child);
        release_child(child);
    }).detach();
    return true;
}

}  // namespace platform
