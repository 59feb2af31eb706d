// Folder links: a name in one folder that the file system treats as another folder.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Makes link a link to the folder target. False with the system's reason for the failure in error.
bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target,
                      std::error_code& error);

// True when a link stands at path, wherever it points (a dangling link included).
bool is_folder_link(const std::filesystem::path& path);

}  // namespace platform
