// Folder links as directory symbolic links.
#include "launcher/platform/folder_link.h"

#include <system_error>

namespace platform {

bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target,
                      std::error_code& error) {
    // The library takes the target first; a relative target is stored as given and resolves from
    // the link's own folder.
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}

bool is_folder_link(const std::filesystem::path& path) {
    std::error_code ec;
    // A missing path or failed query yields a non-symlink type, hence false without checking ec.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

}  // namespace platform
