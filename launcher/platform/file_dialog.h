// The desktop's file and folder choosers, shown one at a time on a thread of their own; the choice comes
// back through a callback on that thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// One entry of a chooser's type list: its name and its extensions separated by ';' ("mcd;mcr"), or "*".
struct DialogFilter {
    std::string name;
    std::string extensions;
};

struct DialogRequest {
    bool folder = false;    // choose a folder instead of a file
    std::string title;      // window title; may be empty
    std::string start_dir;  // UTF-8 folder to start in; may be empty
    std::vector<DialogFilter> filters;
};

// The command line of the chooser for a request (zenity's options), for tests and for show().
std::vector<std::string> dialog_command(const DialogRequest& request);

class FileDialog {
public:
    FileDialog() = default;
    // Closes a chooser that is still open and waits for its thread; its callback is not called.
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Shows the chooser and returns at once. `chosen` gets the first chosen path (UTF-8) on the
    // chooser's thread, only when one was chosen: a cancel or a chooser that cannot start gives nothing.
    // False, and nothing happens, while a chooser is already open.
    bool show(const DialogRequest& request, std::function<void(const std::string&)> chosen);

    // Whether a chooser is open now.
    bool is_open() const { return open_.load(); }

private:
    std::mutex mutex_;  // guards thread_, child_ and closing_
    std::thread thread_;
    int child_ = -1;
    bool closing_ = false;
    std::atomic<bool> open_{false};
};

}  // namespace platform
