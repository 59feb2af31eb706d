// A cap on the size of written files, and the temporary files a writer left.
#include "tests/launcher/support/failing_writes.h"

#include <algorithm>
#include <csignal>
#include <system_error>

namespace test_support {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_soft_ = limit.rlim_cur;
    // The signal is ignored before the limit drops: its default action ends the process, while an
    // ignored one lets the write fail with an error.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes, so the destructor can raise it again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_soft_;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The handler comes back last, once the old limit holds again.
    std::signal(SIGXFSZ, old_handler_);
}

std::vector<std::string> temporary_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test_support
