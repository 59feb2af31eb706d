// fsync of the file before its rename and then of its folder, as POSIX asks for a rename to be durable.
// On Windows the same is CreateFileW with CREATE_NEW, WriteFile, FlushFileBuffers, CloseHandle, then
// MoveFileExW with MOVEFILE_WRITE_THROUGH.
#include "launcher/platform/disk_flush.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

constexpr int kNameAttempts = 16;

// A number for a temporary name. O_EXCL is what keeps writers apart; the random part only makes a
// clash, and so a retry, unlikely. Without a random source the process id and a count still differ.
std::uint64_t fresh_number() {
    std::uint64_t number = 0;
    if (::getrandom(&number, sizeof number, GRND_NONBLOCK) != sizeof number) number = 0;
    static std::atomic<std::uint32_t> count{0};
    return number ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++count;
}

// A new file beside `target` under a fresh name, opened for writing; -1 when none could be made.
int create_beside(const std::filesystem::path& target, std::filesystem::path& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(fresh_number()));
        name = target;
        name += suffix;
        int fd;
        do {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// fsync of a folder through a descriptor of its own; 0 or the error number.
int sync_folder(const std::filesystem::path& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

std::filesystem::path write_new_file_beside(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path name;
    const int fd = create_beside(target, name);
    if (fd < 0) return {};
    // the bytes reach the disk before the caller's rename: after a power cut the target holds the old
    // file or the new one, never an empty one
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // a failed close can be a failed write-back (NFS); never retried, the descriptor is gone either way
    ok = ::close(fd) == 0 && ok;
    if (ok) return name;
    ::unlink(name.c_str());
    return {};
}

bool move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error) {
    error.clear();
    std::filesystem::rename(from, to, error);
    if (error) return false;
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int result = sync_folder(folder);
    // some file systems cannot flush a folder at all; there the rename is as durable as it gets
    if (result == 0 || result == EINVAL || result == ENOTSUP) return true;
    error = std::error_code(result, std::generic_category());
    return false;
}

}  // namespace platform
