// SHA-256 digests of files.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The file's SHA-256 digest as 64 lower-case hexadecimal digits; "" when the file cannot be opened or
// read, or hashing fails.
std::string sha256_file_hex(const std::filesystem::path& file);

}  // namespace platform
