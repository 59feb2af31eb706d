/*
 * Gives collection tests a throwaway folder, whole-file reads and writes, a cap on file size and a
 * way to run a Python script. The folder and the cap last as long as their objects: the
 * constructors set them up and the destructors undo them. The script runner writes its script into
 * a caller's folder through the same byte writer and starts the interpreter there.
 */
#include "scratch_helpers.h"

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>

#include "launcher/platform/child_process.h"

namespace scratch {

Dir::Dir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quillfer-collection-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

Dir::~Dir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_soft_ = limit.rlim_cur;
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, since raising a lowered hard limit again needs privileges.
    // SIGXFSZ must be ignored first, as its default action ends the process.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_soft_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

bool run_python(const Dir& dir, const std::string& script, const std::vector<std::string>& args,
                std::string& out) {
    std::filesystem::path script_path = dir / "check.py";
    write_bytes(script_path, script);
    std::vector<std::string> argv = {"/usr/bin/python3", script_path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::Child child;
    if (platform::start_child(argv, dir.path(), child) != 0) return false;
    out.clear();
    char buffer[65536];
    while (std::size_t n = platform::read_child_output(child, buffer, sizeof buffer)) out.append(buffer, n);
    platform::close_child_output(child);
    int code = platform::wait_child(child);
    platform::release_child(child);
    return code == 0;
}

}  // namespace scratch
