// fsync of the file before its rename and then of its folder, as POSIX asks for a rename to be durable;
// the names of the new files, and the removal of what killed saves left under them.
#include "launcher/platform/disk_flush.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace platform {
namespace {

constexpr int kNameAttempts = 16;
constexpr std::size_t kNumberDigits = 16;
constexpr std::string_view kSuffix = ".tmp";
// far longer than any save takes from its first write to its rename, even on a slow disk
constexpr std::time_t kLeftoverSeconds = 10 * 60;

std::error_code error_of(int number) {
    return std::error_code(number, std::generic_category());
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A number for a temporary name. O_EXCL is what keeps writers apart; the random part only makes a
// clash, and so a retry, unlikely. Without a random source the process id and a count still differ.
std::uint64_t fresh_number() {
    std::uint64_t number = 0;
    if (::getrandom(&number, sizeof number, GRND_NONBLOCK) != sizeof number) number = 0;
    static std::atomic<std::uint32_t> count{0};
    return number ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++count;
}

// Whether `name` is "<base>.<16 lower-case hex digits>.tmp", the only shape create_beside makes.
bool is_temporary_name(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 1 + kNumberDigits + kSuffix.size()) return false;
    if (!name.starts_with(base) || name[base.size()] != '.' || !name.ends_with(kSuffix)) return false;
    const std::string_view digits = name.substr(base.size() + 1, kNumberDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Best effort: a leftover that cannot be removed now is tried again by the next save. Ages are read on
// the disk's own clock, the modification time of `own` (the file just made, never removed): a share
// whose clock runs behind the machine's would make another writer's live file look old by the machine's.
void remove_old_leftovers(const std::filesystem::path& target, const std::filesystem::path& own, int own_fd) {
    struct stat own_info;
    if (::fstat(own_fd, &own_info) != 0) return;
    const std::time_t now = own_info.st_mtime;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string base = target.filename().native();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.filename() == own.filename() || !is_temporary_name(path.filename().native(), base)) continue;
        // a link, a fifo or a folder under that name is no save's file; lstat reads the type and the age
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime >= kLeftoverSeconds) ::unlink(path.c_str());
    }
}

// The mode of the regular file at `target`, if there is one.
std::optional<mode_t> mode_of(const std::filesystem::path& target) {
    struct stat info;
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & 07777;
}

// A new file beside `target` under a fresh name, opened for writing and created with `mode` (less the
// umask); -1 with `failure` set when none could be made.
int create_beside(const std::filesystem::path& target, mode_t mode, std::filesystem::path& name,
                  int& failure) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(fresh_number()));
        name = target;
        name += suffix;
        const int fd = open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        failure = errno;
        if (failure != EEXIST) break;
    }
    name.clear();
    return -1;
}

// 0 or the error number of the write that failed.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// fsync of a folder through a descriptor of its own; 0 or the error number.
int sync_folder(const std::filesystem::path& folder) {
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

std::filesystem::path write_new_file_beside(const std::filesystem::path& target, std::string_view bytes,
                                            std::error_code& error) {
    error.clear();
    // A private file's replacement is created private: permissions are checked only when a file is
    // opened, so anyone who opened it while it was wider would read every byte written afterwards.
    const std::optional<mode_t> old_mode = mode_of(target);
    std::filesystem::path name;
    int failure = 0;
    const int fd = create_beside(target, old_mode ? *old_mode & 0777 : 0666, name, failure);
    if (fd < 0) {
        error = error_of(failure);
        return {};
    }
    // the umask may have taken bits the old file had. A file system without modes refuses the change and
    // keeps its own, which is no reason to fail the save.
    if (old_mode) (void)::fchmod(fd, *old_mode);
    remove_old_leftovers(target, name, fd);
    // the bytes reach the disk before the caller's rename: after a power cut the target holds the old
    // file or the new one, never an empty one
    failure = write_all(fd, bytes);
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // a failed close can be a failed write-back (NFS); never retried, the descriptor is gone either way
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return name;
    ::unlink(name.c_str());
    error = error_of(failure);
    return {};
}

MoveResult move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::error_code& error) {
    error.clear();
    std::filesystem::rename(from, to, error);
    if (error) return MoveResult::kNotMoved;
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int result = sync_folder(folder);
    // some file systems cannot flush a folder at all; there the rename is as durable as it gets
    if (result == 0 || result == EINVAL || result == ENOTSUP) return MoveResult::kMoved;
    error = error_of(result);
    return MoveResult::kNotFlushed;
}

}  // namespace platform
