// The choosers are zenity's, run through the child runner with an argument vector. zenity prints the
// chosen path and a line break on standard output and ends with 0; a cancel ends with 1 and prints
// nothing. Its warnings go to standard error, which is discarded so they cannot be taken for a path.
#include "launcher/platform/file_dialog.h"

#include <cctype>

#include "launcher/platform/child_process.h"

namespace platform {
namespace {

// Glob patterns for one filter: every extension as written and in upper case, since the file system's
// matching is case-sensitive and disc and card files come in both cases.
std::string filter_patterns(const std::string& extensions) {
    std::string patterns;
    std::size_t start = 0;
    while (start <= extensions.size()) {
        std::size_t end = extensions.find(';', start);
        if (end == std::string::npos) end = extensions.size();
        const std::string ext = extensions.substr(start, end - start);
        start = end + 1;
        if (ext.empty()) continue;
        if (ext == "*") {
            patterns += patterns.empty() ? "*" : " *";
            continue;
        }
        std::string upper = ext;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        patterns += (patterns.empty() ? "*." : " *.") + ext;
        if (upper != ext) patterns += " *." + upper;
    }
    return patterns;
}

}  // namespace

std::vector<std::string> dialog_command(const DialogRequest& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (request.folder) argv.push_back("--directory");
    if (!request.title.empty()) argv.push_back("--title=" + request.title);
    if (!request.start_dir.empty()) {
        // a trailing separator makes zenity open the folder itself rather than select it in its parent
        std::string start = request.start_dir;
        if (start.back() != '/') start += '/';
        argv.push_back("--filename=" + start);
    }
    for (const DialogFilter& filter : request.filters) {
        const std::string patterns = filter_patterns(filter.extensions);
        if (!patterns.empty()) argv.push_back("--file-filter=" + filter.name + " | " + patterns);
    }
    return argv;
}

FileDialog::~FileDialog() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (child_ > 0) kill_child_group(child_);
        thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
}

bool FileDialog::show(const DialogRequest& request, std::function<void(const std::string&)> chosen) {
    std::lock_guard lock(mutex_);
    if (open_.load() || closing_) return false;
    if (thread_.joinable()) thread_.join();  // the previous chooser's thread has finished its work
    open_ = true;
    thread_ = std::thread([this, argv = dialog_command(request), chosen = std::move(chosen)]() {
        Child child;
        std::string output;
        bool started = false;
        {
            std::lock_guard lock(mutex_);
            if (!closing_ && start_child(argv, {}, child, ErrorOutput::kDiscarded) == 0) {
                child_ = child.id;
                started = true;
            }
        }
        int code = 1;
        if (started) {
            char buffer[4096];
            while (const std::size_t n = read_child_output(child, buffer, sizeof buffer))
                output.append(buffer, n);
            close_child_output(child);
            code = wait_child(child);
            std::lock_guard lock(mutex_);
            child_ = -1;
            release_child(child);
        }
        bool closing = false;
        {
            std::lock_guard lock(mutex_);
            closing = closing_;
        }
        const std::string path = output.substr(0, output.find('\n'));
        if (started && code == 0 && !path.empty() && !closing) chosen(path);
        open_ = false;
    });
    return true;
}

}  // namespace platform
