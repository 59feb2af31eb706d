// fsync of the file and then of its folder, as POSIX asks for a rename to be durable. On Windows the
// same is FlushFileBuffers on the file, then MoveFileExW with MOVEFILE_WRITE_THROUGH.
#include "launcher/platform/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// fsync through a descriptor of its own: the data of the file, not of one descriptor, is flushed.
int sync_path(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

bool flush_file_to_disk(const std::filesystem::path& file) {
    // O_NONBLOCK: something that is no regular file must not hang the writer on open
    return sync_path(file, O_WRONLY | O_NONBLOCK) == 0;
}

bool move_file_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error) {
    error.clear();
    std::filesystem::rename(from, to, error);
    if (error) return false;
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    const int result = sync_path(folder, O_RDONLY | O_DIRECTORY);
    // some file systems cannot flush a folder at all; there the rename is as durable as it gets
    if (result == 0 || result == EINVAL || result == ENOTSUP) return true;
    error = std::error_code(result, std::generic_category());
    return false;
}

}  // namespace platform
