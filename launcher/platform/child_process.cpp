// POSIX child processes: posix_spawn with file actions (pipe, null input, working folder, no leaked
// descriptors) and its own process group; waiting on that one child only.
#include "launcher/platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "launcher/platform/environment.h"

namespace platform {
namespace {

// Owns the spawn attributes and file actions for the length of one start.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool is_runnable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program file for argv[0]: a name with a '/' as it stands, a bare name through the child's PATH
// (the launcher's own PATH changes included, which the C library's search would not see).
std::string resolve_program(const std::string& name, const std::vector<std::string>& env) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    std::string_view path_list;
    for (const std::string& entry : env) {
        if (entry.starts_with("PATH=")) path_list = std::string_view(entry).substr(5);
    }
    while (true) {
        const size_t end = path_list.find(kPathListSeparator);
        const std::string_view dir = path_list.substr(0, end);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate.push_back('/');
        candidate.append(name);
        if (is_runnable_file(candidate)) return candidate;
        if (end == std::string_view::npos) break;
        path_list.remove_prefix(end + 1);
    }
    return {};
}

// The exit code of an ended child: its own, or 128 + the signal that ended it.
int exit_code_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return info.si_status;
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) return 128 + info.si_status;
    return 1;
}

// How often wait_child_for looks whether the child ended.
constexpr std::chrono::milliseconds kPollStep{5};

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Where a child's standard output and error go.
enum class Output { kPipeBoth, kPipeStandardOnly, kInherited };

int spawn(const std::vector<std::string>& argv, const std::filesystem::path& working_dir, Child& child,
          Output output) {
    if (argv.empty()) return EINVAL;
    std::vector<std::string> env = child_environment();
    const std::string program = resolve_program(argv[0], env);
    if (program.empty()) return ENOENT;

    int fds[2] = {-1, -1};
    if (output != Output::kInherited && ::pipe2(fds, O_CLOEXEC) != 0) return errno;

    SpawnSetup setup;
    // the child starts with default signal handling and nothing blocked, whatever the launcher uses
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != Output::kInherited) posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 1);
    if (output == Output::kPipeBoth)
        posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 2);
    else if (output == Output::kPipeStandardOnly)
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());

    std::vector<std::string> args = argv;
    std::vector<char*> arg_list = pointers(args);
    std::vector<char*> env_list = pointers(env);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, arg_list.data(), env_list.data());
    // the pipe reports its end once the child and everything that inherited the write end are gone
    if (fds[1] >= 0) ::close(fds[1]);
    if (error != 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        return error;
    }
    child.id = pid;
    child.output = fds[0];
    return 0;
}

}  // namespace

int start_child(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                Child& child) {
    return start_child(argv, working_dir, child, ErrorOutput::kIntoPipe);
}

int start_child(const std::vector<std::string>& argv, const std::filesystem::path& working_dir, Child& child,
                ErrorOutput errors) {
    return spawn(argv, working_dir, child,
                 errors == ErrorOutput::kIntoPipe ? Output::kPipeBoth : Output::kPipeStandardOnly);
}

int start_program(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                  Child& child) {
    return spawn(argv, working_dir, child, Output::kInherited);
}

std::size_t read_child_output(Child& child, char* buffer, std::size_t size) {
    if (child.output < 0) return 0;
    while (true) {
        const ssize_t n = ::read(child.output, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

void close_child_output(Child& child) {
    if (child.output >= 0) ::close(child.output);
    child.output = -1;
}

int wait_child(const Child& child) {
    if (child.id <= 0) return 1;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) return 1;
    }
    return exit_code_of(info);
}

std::optional<int> wait_child_for(const Child& child, int timeout_ms) {
    if (child.id <= 0) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        siginfo_t info{};
        // WNOWAIT keeps the id reserved until release_child, as wait_child does
        if (::waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (info.si_pid != 0) return exit_code_of(info);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, kPollStep));
    }
}

void release_child(Child& child) {
    if (child.id <= 0) return;
    int status = 0;
    while (::waitpid(child.id, &status, 0) < 0 && errno == EINTR) {
    }
    child.id = -1;
}

void kill_child_group(int id) {
    if (id > 0) ::kill(-id, SIGKILL);
}

}  // namespace platform
